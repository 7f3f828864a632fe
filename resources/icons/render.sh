#!/usr/bin/env bash
# Render the main icon's PNG sizes from its SVG sources (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p png
for size in $(grep -v '^#' sizes.txt); do
    # 32 px has its own source drawn on the pixel grid so the tile numbers stay legible.
    source=mirdony.svg
    [ "$size" -eq 32 ] && source=mirdony-32.svg
    rsvg-convert --width "$size" --height "$size" "$source" --output "png/mirdony-$size.png"
done
