#!/usr/bin/env bash
# With a real Orca listening, as the Orca scenarios start it, and again with none: XTest arrows at a
# player's pace, timed from the key to the board's changed pixels, and the game's CPU per key.
# Prints medians and 95th percentiles, and their ratios to the run without Orca.
# Usage: bench/orca_latency.sh [KEYS]    (default 200)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-rel/bench"
keys="${1:-200}"
cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target mirdony move_probe e2e_deal >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
run() {
    (cd "$work" && "$root/tests/testenv" /usr/bin/python3 "$root/tests/a11y/orca.py" \
        --app "$build/mirdony/ui/mirdony" --deal "$build/e2e_deal" --probe "$build/move_probe" \
        --keys "$keys" "$@" latency) >"$work/log" 2>&1 || true
    grep -q '^latency: ' "$work/log" || { tail -n 40 "$work/log" >&2; echo "orca_latency: the run failed" >&2; exit 1; }
    sed -n 's/^latency: //p' "$work/log"
}
echo "$keys keys without Orca ..." >&2
run --no-orca >"$work/bare"
echo "$keys keys with Orca listening ..." >&2
run >"$work/orca"

python3 - "$work/bare" "$work/orca" <<'PY'
import statistics, sys

def figures(path):
    words = open(path).read().split()
    # The times, then "cpu per key N", perhaps "missed N".
    end = words.index("cpu") if "cpu" in words else len(words)
    times = sorted(float(w) for w in words[:end])
    cpu = float(words[end + 3]) if end + 3 < len(words) else float("nan")
    p95 = times[min(len(times) - 1, round(0.95 * (len(times) - 1)))] if times else float("nan")
    return len(times), statistics.median(times) if times else float("nan"), p95, cpu

bare, orca = figures(sys.argv[1]), figures(sys.argv[2])
print(f"{'':24}{'keys':>6}{'median ms':>11}{'p95 ms':>9}{'CPU/key ms':>12}")
for name, (n, med, p95, cpu) in (("without Orca", bare), ("with Orca", orca)):
    print(f"{name:24}{n:6d}{med:11.2f}{p95:9.2f}{cpu:12.2f}")
print(f"{'ratio':24}{'':6}{orca[1] / bare[1]:11.1f}{orca[2] / bare[2]:9.1f}{orca[3] / bare[3]:12.1f}")
PY
