#!/usr/bin/env bash
# One entry for a fresh Debian machine: install what is missing, build in build/, then play, test or package.
set -euo pipefail
cd "$(dirname "$0")"

usage() { echo "usage: $0 play|test|deb" >&2; exit 2; }
[ $# -eq 1 ] || usage
command=$1
case "$command" in play|test|deb) ;; *) usage ;; esac

stage() { printf '\n==> %s\n' "$*"; }

# ask_root WHY PACKAGE...: the one command to run as root, then stop.
ask_root() {
    local why=$1
    shift
    echo "dev.sh: $why" >&2
    echo "Run this as root, then $0 $command again:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends $*" >&2
    exit 1
}

# Package lists' lines, with their choices: installed_choices and choose.
. scripts/depends.sh

# install_missing LIST...: only this step needs root, so only apt-get is raised to it.
install_missing() {
    local missing=() line
    while IFS= read -r line; do
        [ -n "$(installed_choices "$line")" ] || missing+=("$line")
    done < <(cat "$@" | grep -v -e '^#' -e '^$' | sort -u)
    if [ ${#missing[@]} -eq 0 ]; then
        echo "all installed"
        return
    fi
    local shown
    shown=$(printf '%s, ' "${missing[@]}")
    echo "missing: ${shown%, }"
    # What to install, by apt's lists as they are now, and again once apt-get update has run.
    local packages=()
    for line in "${missing[@]}"; do packages+=("$(choose "$line")"); done
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || ask_root "installing them needs root, and there is no sudo" "${packages[@]}"
        if ! sudo -n true 2>/dev/null; then
            # sudo -n -v asks nothing and says which it is: a password to give, or no rights at all.
            local refusal
            refusal=$(LC_ALL=C sudo -n -v 2>&1 | tail -n 1) || true
            case "$refusal" in
                *"password is required"*) ;;
                *) ask_root "sudo refuses: ${refusal:-no reason given}" "${packages[@]}" ;;
            esac
            (: </dev/tty) 2>/dev/null ||
                ask_root "sudo needs your password, and there is no terminal to ask for it" "${packages[@]}"
            # The one question; sudo remembers the answer for the two apt-get runs below.
            sudo -p "[sudo] password for %u, to install them: " -v ||
                ask_root "sudo did not let you in" "${packages[@]}"
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    packages=()
    for line in "${missing[@]}"; do packages+=("$(choose "$line")"); done
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
}

# play, test and deb configure build/ alike, by the default preset of CMakePresets.json, warnings
# as errors included. The flag is part of every compile line, so a play build without it would be
# compiled again, whole, by the test. The committed tree builds without a warning on the
# compilers of the supported releases, as every CI run proves with this flag, so it does not stand
# in a player's way; and the test runs the very game play built.
configure() {
    cmake --preset default
}

passed=0 failed=0
# count LOG WHAT: adds the summary line of one ctest run to the verdict.
count() {
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1) || true
    if [ -z "$summary" ]; then
        echo "dev.sh: $2 ended without a test summary; counted as one failure"
        failed=$((failed + 1))
        return
    fi
    local f t
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
    passed=$((passed + t - f))
    failed=$((failed + f))
}

case "$command" in
    play)
        stage packages
        install_missing scripts/packages/base.txt
        stage build
        configure
        cmake --build --preset default -j "$(nproc)" --target mirdony
        stage "starting build/ui/mirdony"
        exec build/ui/mirdony
        ;;
    test)
        stage packages
        install_missing scripts/packages/*.txt
        log=$(mktemp)
        built=$(mktemp)
        trap 'rm -f "$log" "$built"' EXIT
        # The same suites run again, built with AddressSanitizer and UndefinedBehaviorSanitizer by
        # scripts/sanitize.sh, which names its stages itself. CI on a machine with few cores runs
        # them on the host alone, and says MIRDONY_SANITIZE=no in its roots.
        sanitize=${MIRDONY_SANITIZE:-yes}
        stage build
        configure
        if [ "$sanitize" = no ]; then
            cmake --build --preset default -j "$(nproc)"
        else
            # The sanitizer build goes beside this one, the cores shared between them, and both end
            # before any suite starts: the programs under test (a screen reader among them) must
            # not compete with a compiler. Its output waits in a file until this build is done.
            jobs=$((($(nproc) + 1) / 2))
            CMAKE_BUILD_PARALLEL_LEVEL=$jobs scripts/sanitize.sh --build-only >"$built" 2>&1 &
            sanitizer_build=$!
            status=0
            cmake --build --preset default -j "$jobs" || status=$?
            sanitizer_built=yes
            wait "$sanitizer_build" || sanitizer_built=no
            cat "$built"
            [ "$status" -eq 0 ] || exit "$status"
        fi
        stage suite
        ctest --preset default -j "$(nproc)" | tee "$log" || true
        count "$log" "the suite"
        if [ "$sanitize" = no ]; then
            stage "sanitizer run left out (MIRDONY_SANITIZE=no)"
        elif [ "$sanitizer_built" = no ]; then
            echo "dev.sh: the sanitizer build failed (above); counted as one failure"
            failed=$((failed + 1))
        else
            scripts/sanitize.sh --suite-only | tee "$log" || true
            count "$log" "the sanitizer run"
        fi
        echo
        echo "$passed passed, $failed failed"
        [ "$failed" -eq 0 ]
        ;;
    deb)
        stage packages
        install_missing scripts/packages/base.txt scripts/packages/deb.txt
        stage build
        configure
        # cpack installs the project as make install does, which first builds everything.
        cmake --build --preset default -j "$(nproc)"
        stage package
        rm -rf build/deb
        cpack -G DEB --config build/CPackConfig.cmake -B build/deb
        debs=(build/deb/*.deb)
        [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "dev.sh: expected one .deb in build/deb" >&2; exit 1; }
        echo
        echo "${debs[0]}"
        ;;
esac
