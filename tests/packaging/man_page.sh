#!/usr/bin/env bash
# Reads the .deb's manual page with man, as a reader would, in a locale without UTF-8 and in a UTF-8 one.
# usage: man_page.sh <folder with the .deb>
# Each way must give no warning from man or troff and keep every Russian word of the menus:
# in Cyrillic where the locale has it, spelt in Latin letters where it has not.
set -euo pipefail
debs=("$1"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $1" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "${debs[0]}" "$work/root"
mandir="$work/root/usr/share/man"
page="$mandir/man6/mirdony.6.gz"
[ -f "$page" ] || { echo "the .deb has no /usr/share/man/man6/mirdony.6.gz" >&2; exit 1; }
status=0

# The texts each kind of locale must show, one a line; "!" before a text: it must not show.
latin="Igra -> Novaya igra
Igra -> Vykhod
Ctil' Choose how the tiles look: Tarmik, Klassik or Standart.
spelt here in Latin letters"
cyrillic="Игра → Новая игра
Игра → Выход
Cтиль Choose how the tiles look: Тармик, Классик or Стандарт.
!spelt here in Latin letters"

# read_page LOCALE EXPECTED HOW...: man run HOW in LOCALE, a reader's environment otherwise.
read_page() {
    local locale=$1 expected=$2
    shift 2
    local what="LC_ALL=$locale $*"
    if ! env -i PATH="$PATH" LC_ALL="$locale" MANWIDTH=80 "$@" >"$work/out" 2>"$work/err"; then
        echo "$what: failed" >&2
        status=1
    fi
    if [ -s "$work/err" ]; then
        echo "$what: warned:" >&2
        sed 's/^/  /' "$work/err" >&2
        status=1
    fi
    # The text as one line, so that where groff breaks a line does not matter.
    local text
    text=$(tr -s ' \n' '  ' <"$work/out")
    if [ "$locale" = C ] && LC_ALL=C grep -q '[^[:print:][:space:]]' "$work/out"; then
        echo "$what: bytes outside ASCII in the output" >&2
        status=1
    fi
    local line
    while IFS= read -r line; do
        if [[ $line == !* ]]; then
            [[ $text != *"${line#!}"* ]] || { echo "$what: shows '${line#!}'" >&2; status=1; }
        else
            [[ $text == *"$line"* ]] || { echo "$what: lacks '$line'" >&2; status=1; }
        fi
    done <<<"$expected"
}

# man mirdony searches the manual path, and man -l reads the file given: man-db takes the page's
# encoding by two ways, and both must come to UTF-8.
for locale in C C.UTF-8; do
    expected=$latin
    [ "$locale" = C ] || expected=$cyrillic
    read_page "$locale" "$expected" env MANPATH="$mandir" man --warnings 6 mirdony
    read_page "$locale" "$expected" man --warnings -l "$page"
done
[ $status -eq 0 ] && echo "the page reads right in the C and the C.UTF-8 locale, by name and by file"
exit $status
