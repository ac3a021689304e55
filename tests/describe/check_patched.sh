#!/bin/sh
# The patched library describes the plain one's tables plus its one extra
# board row and its one extra counter, and nothing else changed.
#
#   sh check_patched.sh PLAIN_LIBRARY PATCHED_LIBRARY
set -u
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
sh "$here/section_bytes.sh" "$1" | tr -d '\000' > "$work/plain" || exit 1
sh "$here/section_bytes.sh" "$2" | tr -d '\000' > "$work/patched" || exit 1

jq -e '[.platforms[] | select(.name == "zelm9000" and .key == "board" and .kind == "eight_cpu")] | length == 1' \
    "$work/patched" > /dev/null || fail "no zelm9000 board row"
jq -e '[.counters[] | select(.name == "zelm.test_extra" and .when == "complete")] | length == 1' \
    "$work/patched" > /dev/null || fail "no zelm.test_extra counter"
jq -e '[.platforms[], .counters[] | select(.name == "zelm9000" or .name == "zelm.test_extra")] | length == 0' \
    "$work/plain" > /dev/null || fail "the plain library has the test row or counter"
strip='del(.platforms[] | select(.name == "zelm9000")) | del(.counters[] | select(.name == "zelm.test_extra")) | .platforms |= map(del(.index))'
jq -S "$strip" "$work/plain" > "$work/a"
jq -S "$strip" "$work/patched" > "$work/b"
diff -u "$work/a" "$work/b" > "$work/diff" || fail "more differs than the row and the counter:
$(cat "$work/diff")"
[ "$failed" = 0 ] && echo "patched: one board row and one counter more, nothing else"
exit "$failed"
