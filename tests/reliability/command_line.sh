#!/usr/bin/env bash
# The command line: each option's output and status, with no display and with one, and no window opened;
# Qt's own options reach Qt.
# Usage: tests/testenv --xvfb WxHxD command_line.sh PATH-TO-mirdony 'NAME VERSION'
set -u
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
version_line=$2
display=${DISPLAY:?needs the X server of tests/testenv --xvfb}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
. "$(dirname "$0")/verdict.sh"

# name | arguments | status | stdout's first line (a regular expression; empty: no stdout) | stderr's one line
# (a regular expression; empty: no stderr). The game's window would keep it running: a row that
# ends at once with its status opened none, and needs no display.
rows=(
    "-h|-h|0|^Usage: mirdony \[OPTION\]\.\.\.$|"
    "--help|--help|0|^Usage: mirdony \[OPTION\]\.\.\.$|"
    "--version|--version|0|^${version_line//./\\.}$|"
    "--version after a Qt option|-style=fusion --version|0|^${version_line//./\\.}$|"
    "--version after Qt's options with values, two dashes|--qwindowgeometry 300x300+0+0 --style fusion --reverse --version|0|^${version_line//./\\.}$|"
    "-h after a Qt option's value|-display :65000 -h|0|^Usage: mirdony \[OPTION\]\.\.\.$|"
    "a stray argument|bogus|2||^mirdony: unknown option 'bogus' \(see mirdony --help\)$"
    "an unknown option|--bogus|2||^mirdony: unknown option '--bogus'"
    "an unknown option before --help|-x --help|2||^mirdony: unknown option '-x'"
    "a Qt option with no value|-platform|2||^mirdony: option '-platform' needs a value"
)

# run NAME DISPLAY ARGS...: the game's out, err and status in the work folder, killed after 20 s.
run() {
    local name=$1 shown=$2
    shift 2
    rm -rf "$work/run" && mkdir -p -m 700 "$work/run"
    (cd "$work/run" && exec env ${shown:+DISPLAY=$shown} HOME="$work/run" XDG_RUNTIME_DIR="$work/run" \
        timeout -s KILL 20 "$game" "$@" >"$work/out" 2>"$work/err" </dev/null)
    status=$?
}

for row in "${rows[@]}"; do
    IFS='|' read -r name args want out err <<<"$row"
    for shown in "" "$display"; do
        # shellcheck disable=SC2086
        run "$name" "$shown" $args
        problem=""
        if [ "$status" -ne "$want" ]; then
            problem="exit status $status, expected $want"
        elif [ -z "$out" ] && [ -s "$work/out" ]; then
            problem="wrote to stdout"
        elif [ -n "$out" ] && ! head -n1 "$work/out" | grep -qE "$out"; then
            problem="stdout does not begin with /$out/"
        elif [ -z "$err" ] && [ -s "$work/err" ]; then
            problem="wrote to stderr"
        elif [ -n "$err" ] && { [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qE "$err" "$work/err"; }; then
            problem="stderr is not one line matching /$err/"
        fi
        where="no display"
        [ -z "$shown" ] || where="with a display"
        verdict "$name, $where" "$problem" "$work"
    done
done

# The help names every option the game has and its manual.
run help "" --help
for needed in "-h, --help" "--version" "-platform" "mirdony(6)"; do
    grep -qF -- "$needed" "$work/out" || verdict "the help names $needed" "it does not" "$work"
done

# Qt's own options reach Qt: -platform starts the game where there is no display, and -display
# overrides DISPLAY, naming the display it could not reach.
rm -rf "$work/run" && mkdir -p -m 700 "$work/run"
env -u DISPLAY HOME="$work/run" XDG_RUNTIME_DIR="$work/run" "$game" -platform offscreen >"$work/out" 2>"$work/err" &
pid=$!
sleep 2
problem=""
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    problem="it ended with status $? instead of playing"
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
verdict "-platform offscreen with no display plays" "$problem" "$work"

run "-display" "$display" -display :65000
problem=""
if [ "$status" -ne 1 ]; then
    problem="exit status $status, expected 1"
elif ! grep -q "display" "$work/err" || [ "$(wc -l <"$work/err")" -ne 1 ]; then
    problem="stderr is not one line naming the display"
fi
verdict "-display :65000 over a working DISPLAY" "$problem" "$work"
exit "$failed"
