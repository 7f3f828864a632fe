# Checks a staged install holds every file, the program is executable, each PNG has its folder's size
# and the desktop entry's icon exists.
# cmake -DROOT=<stage>/usr "-DFILES=<paths under it>" -DEXE=<program> -DDESKTOP=<desktop entry> -P check_staged.cmake
set(missing "")
foreach(path IN LISTS FILES)
    if(NOT EXISTS "${ROOT}/${path}")
        list(APPEND missing "${path}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "missing from the staged install: ${missing}")
endif()

execute_process(COMMAND test -x "${ROOT}/${EXE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXE} is not executable")
endif()

# A PNG's width and height are the big-endian words at bytes 16 and 20 of its header chunk.
file(GLOB_RECURSE pngs "${ROOT}/share/icons/hicolor/*.png")
foreach(png IN LISTS pngs)
    string(REGEX MATCH "/([0-9]+)x([0-9]+)/apps/" folder "${png}")
    file(READ "${png}" header HEX OFFSET 16 LIMIT 8)
    string(SUBSTRING "${header}" 0 8 w)
    string(SUBSTRING "${header}" 8 8 h)
    math(EXPR w "0x${w}")
    math(EXPR h "0x${h}")
    if(NOT "${w}x${h}" STREQUAL "${CMAKE_MATCH_1}x${CMAKE_MATCH_2}")
        message(FATAL_ERROR "${png} is ${w}x${h}")
    endif()
endforeach()

# The menu finds the icon by the desktop entry's Icon key, in every size.
file(STRINGS "${ROOT}/${DESKTOP}" icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")
file(GLOB sizes LIST_DIRECTORIES true "${ROOT}/share/icons/hicolor/*x*")
foreach(dir IN LISTS sizes)
    if(NOT EXISTS "${dir}/apps/${icon}.png")
        message(FATAL_ERROR "Icon=${icon} has no ${dir}/apps/${icon}.png")
    endif()
endforeach()
if(NOT sizes OR NOT EXISTS "${ROOT}/share/icons/hicolor/scalable/apps/${icon}.svg")
    message(FATAL_ERROR "Icon=${icon} has no scalable icon")
endif()
