#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: install what is missing, build in build/, then play or test.
set -euo pipefail
cd "$(dirname "$0")"

usage() { echo "usage: $0 play|test" >&2; exit 2; }
[ $# -eq 1 ] || usage

install_missing() {
    local wanted missing=()
    wanted=$(cat scripts/packages/*.txt | grep -v -e '^#' -e '^$')
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "missing packages: ${missing[*]}; run this as root" >&2; exit 1; }
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build "$@"
    cmake --build build -j "$(nproc)"
}

case "$1" in
    play)
        install_missing
        build
        exec build/ui/mirdony
        ;;
    test)
        install_missing
        build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        # The same suites again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
        scripts/sanitize.sh
        ;;
    *) usage ;;
esac
