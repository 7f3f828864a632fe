#!/usr/bin/env bash
# Runs lintian on the built .deb; errors and warnings fail, infos are shown.
# usage: lintian.sh <folder with the .deb>
set -euo pipefail
debs=("$1"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $1" >&2; exit 1; }
exec lintian --fail-on error,warning --display-info "${debs[0]}"
