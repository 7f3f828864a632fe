#!/usr/bin/env bash
# Where fontconfig finds no font at all, the game says so in one line on stderr and still runs;
# with the player's fonts it says nothing. The line names the package's font dependency, which apt
# resolves to the package holding the fonts on each release.
# Usage: tests/testenv --xvfb WxHxD no_fonts.sh PATH-TO-mirdony FONT-DEPENDENCY
set -u
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
depends=$2
work="$(mktemp -d)"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
failed=0
. "$(dirname "$0")/verdict.sh"

# A set-up with no font folder at all, and a cache of its own.
cat >"$work/empty.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>$work/cache</cachedir></fontconfig>
CONF

# name | fontconfig file (empty: the test environment's, the player's fonts) | lines on stderr |
# Qt's platform (empty: Qt's choice, the X server here). The minimal platform shows no window and
# keeps no font database, so what it says is checked once it has had the time to start.
cases=(
    "no font at all|$work/empty.conf|1|"
    "the player's fonts||0|"
    "the player's fonts on a platform with no font database||0|minimal"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name conf lines platform <<<"$entry"
    rm -rf "$work/run" && mkdir -m 700 -p "$work/run"
    (cd "$work/run" && exec env HOME="$work/run" XDG_RUNTIME_DIR="$work/run" \
        ${conf:+FONTCONFIG_FILE="$conf"} ${platform:+QT_QPA_PLATFORM="$platform"} "$game" >"$work/out" \
        2>"$work/err" </dev/null) &
    pid=$!
    problem=""
    if [ -n "$platform" ]; then
        sleep 2
    elif ! timeout 20 xdotool search --sync --onlyvisible --class mirdony >/dev/null; then
        problem="no window within 20 s"
    fi
    sleep 0.5
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        problem="ended with status $? instead of running"
    else
        kill "$pid"
        wait "$pid" 2>/dev/null
    fi
    pid=
    got=$(wc -l <"$work/err")
    if [ -z "$problem" ]; then
        if [ -s "$work/out" ]; then
            problem="wrote to stdout"
        elif [ "$got" -ne "$lines" ]; then
            problem="$got lines on stderr, expected $lines"
        elif [ "$lines" -gt 0 ] && ! grep -qF "'$depends'" "$work/err"; then
            problem="the line does not name the font dependency '$depends'"
        fi
    fi
    verdict "$name" "$problem" "$work"
done
exit "$failed"
