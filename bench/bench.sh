#!/usr/bin/env bash
# Builds the game, a bare Qt window and the probes in Release, runs both under a private Xvfb and
# prints medians of start-up time, memory and idle CPU, with their ratios, start-up again with the
# accessibility bus on, the press cycle time, and how long the window and both boxes take to show
# under each window manager against none.
# Usage: bench/bench.sh [RUNS]    (RUNS of each program, default 9)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-rel/bench"
idle=5

# Built, then run again inside the tests' clean environment on the X platform, with a private Xvfb.
if [ "${1:-}" != --measure ]; then
    cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "$(nproc)" >/dev/null
    exec "$root/tests/testenv" --platform xcb --xvfb 1024x768x24 "$0" --measure "$@"
fi
shift
runs="${1:-9}"

work="$(mktemp -d)"
cleanup() { wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 "$XDG_RUNTIME_DIR"

game="$build/mirdony/ui/mirdony"
bare="$build/bare_window"
probe="$build/screen_probe"
# One unmeasured start each, so that neither pays alone for a cold disk cache.
"$probe" 0 "$game" >/dev/null
"$probe" 0 "$bare" >/dev/null
for i in $(seq "$runs"); do
    echo "run $i of $runs ..." >&2
    "$probe" "$idle" "$game" >>"$work/game"
    "$probe" "$idle" "$bare" >>"$work/bare"
done

# The same starts under a session bus of their own with the AT-SPI bus up and Qt's bridge on, as
# under a screen reader; one unmeasured start each brings up the bus and its registry.
echo "starts with the accessibility bus on ..." >&2
dbus-run-session -- env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 bash -c '
    probe=$1 game=$2 bare=$3 runs=$4 work=$5
    "$probe" 0 "$game" >/dev/null
    "$probe" 0 "$bare" >/dev/null
    for i in $(seq "$runs"); do
        "$probe" 0 "$game" >>"$work/game-bus"
        "$probe" 0 "$bare" >>"$work/bare-bus"
    done' _ "$probe" "$game" "$bare" "$runs" "$work" 2>>"$work/bus.log"

# median FILE KEY
median() {
    sed -E "s/.*$2=([0-9.]+).*/\1/" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo
echo "Medians of $runs runs under Xvfb ($(nproc) CPUs), Release build:"
printf '%-34s %10s %10s %7s  %s\n' "figure" "mirdony" "bare Qt" "ratio" "target"
row() {
    local g b
    g=$(median "$work/game${4:-}" "$1")
    b=$(median "$work/bare${4:-}" "$1")
    printf '%-34s %10s %10s %7s  %s\n' "$2" "$g" "$b" "$(ratio "$g" "$b")" "$3"
}
row map_ms "exec -> window mapped (ms)" "<= 1.15"
row board_ms "exec -> board on screen (ms)" "<= 1.15"
row start_cpu_ms "CPU used until then (ms)" "-"
row rss_kb "resident memory once shown (KB)" "<= 1.20"
row idle_cpu_ms "CPU over ${idle} idle seconds (ms)" "0"
row map_ms "accessibility bus on: mapped (ms)" "<= 1.15" -bus
row board_ms "accessibility bus on: board (ms)" "<= 1.15" -bus

echo
echo "Every run (mirdony):"; cat "$work/game"
echo "Every run (bare Qt):"; cat "$work/bare"
echo "Every run with the accessibility bus on (mirdony):"; cat "$work/game-bus"
echo "Every run with the accessibility bus on (bare Qt):"; cat "$work/bare-bus"
echo
QT_QPA_PLATFORM=offscreen "$build/press_cycle" 5000 2>/dev/null

# Each window manager the end-to-end suite plays under, in an X server of its own: the same games
# first with no manager, then under it.
echo
echo "Under each window manager, medians of $runs games on a 1280 x 1024 Xvfb: the ms from the request"
echo "(the start, the click on \"???\", the solving click) to the window on the screen, with no manager, and"
echo "the ratio; the waits poll the screen every 20 ms or so."
header=--header
for wm in openbox fluxbox icewm i3; do
    if ! command -v "$wm" >/dev/null; then
        echo "$wm: not installed (scripts/packages/e2e.txt)"
        continue
    fi
    echo "games under $wm ..." >&2
    "$root/bench/managers.py" --app "$game" --deal "$build/e2e_deal" --wm "$wm" --games "$runs" $header
    header=
done
