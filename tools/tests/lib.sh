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
