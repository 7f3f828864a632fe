#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine: install what is missing, build in build/, then play or test.
set -euo pipefail
cd "$(dirname "$0")"

usage() { echo "usage: $0 play|test" >&2; exit 2; }
[ $# -eq 1 ] || usage
command=$1

# install_missing LIST...: only this step needs root, so only apt-get is raised to it.
install_missing() {
    local wanted missing=() p
    wanted=$(cat "$@" | grep -v -e '^#' -e '^$' | sort -u)
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "missing packages: ${missing[*]}" >&2
            echo "as root: apt-get install --no-install-recommends ${missing[*]}; then run $0 $command again" >&2
            exit 1
        fi
        echo "missing packages: ${missing[*]}; installing them with sudo apt-get"
        sudo=(sudo)
    else
        echo "installing missing packages: ${missing[*]}"
    fi
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build "$@"
    cmake --build build -j "$(nproc)"
}

case "$command" in
    play)
        install_missing scripts/packages/base.txt
        build
        exec build/ui/mirdony
        ;;
    test)
        install_missing scripts/packages/*.txt
        build -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
        ctest --test-dir build --output-on-failure -j "$(nproc)"
        # The same suites again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
        scripts/sanitize.sh
        ;;
    *) usage ;;
esac
