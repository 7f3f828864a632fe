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

# start SETTING: the game started with it, its pid in pid.
start() {
    rm -rf "$work/run" && mkdir -m 700 -p "$work/run"
    (cd "$work/run" && exec env HOME="$work/run" XDG_RUNTIME_DIR="$work/run" "$1" "$game" >"$work/out" \
        2>"$work/err" </dev/null) &
    pid=$!
}

# setting | what must come of it: refused (one line naming the setting and saying the text given,
# status 1), played (a window of 64 pixels a side or more, at most four times the screen each way, in
# under 300 MB), or either of them, where the release's Qt may ignore the setting | the text.
rows=(
    "QT_SCALE_FACTOR=0|refused|above 0"
    "QT_SCALE_FACTOR=-1|refused|above 0"
    "QT_SCALE_FACTOR=nan|refused|above 0"
    "QT_SCALE_FACTOR=0.1|refused|too small"
    "QT_SCALE_FACTOR=0.3|refused|too small"
    "QT_SCALE_FACTOR=1e9|refused|under 64 a side"
    "QT_SCREEN_SCALE_FACTORS=50|refused|under 64 a side"
    "QT_FONT_DPI=20000|refused|under 64 a side"
    "QT_FONT_DPI=40000|refused|under 64 a side"
    "QT_FONT_DPI=100000|refused|under 64 a side"
    # Qt 6.4 applies it; Qt 6.8 leaves the scale at 1.
    "QT_SCREEN_SCALE_FACTORS=0.2|either|too small"
    "QT_SCALE_FACTOR=0.5|played|"
    "QT_SCALE_FACTOR=3|played|"
    "QT_SCALE_FACTOR=10|played|"
    "QT_FONT_DPI=1000|played|"
    "QT_FONT_DPI=1|played|"
)
for row in "${rows[@]}"; do
    IFS='|' read -r setting expected said <<<"$row"
    start "$setting"
    # Up to 10 s for the game to end or show its window.
    window=""
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
        [ -z "$window" ] || break
        sleep 0.1
    done
    problem=""
    if [ -n "$window" ]; then
        eval "$(xdotool getwindowgeometry --shell "$window")"
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
        echo "     $setting: the window $WIDTH x $HEIGHT, $rss KB" >>"$work/err"
        if [ "$expected" = refused ]; then
            problem="it showed a window of $WIDTH x $HEIGHT"
        elif [ "$WIDTH" -lt 64 ] || [ "$HEIGHT" -lt 64 ] || [ "$WIDTH" -gt $((4 * screen_w)) ] ||
            [ "$HEIGHT" -gt $((4 * screen_h)) ]; then
            problem="its window is $WIDTH x $HEIGHT on a $screen_w x $screen_h screen"
        elif [ -z "$rss" ] || [ "$rss" -gt 300000 ]; then
            problem="it takes ${rss:-?} KB"
        fi
        kill "$pid"
        wait "$pid" 2>/dev/null
    elif kill -0 "$pid" 2>/dev/null; then
        problem="neither ended nor showed a window in 10 s ($(grep VmRSS "/proc/$pid/status" 2>/dev/null))"
        kill -KILL "$pid"
        wait "$pid" 2>/dev/null
    else
        wait "$pid"
        status=$?
        if [ "$expected" = played ]; then
            problem="it ended with status $status instead of playing"
        elif [ "$status" -ne 1 ]; then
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
    verdict "$setting ($expected)" "$problem" "$work"
done
exit "$failed"
