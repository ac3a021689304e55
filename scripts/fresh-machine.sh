#!/bin/sh
# Runs the README's commands on a new machine: a minimal Debian 12 root made
# with mmdebstrap (variant minbase), the current commit cloned into it, /proc,
# /dev (with its /dev/shm) and /sys mounted, and each command run inside it as
# root, exactly as the README writes it. Prints one line per command with its
# exit status and seconds; exits 0 only when every command did.
#
# usage: sh scripts/fresh-machine.sh [--bind] [--keep] [--mirror M] [COMMAND...]
#   COMMAND   run or test: sh scripts/run.sh, sh scripts/test.sh, in the order
#             given (default: run test, the README's order)
#   --bind    bind-mount the root onto itself first, as a container's root is
#             a mount point (default: a plain chroot, whose root is not: the
#             stricter case)
#   --keep    leave the root in place (unmounted) and print its path
#   --mirror  passed to mmdebstrap as its mirror (a URI, a "deb ..." line or a
#             sources file); default mmdebstrap's own, with updates and security
#
#   ZELM_FRESH_DIR   where the root is made (default: $TMPDIR or /var/tmp)
#   ZELM_JOBS, ZELM_FUZZ_SECONDS   passed to the commands
#
# Only the committed state is tried: the clone holds HEAD, not the work tree.
# Needs root (mounts, chroot); mmdebstrap is installed through scripts/setup.sh.
# Afterwards, and when interrupted, every mount below the root is undone and
# checked gone before the root is removed with rm --one-file-system: a plain
# rm -rf over live mounts would walk into the host's /dev, /proc and /sys.
# shellcheck disable=SC2317 # the clean-up functions are reached through the traps
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

say() { echo "fresh-machine: $*"; }
die() { echo "fresh-machine: $*" >&2; exit 2; }

bind=no
keep=no
mirror=""
commands=""
while [ $# -gt 0 ]; do
    case $1 in
        --bind) bind=yes ;;
        --keep) keep=yes ;;
        --mirror) [ $# -ge 2 ] || die "--mirror needs a value"; mirror=$2; shift ;;
        run | test) commands="$commands $1" ;;
        -h | --help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) die "unknown argument '$1' (see --help)" ;;
    esac
    shift
done
[ -n "$commands" ] || commands="run test"

[ "$(id -u)" -eq 0 ] || die "needs root (it mounts /proc, /dev and /sys into the new root and chroots into it)"
commit=$(git -C "$top" rev-parse --verify HEAD) || die "$top is not a git checkout with a commit"

step="installing mmdebstrap"
sh scripts/setup.sh fresh || die "failed: $step"

base=${ZELM_FRESH_DIR:-${TMPDIR:-/var/tmp}}
work=$(mktemp -d "$base/zelm-fresh.XXXXXX") || die "cannot make a folder in $base"
case $work in
    *[!A-Za-z0-9/._-]*) rmdir "$work"; die "the root's path must be plain ($work): set ZELM_FRESH_DIR" ;;
esac
root=$work/root

# Mount points at or below the root, deepest first. The root's path is plain,
# so /proc/self/mountinfo's escapes never touch it.
mounts_below() {
    awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print length($5), $5 }' /proc/self/mountinfo |
        sort -rn | cut -d' ' -f2-
}

# Every process whose root is the new root: a command cut short may leave a
# JVM or a build behind, which would keep its mounts busy.
kill_inside() {
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] || continue
        kill -KILL "${p#/proc/}" 2>/dev/null || true
    done
}

cleaned=no
cleanup() {
    [ "$cleaned" = no ] || return 0
    cleaned=yes
    [ -d "$root" ] || { rmdir "$work" 2>/dev/null || true; return 0; }
    kill_inside
    # The top mounts we made, each with whatever lies below it; the bind of
    # the root itself last.
    for m in "$root/sys" "$root/dev" "$root/proc" "$root"; do
        if mounts_below | grep -qxF "$m"; then
            umount -R "$m" 2>/dev/null || umount -R -l "$m" 2>/dev/null || true
        fi
    done
    left=$(mounts_below)
    if [ -n "$left" ]; then
        echo "fresh-machine: still mounted below $root, so it is not removed:" >&2
        printf '  %s\n' "$left" >&2
        return 1
    fi
    if [ "$keep" = yes ]; then
        say "kept the root at $root"
        return 0
    fi
    rm -rf --one-file-system "$work"
}
on_exit() {
    status=$?
    trap - EXIT
    cleanup || status=1
    exit "$status"
}
trap on_exit EXIT
trap 'say "interrupted"; exit 130' INT
trap 'say "terminated"; exit 143' TERM

# Runs a long step in the background and waits for it, so that a signal is
# taken at once (the shell runs a trap only after a foreground command ends);
# the clean-up then stops whatever still runs inside the root.
waited() {
    "$@" </dev/null &
    wait $!
}

step="making a minimal Debian 12 root"
say "$step in $root"
start=$(date +%s)
# shellcheck disable=SC2086 # no mirror given: none passed
if ! waited mmdebstrap --quiet --variant=minbase bookworm "$root" ${mirror:+"$mirror"}; then
    say "FAILED: $step"
    exit 1
fi
say "root made in $(($(date +%s) - start)) s"

step="cloning $commit"
src=/root/zelm
git clone --quiet --no-hardlinks --no-checkout "$top" "$root$src" || { say "FAILED: $step"; exit 1; }
git -C "$root$src" checkout --quiet --detach "$commit" || { say "FAILED: $step"; exit 1; }
# The clone's origin is a path on this machine, which the root does not have.
git -C "$root$src" remote remove origin

step="mounting /proc, /dev and /sys"
{
    if [ "$bind" = yes ]; then
        mount --bind "$root" "$root"
    fi
    mount -t proc proc "$root/proc" &&
        mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" &&
        mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
} || { say "FAILED: $step"; exit 1; }

# A new machine's environment: nothing of this one's but the settings the
# commands document.
env_args="PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8"
for v in ZELM_JOBS ZELM_FUZZ_SECONDS CI; do
    eval "val=\${$v:-}"
    # shellcheck disable=SC2154 # set by the eval
    [ -z "$val" ] || env_args="$env_args $v=$val"
done

mode=chroot
[ "$bind" = no ] || mode="chroot, root bind-mounted onto itself"
say "commit $commit, $mode, $(nproc) CPUs"
results=""
status=0
for c in $commands; do
    line="sh scripts/$c.sh"
    say "running: $line"
    start=$(date +%s)
    set +e
    # shellcheck disable=SC2086 # one word an assignment
    waited chroot "$root" /usr/bin/env -i $env_args /bin/sh -c "cd $src && $line"
    rc=$?
    set -e
    took=$(($(date +%s) - start))
    results="$results
fresh-machine: $line: exit $rc in $took s"
    [ "$rc" -eq 0 ] || status=1
done
printf '%s\n' "$results" | sed '/^$/d'
[ "$status" -eq 0 ] || say "FAILED: a command exited non-zero"
exit "$status"
