#!/usr/bin/env bash
# With a real Orca listening, as the Orca scenarios start it: the method calls Orca sends the game on
# the accessibility bus for each key at a player's pace, and the game's CPU a key, for arrows and for
# slides; beside them the same for arrows in a stock Qt 6 table widget of 4 x 4 cells (orca_table).
# Usage: bench/orca_calls.sh [KEYS]    (default 40 of each program)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-rel/bench"
keys="${1:-40}"
cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target mirdony orca_table e2e_deal >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
run() {
    local name=$1
    shift
    (cd "$work" && "$root/tests/testenv" /usr/bin/python3 "$root/tests/a11y/orca.py" \
        --deal "$build/e2e_deal" --keys "$keys" "$@" calls) >"$work/log" 2>&1 || true
    grep -q '^calls: ' "$work/log" || { tail -n 40 "$work/log" >&2; echo "orca_calls: the run failed" >&2; exit 1; }
    sed -n "s/^calls: /$name /p" "$work/log"
}
echo "the game, $keys keys ..." >&2
run "the game:" --app "$build/mirdony/ui/mirdony"
echo "a stock QTableWidget, $keys keys ..." >&2
run "QTableWidget:" --app "$build/orca_table" --stock
echo "Orca $(orca --version | sed -n 's/^orca //p'), Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?')"
