#!/usr/bin/env bash
# The package depends on the font line play installs, and the fonts the tests see are exactly those
# of the installed package that meets it: Liberation 2, giving the faces the game names.
# usage: tests/testenv check_fonts.sh <folder with the .deb> <font dependency> FACE=FAMILY...
set -euo pipefail
out=$1 dependency=$2
shift 2
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $out" >&2; exit 1; }
[ -n "${FONTCONFIG_FILE:-}" ] || { echo "no FONTCONFIG_FILE: run under tests/testenv" >&2; exit 1; }
# installed_choices: the dependency's choices installed at a version it asks for.
. "$(dirname "$0")/../../scripts/depends.sh"
status=0

# One entry of Depends, its choices in the same order.
depends=$(dpkg-deb --field "${debs[0]}" Depends)
grep -qxF "$dependency" <<<"${depends//, /$'\n'}" ||
    { echo "Depends lacks '$dependency': $depends" >&2; status=1; }

# The font files fontconfig shows the tests all come from one package, which meets the dependency,
# and they are all of that package's fonts.
seen=$(fc-list -f '%{file}\n' | sort -u)
[ -n "$seen" ] || { echo "$FONTCONFIG_FILE shows no font: $(grep '<dir>' "$FONTCONFIG_FILE")" >&2; exit 1; }
holders=$(xargs -d '\n' dpkg-query -S <<<"$seen" | sed 's/:.*//' | sort -u) ||
    { echo "not every font the tests see is a package's: $seen" >&2; exit 1; }
if [ "$(wc -l <<<"$holders")" -ne 1 ]; then
    echo "the fonts the tests see come from several packages: $(tr '\n' ' ' <<<"$holders")" >&2
    exit 1
fi
meeting=$(installed_choices "$dependency")
grep -qxF "$holders" <<<"$meeting" ||
    { echo "the tests see the fonts of $holders, which does not meet '$dependency'" >&2; status=1; }
held=$(dpkg-query -L "$holders" | grep -E '\.(ttf|otf|pfb)$' | sort -u)
[ "$seen" = "$held" ] ||
    { echo "the tests see fonts '$seen', $holders holds '$held'" >&2; status=1; }

# Each face the game asks for is one of those files, of the family expected, in version 2 or later
# (fontconfig gives the version in 16.16 fixed point), and no fallback.
for pair in "$@"; do
    face=${pair%%=*} family=${pair#*=}
    got=$(fc-match -f '%{family}|%{file}|%{fontversion}' "$face")
    IFS='|' read -r got_family got_file got_version <<<"$got"
    if [ "$got_family" != "$family" ] || ! grep -qxF "$got_file" <<<"$seen" || [ "$got_version" -lt $((2 << 16)) ]; then
        echo "'$face' gives '$got_family' ($got_file, version $got_version/65536), expected $family 2 from $holders" >&2
        status=1
    fi
done
exit $status
