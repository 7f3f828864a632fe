#!/usr/bin/env bash
# Writes docs/screenshot.png: the game window with a dealt board, photographed under Xvfb.
# Usage: scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]; builds what is missing first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/docs/screenshot.png}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)" --target mirdony e2e_deal
mkdir -p "$(dirname "$out")"
# The same private display, frozen clock and clean environment as the end-to-end tests.
"$root/tests/testenv" /usr/bin/python3 "$root/tests/e2e/e2e.py" --app "$build/ui/mirdony" --deal "$build/tests/e2e/e2e_deal" \
    --screenshot "$out"
