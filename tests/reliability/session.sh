#!/usr/bin/env bash
# A whole session under a real X server, from start to "Выход": it must leave HOME and the XDG
# folders as it found them and open no IP socket.
# Usage: tests/testenv --xvfb 800x600x24 session.sh PATH-TO-mirdony
set -u
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# The shared clean environment and our own X server come from tests/testenv.
[ -n "${DISPLAY:-}" ] || fail "no X server: run under tests/testenv --xvfb"

# The player's folders, all inside one empty folder; the runtime folder exists, as a login makes it.
home="$work/home"
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
player=(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
    XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime")
# Fontconfig rewrites a stale system font cache into the first cache folder it may write:
# /var/cache/fontconfig for root, XDG_CACHE_HOME for anyone else. That follows the machine's
# fonts, not the game, so fontconfig has its turn before the snapshot.
env "${player[@]}" fc-list >/dev/null || fail "fc-list failed"
snapshot() { (cd "$home" && find . -printf '%p %y %m %s %T@\n' | sort); }
snapshot >"$work/before"

# LeakSanitizer cannot work under ptrace; the sanitized build's leak check of whole sessions
# is left to the runs without strace.
asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
env ASAN_OPTIONS="$asan_options" "${player[@]}" \
    strace -f -qq -e trace=%network -o "$work/strace" "$game" >"$work/out" 2>"$work/err" &
game_pid=$!

find_window() { wid=$(xdotool search --onlyvisible --name 'Мирдоны' 2>/dev/null | head -n1) && [ -n "$wid" ]; }
# xdotool matches WM_NAME, which Qt can spell in Cyrillic only under a UTF-8 locale.
game_windows() {
    local id
    for id in $(xdotool search --classname mirdony 2>/dev/null); do
        echo "window $id: $(xprop -id "$id" WM_NAME 2>/dev/null)"
    done
}
wait_for 30 find_window || { cat "$work/err"; game_windows; fail "the window did not appear (locale ${LC_ALL:-${LANG:-unset}})"; }

# The open menu is a second visible top-level window of the game.
popup() { [ "$(xdotool search --onlyvisible --classname mirdony 2>/dev/null | grep -vc "^$wid\$")" -gt 0 ]; }
popup && fail "a second window before the menu was opened"
# "Игра" is the first item of the menu bar at the top left; "Выход" is the second item of its menu.
xdotool mousemove --window "$wid" 12 8 click 1
wait_for 10 popup || fail "the menu did not open"
xdotool key --clearmodifiers Down Down Return

wait_for 30 bash -c "! kill -0 $game_pid 2>/dev/null" || fail "the game did not end after Выход"
wait "$game_pid"
status=$?
game_pid=""
[ "$status" -eq 0 ] || { cat "$work/err"; fail "exit status $status after Выход"; }

echo "--- sockets the session created or connected"
grep -E 'socket\(|connect\(' "$work/strace" | sed -E 's/^[0-9]+ +//' | sort | uniq -c
if grep -E 'socket\((AF_INET|AF_INET6|PF_INET|PF_INET6)' "$work/strace"; then
    fail "the session opened an IP socket"
fi

snapshot >"$work/after"
diff -u "$work/before" "$work/after" || fail "the session changed the folders it was given"
echo "ok: exit 0, no IP socket, folders unchanged"
