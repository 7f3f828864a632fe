#!/usr/bin/env bash
# The package depends on the font package play installs, and its fonts alone give the faces the game names.
# usage: check_fonts.sh <folder with the .deb> <font package> <package list of play> <the suite's fonts.conf> FACE=FAMILY...
set -euo pipefail
out=$1 font_package=$2 play_list=$3
# fontconfig reads a relative FONTCONFIG_FILE from its own folder, not from here.
fonts_conf=$(realpath "$4")
shift 4
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $out" >&2; exit 1; }
status=0

depends=$(dpkg-deb --field "${debs[0]}" Depends)
sed -E 's/ *\([^)]*\)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$font_package" ||
    { echo "Depends lacks $font_package: $depends" >&2; status=1; }
grep -qxF "$font_package" "$play_list" || { echo "$play_list does not install $font_package" >&2; status=1; }

# The suite's fonts are the package's: the folders its fonts.conf shows are those of the font files.
files=$(dpkg-query -L "$font_package" | grep -E '\.(ttf|otf|pfb)$') ||
    { echo "$font_package holds no font files (is it installed?)" >&2; exit 1; }
shown=$(sed -nE 's|.*<dir>([^<]*)</dir>.*|\1|p' "$fonts_conf" | sort -u)
held=$(xargs -n1 dirname <<<"$files" | sort -u)
[ "$shown" = "$held" ] ||
    { echo "$fonts_conf shows '$shown', $font_package holds its fonts in '$held'" >&2; status=1; }

# Each face the game asks for is one of those files, of the family expected, and no fallback.
for pair in "$@"; do
    face=${pair%%=*} family=${pair#*=}
    got=$(FONTCONFIG_FILE=$fonts_conf fc-match -f '%{family}|%{file}' "$face")
    if [ "${got%%|*}" != "$family" ] || ! grep -qxF "${got#*|}" <<<"$files"; then
        echo "'$face' gives '${got%%|*}' (${got#*|}), expected $family from $font_package" >&2
        status=1
    fi
done
exit $status
