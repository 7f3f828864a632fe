# Sourced by dev.sh and tests/testenv: a line of scripts/packages/*.txt names a package, or choices
# of which any one will do, written as in a Depends field: "fonts-liberation (>= 1:2) | fonts-liberation2".
# Which package holds a thing can differ between releases; the choices are weighed by what is
# installed and what apt offers, never by the release's name.

# installed_choices LINE: the line's choices that are installed at a version it asks for, in its order.
installed_choices() {
    local choices choice name op version have
    IFS='|' read -ra choices <<<"$1"
    for choice in "${choices[@]}"; do
        read -r name op version <<<"${choice//[()]/ }"
        have=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null) || continue
        [[ $have == "install ok installed "* ]] || continue
        [ -z "$op" ] || dpkg --compare-versions "${have##* }" "$op" "$version" || continue
        echo "$name"
    done
}

# choose LINE: the package to install for it, the first choice whose version in apt's lists is
# one the line asks for. Lists never fetched know none of them: then the last, the long-standing
# name, which Debian keeps as a transitional package when the files move to another.
choose() {
    local choices choice name op version candidate
    IFS='|' read -ra choices <<<"$1"
    for choice in "${choices[@]}"; do
        read -r name op version <<<"${choice//[()]/ }"
        [ ${#choices[@]} -gt 1 ] || break
        candidate=$(LC_ALL=C apt-cache policy "$name" 2>/dev/null | sed -n 's/^  Candidate: //p')
        case "$candidate" in '' | '(none)') continue ;; esac
        if [ -z "$op" ] || dpkg --compare-versions "$candidate" "$op" "$version"; then
            echo "$name"
            return
        fi
    done
    echo "$name"
}
