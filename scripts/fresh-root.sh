#!/usr/bin/env bash
# Runs COMMAND as a newcomer would: in a fresh minimal Debian root, the tree cloned into root's home.
# Usage: scripts/fresh-root.sh [--keep DIR] SUITE COMMAND [ARG]...
#   SUITE   a Debian suite the host's mirror serves: bookworm, trixie, testing, ...
#   --keep  make the root in DIR and leave it there; a DIR that already holds one is used again,
#           with the tree copied afresh over it (its build folders kept), so reruns build little.
# The root is mmdebstrap's minbase plus git, ca-certificates and sudo, from the Debian mirror apt on
# this machine uses. COMMAND runs in /root/mirdony (root's home is 0700, as Debian makes homes) as
# root, with a login's bare environment, in a mount and PID namespace of its own: whatever it
# starts goes with it. The tree is the clone of HEAD with the work tree's changes on top.
# Needs root and mmdebstrap.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"

usage() { echo "usage: scripts/fresh-root.sh [--keep DIR] SUITE COMMAND [ARG]..." >&2; exit 2; }
keep=
if [ "${1:-}" = --keep ]; then
    [ -n "${2:-}" ] || usage
    keep=$2
    shift 2
fi
[ $# -ge 2 ] || usage
suite=$1
shift

[ "$(id -u)" -eq 0 ] || { echo "fresh-root: needs root (mmdebstrap, chroot and mounts)" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "fresh-root: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 1; }

# The mirror this machine's apt takes Debian from; nothing of it is written into the tree.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 'Label: Debian' | sort -u | head -n 1)
[ -n "$mirror" ] || { echo "fresh-root: apt on this machine has no Debian mirror" >&2; exit 1; }

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    dir=$(cd "$keep" && pwd)
else
    dir=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-root.XXXXXX")
    trap 'rm -rf --one-file-system "$dir"' EXIT
fi

log() { printf 'fresh-root[%s]: %s\n' "$suite" "$*"; }

if [ ! -e "$dir/etc/debian_version" ]; then
    log "making a minimal root from $mirror"
    rmdir "$dir" 2>/dev/null || true
    # A mirror may serve a dated copy of a suite whose Release has a Valid-Until (testing's does)
    # that has passed; its signatures are still checked. The option stays in the root's apt.
    mmdebstrap --quiet --mode=root --variant=minbase --include=git,ca-certificates,sudo \
        --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$dir" "deb $mirror $suite main"
fi
cp -L /etc/resolv.conf "$dir/etc/resolv.conf"

# The tree a clone of HEAD gives, then the work tree's own changes and new files over it.
tree="$dir/root/mirdony"
if [ ! -d "$tree/.git" ]; then
    git clone --quiet --no-local "$src" "$tree"
else
    git -C "$tree" fetch --quiet "$src" HEAD
    git -C "$tree" reset --quiet --hard FETCH_HEAD
fi
(cd "$src" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$src" && tar --null --no-recursion --ignore-failed-read -T - -cf -) 2>/dev/null |
    tar -C "$tree" -xf -
(cd "$src" && git ls-files -z --deleted) | (cd "$tree" && xargs -0 -r rm -f)
chmod 700 "$dir/root"
log "running $* in /root/mirdony ($(cat "$dir/etc/debian_version"))"

# A mount namespace for the root's own /proc, /dev and /sys, and a PID namespace, so that every
# process the command leaves behind ends with it.
status=0
# In the background, so that a signal here can stop it; with the terminal's input all the same.
exec 3<&0
unshare --mount --pid --fork --kill-child --mount-proc="$dir/proc" bash -c '
    set -e
    dir=$1
    shift
    mount --make-rprivate /
    mount --rbind /dev "$dir/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
    mount --rbind /sys "$dir/sys"
    mount -t tmpfs -o mode=755 tmpfs "$dir/run"
    mkdir -p "$dir/run/lock"
    exec chroot "$dir" env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM="${TERM:-dumb}" \
        bash -c "cd /root/mirdony && exec \"\$@\"" - "$@"
' - "$dir" "$@" <&3 3<&- &
# Stopped itself, it stops the command: the namespace's first process dies with unshare.
inside=$!
trap 'kill "$inside" 2>/dev/null' TERM INT HUP
wait "$inside" || status=$?
# A signal ends the wait early; the command's own end is what counts.
while kill -0 "$inside" 2>/dev/null; do wait "$inside" || status=$?; done
log "status $status"
exit "$status"
