#!/usr/bin/env bash
# Builds the project with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer in build-asan and runs its tests there.
# Usage: scripts/sanitize.sh [--build-only | --suite-only] [CTEST-ARGUMENT]...
# Both steps by default; dev.sh runs the build beside its own, and the suite after its own suite.
# The build takes CMAKE_BUILD_PARALLEL_LEVEL jobs where it is set, as many as there are cores else.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The build's settings are the asan presets of CMakePresets.json, which cmake and ctest read here.
cd "$root"
stage() { printf '\n==> %s\n' "$*"; }
steps="build suite"
case "${1:-}" in
    --build-only) steps=build; shift ;;
    --suite-only) steps=suite; shift ;;
esac

if [[ $steps == *build* ]]; then
    stage "sanitizer build"
    cmake --preset asan
    cmake --build --preset asan -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
fi
[[ $steps == *suite* ]] || exit 0

supp="$root/scripts/sanitizer"
# The end-to-end suite preloads libfaketime to freeze the clock; the runtime then is not first in
# the library list, which it only warns about when asked not to verify the order.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"

# The end-to-end suite runs the sanitized game for whole sessions, so it runs here too. The
# packaging suite checks the installed files and the .deb, which are the normal build's: the
# preset leaves it out.
stage "sanitizer suite"
ctest --preset asan -j "$(nproc)" "$@"
