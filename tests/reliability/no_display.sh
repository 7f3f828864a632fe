#!/usr/bin/env bash
# Started without any display, the game must say so in one line on stderr and exit 1, not abort.
# Usage: tests/testenv no_display.sh PATH-TO-mirdony
set -u
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# name | environment for the start (on top of the test environment: no display, no platform)
cases=(
    "no platform chosen|"
    "xcb chosen|QT_QPA_PLATFORM=xcb"
    "display that does not exist|DISPLAY=:65000"
)

for entry in "${cases[@]}"; do
    name="${entry%%|*}"
    extra="${entry#*|}"
    rm -rf "$work/run" && mkdir -p "$work/run"
    # shellcheck disable=SC2086
    (cd "$work/run" && exec env HOME="$work/run" XDG_RUNTIME_DIR="$work/run" $extra "$game" \
        >"$work/out" 2>"$work/err" </dev/null)
    status=$?
    lines=$(wc -l <"$work/err")
    problem=""
    if [ "$status" -gt 128 ]; then
        problem="killed by signal $((status - 128))"
    elif [ "$status" -ne 1 ]; then
        problem="exit status $status, expected 1"
    elif [ -s "$work/out" ]; then
        problem="wrote to stdout"
    elif [ "$lines" -ne 1 ]; then
        problem="$lines lines on stderr, expected one"
    elif ! grep -qi 'display' "$work/err"; then
        problem="the line does not name the display"
    elif compgen -G "$work/run/core*" >/dev/null; then
        problem="left a core dump"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL $name: $problem"
        echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
        failed=1
    else
        echo "ok   $name: $(cat "$work/err")"
    fi
done
exit "$failed"
