#!/usr/bin/env bash
# Checks the built .deb's fields and that it lists every installed file.
# usage: check_deb.sh <folder with the .deb> <version> <font dependency> <path relative to /usr>...
set -euo pipefail
out=$1 version=$2 font=$3
shift 3
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $out" >&2; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

# Depends is what dpkg-shlibdeps derives from the packaged programs, under whatever names this
# release gives the libraries, and the font (check_fonts.sh checks that one); nothing else.
dpkg-deb --extract "$deb" "$work/root"
mkdir "$work/debian"
printf 'Source: mirdony\n\nPackage: mirdony\nArchitecture: any\n' >"$work/debian/control"
mapfile -t programs < <(find "$work/root" -type f -perm -u+x | sed "s|^$work/||")
[ ${#programs[@]} -gt 0 ] || { echo "no program in the .deb" >&2; status=1; }
derived=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]/#/-e}" 2>"$work/shlibdeps.log") ||
    { cat "$work/shlibdeps.log" >&2; echo "dpkg-shlibdeps failed on ${programs[*]}" >&2; exit 1; }
derived=$(sed -n 's/^shlibs:Depends=//p' <<<"$derived")
[ -n "$derived" ] || { echo "dpkg-shlibdeps derived no dependency for ${programs[*]}" >&2; status=1; }
depends=$(field Depends)
entries() { sed 's/, */\n/g' | sort -u; }
got=$(entries <<<"$depends")
expected=$(entries <<<"$derived, $font")
[ "$got" = "$expected" ] || {
    echo "Depends: '$depends'" >&2
    echo "expected what dpkg-shlibdeps derives and the font: '$derived, $font'" >&2
    status=1
}
# And every library a program is linked against is of a package named there, whatever its name.
names=$(sed -E 's/ *\([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")
for program in "${programs[@]}"; do
    loaded=$(ldd "$work/$program")
    for lib in $(readelf -d "$work/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path=$(awk -v lib="$lib" '$1 == lib { print $3 }' <<<"$loaded")
        # dpkg knows a file by the path its package ships it at, on either side of /usr.
        holder=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "${path#/usr}" 2>/dev/null ||
            dpkg-query -S "/usr$path" 2>/dev/null) || { echo "no package holds $lib ($path)" >&2; status=1; continue; }
        holder=${holder%%:*}
        grep -qxF "$holder" <<<"$names" || { echo "Depends lacks $holder, which holds $lib: $depends" >&2; status=1; }
    done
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
