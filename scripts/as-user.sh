#!/usr/bin/env bash
# Runs "./dev.sh COMMAND" once more on a fresh copy of the tree, as a throw-away unprivileged user.
# Usage: scripts/as-user.sh [COMMAND]    (default test; as root the copy belongs to a free uid,
# otherwise the current user runs it). The user gets a login's bare environment and a HOME of its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
command=${1:-test}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
copy="$work/tree"
home="$work/home"
mkdir -p "$copy" "$home"
# The tree as it stands, without the build folders and the repository.
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=__pycache__ -cf - . | tar -C "$copy" -xf -

as=()
name=mirdony-ci
if [ "$(id -u)" -eq 0 ]; then
    # A uid no account and no process uses, so that nothing here belongs to anyone else.
    uid=61000
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null || [ -n "$(ps -o pid= -u "$uid")" ]; do
        uid=$((uid + 1))
    done
    chown -R "$uid:$uid" "$work"
    chmod 755 "$work"
    as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
    echo "as-user: ./dev.sh $command in a fresh copy as uid $uid"
else
    name=$(id -un)
    echo "as-user: ./dev.sh $command in a fresh copy as $name"
fi

# What a login gives a new user on Debian: no locale, no display, no session bus.
cd "$copy"
as_user() {
    "${as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$name" LOGNAME="$name" \
        SHELL=/bin/bash TERM="${TERM:-dumb}" "$@"
}

# The throw-away user may not use sudo: with a package missing, dev.sh names the one command to
# run as root and stops with status 1, asking nothing (no terminal here, so a question would fail).
if [ ${#as[@]} -gt 0 ]; then
    absent=mirdony-absent-package
    list=scripts/packages/base.txt
    cp "$list" "$work/base.txt"
    echo "$absent" >>"$list"
    status=0
    said=$(as_user setsid --wait ./dev.sh play </dev/null 2>&1) || status=$?
    cp "$work/base.txt" "$list"
    printf '%s\n' "$said" | sed 's/^/as-user: | /'
    if [ "$status" -ne 1 ] || ! grep -qE "^  apt-get update && apt-get install --no-install-recommends (.* )?$absent\$" <<<"$said"; then
        echo "as-user: dev.sh should have named the root command and stopped with 1, status $status" >&2
        exit 1
    fi
    echo "as-user: without sudo rights, dev.sh names the root command and stops with 1"
fi

as_user ./dev.sh "$command"
