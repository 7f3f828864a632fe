# Applies the clean environment of tests/environment.txt to the current shell; sourced by the scripts.
# mirdony_test_environment [offscreen|xcb|none]: none, or nothing, leaves the platform to Qt.
mirdony_test_environment() {
    local file line platform=${1:-none}
    file="$(dirname "${BASH_SOURCE[0]}")/environment.txt"
    [ -r "$file" ] || { echo "cannot read $file" >&2; return 1; }
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            '#'* | '') ;;
            -*) unset "${line#-}" ;;
            *=*) export "$line" ;;
            *) echo "$file: cannot read the line '$line'" >&2; return 1 ;;
        esac
    done <"$file"
    case $platform in
        offscreen | xcb) export QT_QPA_PLATFORM="$platform" ;;
        none) ;;
        *) echo "mirdony_test_environment: platform must be offscreen, xcb or none" >&2; return 1 ;;
    esac
}
