# Gives tests the one clean environment of tests/environment.txt, plus the Qt platform they run on.

set(MIRDONY_TEST_ENVIRONMENT_FILE "${CMAKE_CURRENT_LIST_DIR}/environment.txt")
# An edit of the file must reach the tests without a manual re-run of CMake.
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${MIRDONY_TEST_ENVIRONMENT_FILE}")

file(STRINGS "${MIRDONY_TEST_ENVIRONMENT_FILE}" _mirdony_env_lines)
set(MIRDONY_TEST_ENVIRONMENT "")
foreach(line IN LISTS _mirdony_env_lines)
    if(line MATCHES "^#" OR line STREQUAL "")
        continue()
    elseif(line MATCHES ";")
        # A semicolon would split the entry in CMake's list of modifications.
        message(FATAL_ERROR "${MIRDONY_TEST_ENVIRONMENT_FILE}: no value may hold ';': '${line}'")
    elseif(line MATCHES "^-([A-Za-z_][A-Za-z0-9_]*)$")
        list(APPEND MIRDONY_TEST_ENVIRONMENT "${CMAKE_MATCH_1}=unset:")
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
        list(APPEND MIRDONY_TEST_ENVIRONMENT "${CMAKE_MATCH_1}=set:${CMAKE_MATCH_2}")
    else()
        message(FATAL_ERROR "${MIRDONY_TEST_ENVIRONMENT_FILE}: cannot read the line '${line}'")
    endif()
endforeach()

# mirdony_test_environment(<test>... PLATFORM <offscreen|xcb|none>)
# none leaves the platform to Qt's own choice, as a player's start would.
function(mirdony_test_environment)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PLATFORM" "")
    if(NOT arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "mirdony_test_environment: no test named")
    endif()
    set(env ${MIRDONY_TEST_ENVIRONMENT})
    if(arg_PLATFORM STREQUAL "offscreen" OR arg_PLATFORM STREQUAL "xcb")
        list(APPEND env "QT_QPA_PLATFORM=set:${arg_PLATFORM}")
    elseif(NOT arg_PLATFORM STREQUAL "none")
        message(FATAL_ERROR "mirdony_test_environment: PLATFORM must be offscreen, xcb or none")
    endif()
    set_property(TEST ${arg_UNPARSED_ARGUMENTS} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${env})
endfunction()
