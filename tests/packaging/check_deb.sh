#!/usr/bin/env bash
# Checks the built .deb's fields and that it lists every installed file.
# usage: check_deb.sh <folder with the .deb> <version> <path relative to /usr>...
set -euo pipefail
out=$1 version=$2
shift 2
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $out" >&2; exit 1; }
deb=${debs[0]}
status=0

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
    local got
    got=$(field "$1")
    [ "$got" = "$2" ] || { echo "$1: '$got', expected '$2'" >&2; status=1; }
}
expect_field Package mirdony
expect_field Version "$version"
expect_field Section games

# Libraries found by dpkg-shlibdeps; check_fonts.sh checks the font.
depends=$(field Depends)
names=$(sed -E 's/ *\([^)]*\)//g; s/, */\n/g' <<<"$depends")
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxF "$dep" <<<"$names" || { echo "Depends lacks $dep: $depends" >&2; status=1; }
done

# Native on Wayland desktops, where Qt needs its Wayland plugin.
recommends=$(sed -E 's/ *\([^)]*\)//g; s/, */\n/g' <<<"$(field Recommends)")
grep -qxF qt6-wayland <<<"$recommends" || { echo "Recommends lacks qt6-wayland: $(field Recommends)" >&2; status=1; }

# The extended description must be there and not repeat the summary.
description=$(field Description)
summary=$(head -n1 <<<"$description")
extended=$(tail -n +2 <<<"$description")
[ -n "${extended// /}" ] || { echo "empty extended description" >&2; status=1; }
if grep -qxF " $summary" <<<"$extended"; then echo "extended description repeats the summary" >&2; status=1; fi

listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for path in "$@"; do
    grep -qxF "./usr/$path" <<<"$listing" || { echo "not in the .deb: /usr/$path" >&2; status=1; }
done
exit $status
