# Shared by the workbench's test scripts: sh tools/tests/X_test.sh WORKDIR
# ZELM_BUILD_DIR (and ZELM_LIB) name the build under test, as CTest sets them.
set -u

tests_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$tests_dir/../.." && pwd)
zelm=$repo/tools/zelm  # used by the scripts that source this file
export zelm
work=${1:?usage: sh $0 WORKDIR}
rm -rf "$work"
mkdir -p "$work"
failures=0
passes=0

# The library under test, as the workbench's commands pick it by default.
lib=${ZELM_LIB:-${ZELM_BUILD_DIR:-$repo/build/host}/libandroid_zelm.so}

# describe LIBRARY: the library's self-description, the JSON document of its
# .zelm_describe section (its NUL padding dropped), on standard output; fails
# where the library has none.
describe() {
    describe_tmp=$(mktemp -d) || return 1
    if objcopy --dump-section .zelm_describe="$describe_tmp/section" "$1" "$describe_tmp/copy" 2>/dev/null \
        && [ -s "$describe_tmp/section" ]; then
        tr -d '\000' < "$describe_tmp/section"
        describe_rc=0
    else
        describe_rc=1
    fi
    rm -rf "$describe_tmp"
    return $describe_rc
}

# columns CSV NAME...: the named columns of every row of CSV (its header
# excepted), comma-separated in the order named; fails on a name the header
# lacks.
columns() {
    columns_file=$1
    shift
    awk -F, -v want="$*" '
NR == 1 {
    n = split(want, w, " ")
    for (i = 1; i <= NF; i++) col[$i] = i
    for (j = 1; j <= n; j++) if (!(w[j] in col)) { print "no column " w[j] > "/dev/stderr"; exit 1 }
    next
}
{
    line = ""
    for (j = 1; j <= n; j++) line = line (j > 1 ? "," : "") $(col[w[j]])
    print line
}' "$columns_file"
}

fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}

pass() {
    passes=$((passes + 1))
}

# check DESCRIPTION COMMAND...: the command must succeed.
check() {
    what=$1
    shift
    if "$@"; then pass; else fail "$what"; fi
}

finish() {
    printf '%s passed, %s failed\n' "$passes" "$failures"
    [ "$failures" -eq 0 ]
    exit $?
}
