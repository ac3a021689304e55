#!/bin/sh
# Shows that a harness can fail: runs it on a case made wrong on purpose and
# passes only when the harness fails for that reason, that is when
#  - it exits non-zero;
#  - each --line LINE is a whole line of its output (standard output and
#    standard error together), and each --text TEXT is part of some line;
#  - with --only PREFIX, every output line beginning with PREFIX is one of the
#    wanted lines: the harness reported no other failure (a missing class, a
#    bad path, a crash would each add one).
# usage: expect_failure.sh [--only PREFIX] {--line LINE | --text TEXT}... -- COMMAND...
set -u

only=
wants=$(mktemp "${TMPDIR:-/tmp}/zelm-selfcheck.XXXXXX") || exit 1
out=$(mktemp "${TMPDIR:-/tmp}/zelm-selfcheck.XXXXXX") || exit 1
trap 'rm -f "$wants" "$out"' EXIT INT TERM

# Wanted lines are kept as "L<line>" or "T<text>", one a line.
while [ $# -gt 0 ]; do
    case $1 in
        --only) only=$2; shift 2 ;;
        --line) printf 'L%s\n' "$2" >>"$wants"; shift 2 ;;
        --text) printf 'T%s\n' "$2" >>"$wants"; shift 2 ;;
        --) shift; break ;;
        *) echo "expect_failure.sh: unknown option '$1'" >&2; exit 2 ;;
    esac
done
if [ $# -eq 0 ] || [ ! -s "$wants" ]; then
    echo "usage: expect_failure.sh [--only PREFIX] {--line LINE | --text TEXT}... -- COMMAND..." >&2
    exit 2
fi

"$@" >"$out" 2>&1
rc=$?
echo "the harness exited with $rc; its output:"
sed 's/^/  | /' "$out"

# matches LINE: the line is one of the wanted ones.
matches() {
    while IFS= read -r want; do
        case $want in
            L*) [ "$1" = "${want#L}" ] && return 0 ;;
            T*) case $1 in *"${want#T}"*) return 0 ;; esac ;;
        esac
    done <"$wants"
    return 1
}

status=0
if [ "$rc" -eq 0 ]; then
    echo "SELFCHECK FAILED: the harness exited 0 on a case that is wrong on purpose"
    status=1
fi
while IFS= read -r want; do
    case $want in
        L*) grep -qxF -- "${want#L}" "$out" && continue ;;
        T*) grep -qF -- "${want#T}" "$out" && continue ;;
    esac
    echo "SELFCHECK FAILED: the harness did not print '${want#?}'"
    status=1
done <"$wants"
if [ -n "$only" ]; then
    while IFS= read -r line; do
        case $line in
            "$only"*)
                if ! matches "$line"; then
                    echo "SELFCHECK FAILED: the harness failed for another reason too: '$line'"
                    status=1
                fi
                ;;
        esac
    done <"$out"
fi
[ "$status" -eq 0 ] && echo "selfcheck: the harness failed as it should"
exit $status
