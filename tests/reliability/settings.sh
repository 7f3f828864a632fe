#!/usr/bin/env bash
# Scale and font settings cannot make the window larger than the screen allows: a setting that leaves
# it unplayable ends the start with one line naming it and status 1, and one that leaves it playable
# gives a window at most four times the screen each way, whose process stays small.
# Usage: tests/testenv --xvfb 1024x768x24 settings.sh PATH-TO-mirdony
set -u
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
. "$(dirname "$0")/verdict.sh"
read -r screen_w screen_h < <(xdpyinfo 2>/dev/null | sed -nE 's/.*dimensions: +([0-9]+)x([0-9]+) pixels.*/\1 \2/p')
[ -n "${screen_w:-}" ] || { echo "FAIL: no X screen (xdpyinfo)"; exit 1; }

# start SETTING: the game started with it, its pid in pid; waits up to 10 s for it to end.
start() {
    rm -rf "$work/run" && mkdir -m 700 -p "$work/run"
    (cd "$work/run" && exec env HOME="$work/run" XDG_RUNTIME_DIR="$work/run" "$1" "$game" >"$work/out" \
        2>"$work/err" </dev/null) &
    pid=$!
}

# Refused: the setting, and what the line says of it besides naming it.
refused=(
    "QT_SCALE_FACTOR=0|above 0"
    "QT_SCALE_FACTOR=-1|above 0"
    "QT_SCALE_FACTOR=nan|above 0"
    "QT_SCALE_FACTOR=0.1|too small"
    "QT_SCALE_FACTOR=0.3|too small"
    "QT_SCREEN_SCALE_FACTORS=0.2|too small"
    "QT_SCALE_FACTOR=1e9|under 64 a side"
    "QT_SCREEN_SCALE_FACTORS=50|under 64 a side"
    "QT_FONT_DPI=20000|under 64 a side"
    "QT_FONT_DPI=40000|under 64 a side"
    "QT_FONT_DPI=100000|under 64 a side"
)
for row in "${refused[@]}"; do
    IFS='|' read -r setting said <<<"$row"
    start "$setting"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    problem=""
    if kill -0 "$pid" 2>/dev/null; then
        problem="still running after 10 s ($(grep VmRSS /proc/$pid/status 2>/dev/null))"
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
    else
        wait "$pid"
        status=$?
        if [ "$status" -ne 1 ]; then
            problem="exit status $status, expected 1"
        elif [ -s "$work/out" ]; then
            problem="wrote to stdout"
        elif [ "$(wc -l <"$work/err")" -ne 1 ]; then
            problem="$(wc -l <"$work/err") lines on stderr, expected one"
        elif ! grep -qF "$setting" "$work/err"; then
            problem="the line does not name $setting"
        elif ! grep -qF "$said" "$work/err"; then
            problem="the line does not say '$said'"
        fi
    fi
    pid=
    verdict "$setting refused" "$problem" "$work"
done

# Played: the setting. The window is mapped within 10 s, at most four times the screen each way.
played=("QT_SCALE_FACTOR=0.5" "QT_SCALE_FACTOR=3" "QT_SCALE_FACTOR=10" "QT_FONT_DPI=1000" "QT_FONT_DPI=1")
for setting in "${played[@]}"; do
    start "$setting"
    problem="no window mapped within 10 s"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || { problem="ended before its window showed"; break; }
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
        if [ -n "$window" ]; then
            eval "$(xdotool getwindowgeometry --shell "$window")"
            rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
            problem=""
            if [ "$WIDTH" -gt $((4 * screen_w)) ] || [ "$HEIGHT" -gt $((4 * screen_h)) ]; then
                problem="its window is $WIDTH x $HEIGHT on a $screen_w x $screen_h screen"
            elif [ -z "$rss" ] || [ "$rss" -gt 300000 ]; then
                problem="it takes $rss KB"
            fi
            echo "     $setting: the window $WIDTH x $HEIGHT, $rss KB" >>"$work/err"
            break
        fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    verdict "$setting played" "$problem" "$work"
done
exit "$failed"
