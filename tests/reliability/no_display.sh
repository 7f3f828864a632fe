#!/usr/bin/env bash
# Started without any display or screen, or on one it cannot paint on, or with no Wayland compositor, the game must say so in one line on stderr and exit 1, not abort.
# Usage: tests/testenv no_display.sh PATH-TO-mirdony
set -u
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
. "$(dirname "$0")/verdict.sh"

# name | what the line must name | environment for the start (on top of the test environment: no
# display, no platform)
cases=(
    "no platform chosen|display|"
    "xcb chosen|display|QT_QPA_PLATFORM=xcb"
    "display that does not exist|display|DISPLAY=:65000"
    "a framebuffer platform with no framebuffer|screen|QT_QPA_PLATFORM=linuxfb:fb=/dev/no-such-framebuffer"
    "an X screen of 8 bits, which Qt cannot paint on|cannot paint|DISPLAY=@depth8"
    "Wayland with no compositor|no Wayland compositor answered at the socket|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-none"
)

# The 8-bit screen is a private X server of this script's, gone with it.
setpriv --pdeathsig KILL Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 640x480x8 3>"$work/displayfd" \
    2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 400); do
    grep -q '^[0-9]' "$work/displayfd" 2>/dev/null && break
    sleep 0.05
done
depth8=":$(head -n1 "$work/displayfd")"
[ "$depth8" != ":" ] || { cat "$work/xvfb.log"; echo "FAIL: the 8-bit X server did not start"; exit 1; }

for entry in "${cases[@]}"; do
    IFS='|' read -r name named extra <<<"$entry"
    extra=${extra//@depth8/$depth8}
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
    elif ! grep -qi "$named" "$work/err"; then
        problem="the line does not name the $named"
    elif compgen -G "$work/run/core*" >/dev/null; then
        problem="left a core dump"
    fi
    verdict "$name" "$problem" "$work"
done
exit "$failed"
