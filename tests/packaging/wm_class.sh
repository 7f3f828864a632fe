#!/usr/bin/env bash
# Starts the installed game on the X server tests/testenv gives it and checks its window's WM_CLASS against the desktop entry.
# usage: tests/testenv --xvfb 640x480x24 wm_class.sh <program> <desktop file>
set -euo pipefail
program=$1 desktop=$2
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wanted" ] || { echo "no StartupWMClass in $desktop" >&2; exit 1; }

work=$(mktemp -d)
game=
cleanup() {
    [ -n "$game" ] && kill "$game" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

[ -n "${DISPLAY:-}" ] || { echo "no X server: run under tests/testenv --xvfb" >&2; exit 1; }
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 "$XDG_RUNTIME_DIR"

"$program" &
game=$!

# The window is the one client carrying a WM_CLASS; wait for it with a deadline.
deadline=$((SECONDS + 30))
class=
while [ -z "$class" ]; do
    kill -0 "$game" 2>/dev/null || { echo "the game exited before showing its window" >&2; exit 1; }
    [ $SECONDS -lt $deadline ] || { echo "no window with a WM_CLASS within 30 s" >&2; exit 1; }
    for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
        line=$(xprop -id "$id" WM_CLASS 2>/dev/null || true)
        case $line in *'= "'*) class=$line; break ;; esac
    done
    [ -n "$class" ] || sleep 0.1
done

# WM_CLASS(STRING) = "instance", "class": the desktop matches StartupWMClass against the class.
got=$(sed -E 's/.*= "[^"]*", "([^"]*)"$/\1/' <<<"$class")
[ "$got" = "$wanted" ] || { echo "window class '$got' ($class), desktop entry says '$wanted'" >&2; exit 1; }
echo "WM_CLASS matches: $class"
