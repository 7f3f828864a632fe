#!/usr/bin/env bash
# Start-up against the floors, on the release it runs on: exec to the board on the screen for the
# game, a bare Qt window with the same menu bar and a plainly painted board (bench/bare_window.cpp)
# and a raw Xlib window (bench/raw_window.c), in interleaved rounds under one Xvfb, first with no
# session bus, then under one with the accessibility bus up and Qt's bridge on. Prints medians, 95th percentiles and
# the game's ratio to the bare Qt window.
# Usage: bench/startup.sh [ROUNDS]    (default 31)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-rel/bench"

# Built, then run again inside the tests' clean environment on the X platform, with a private Xvfb.
if [ "${1:-}" != --measure ]; then
    cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "$(nproc)" --target mirdony bare_window raw_window screen_probe >/dev/null
    exec "$root/tests/testenv" --platform xcb --xvfb 1024x768x24 "$0" --measure "$@"
fi
shift
rounds="${1:-31}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export probe="$build/screen_probe" work rounds
programs=(game "$build/mirdony/ui/mirdony" bare "$build/bare_window" raw "$build/raw_window")
export PROGRAMS="${programs[*]}"

# rounds SUFFIX: one unmeasured start of each, then ROUNDS rounds of one start each, the order
# turned by one every round so that none always follows the same one.
run_rounds() {
    local suffix=$1 i j n
    read -r -a list <<<"$PROGRAMS"
    n=$((${#list[@]} / 2))
    for ((j = 0; j < n; j++)); do "$probe" 0 "${list[2 * j + 1]}" >/dev/null; done
    for ((i = 0; i < rounds; i++)); do
        for ((j = 0; j < n; j++)); do
            local k=$(((i + j) % n))
            "$probe" 0 "${list[2 * k + 1]}" >>"$work/${list[2 * k]}$suffix"
        done
    done
}
export -f run_rounds

echo "$rounds rounds with no session bus ..." >&2
run_rounds ""
echo "$rounds rounds with the accessibility bus on ..." >&2
dbus-run-session -- env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 bash -c 'run_rounds -bus' 2>>"$work/bus.log"

# stat FILE KEY: the median and the 95th percentile (nearest rank) of KEY's values.
stat() {
    sed -E "s/.*$2=([0-9.]+).*/\1/" "$1" | sort -g | awk '
        { v[NR] = $1 }
        END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            p = int(0.95 * NR + 0.999); if (p < 1) p = 1
            printf "%.1f %.1f", m, v[p]
        }'
}

. /etc/os-release
# Qt's core library, whatever its package is called on this release.
qt=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' 'libqt6core6*' 2>/dev/null | awk '/^ii/ { print $2; exit }')
echo
echo "$PRETTY_NAME, Qt $qt, $(nproc) CPUs; exec -> board on the screen, ms, median / p95 of $rounds interleaved rounds"
echo "under one 1024 x 768 Xvfb, Release build:"
printf '%-28s %15s %15s %15s %8s\n' "" "mirdony" "bare Qt window" "raw Xlib window" "ratio"
line() {
    local label=$1 suffix=$2 g b r gm bm
    g=$(stat "$work/game$suffix" board_ms)
    b=$(stat "$work/bare$suffix" board_ms)
    r=$(stat "$work/raw$suffix" board_ms)
    gm=${g% *} bm=${b% *}
    printf '%-28s %15s %15s %15s %8s\n' "$label" "${g/ / / }" "${b/ / / }" "${r/ / / }" \
        "$(awk -v a="$gm" -v b="$bm" 'BEGIN { printf "%.3f", a / b }')"
}
line "no session bus" ""
line "accessibility bus on" "-bus"
printf '%-28s %15s %15s %15s\n' "CPU until then, no bus" "$(stat "$work/game" start_cpu_ms | cut -d' ' -f1)" \
    "$(stat "$work/bare" start_cpu_ms | cut -d' ' -f1)" "$(stat "$work/raw" start_cpu_ms | cut -d' ' -f1)"
