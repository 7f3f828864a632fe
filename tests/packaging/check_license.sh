#!/usr/bin/env bash
# Checks that the package's copyright file says what LICENSE at the root says: holder and licence text.
# usage: check_license.sh <folder with the .deb> <LICENSE>
set -euo pipefail
debs=("$1"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $1" >&2; exit 1; }
license=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "${debs[0]}" "$work/root"
copyright="$work/root/usr/share/doc/mirdony/copyright"
[ -f "$copyright" ] || { echo "the .deb has no /usr/share/doc/mirdony/copyright" >&2; exit 1; }
status=0

# The Files: * paragraph names the holder and the licence.
files=$(awk '/^Files: \*$/ { p = 1 } p && /^$/ { exit } p' "$copyright")
holder=$(sed -n 's/^Copyright: //p' <<<"$files")
name=$(sed -n 's/^License: //p' <<<"$files")
[ -n "$name" ] || { echo "copyright: the Files: * paragraph names no licence" >&2; exit 1; }
expected_holder=$(sed -n '1s/^Copyright (c) //p' "$license")
[ "$holder" = "$expected_holder" ] ||
    { echo "copyright: holder '$holder', LICENSE's first line gives '$expected_holder'" >&2; status=1; }

# The stand-alone paragraph of that licence holds its text: one space in, " ." for an empty line.
text=$(awk -v head="License: $name" '
    p && /^$/ { exit }
    p { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
    $0 == head && last == "" { p = 1 }
    { last = $0 }' "$copyright")
[ -n "$text" ] || { echo "copyright: no stand-alone 'License: $name' paragraph with its text" >&2; exit 1; }
if ! diff -u <(tail -n +3 "$license") <(printf '%s\n' "$text") >"$work/diff"; then
    echo "copyright: the $name text differs from LICENSE's (- LICENSE, + copyright):" >&2
    cat "$work/diff" >&2
    status=1
fi
exit $status
