#!/bin/sh
# The description in LIBRARY: a read-only section holding one UTF-8 JSON
# document with integers only, followed by nothing but NUL padding, that
# says what TABLES (the tables read at run time) print, fact for fact.
#
#   sh check_description.sh LIBRARY [EMULATOR] TABLES
set -u
here=$(dirname "$0")
lib=$1
shift  # the rest runs the tables program (under the emulator of a cross build)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

flags=$(readelf -S -W "$lib" | sed -n 's/^ *\[ *[0-9]*\] \.zelm_describe  *//p' | awk '{print $6}')
case $flags in
    *A*) case $flags in *W*) fail "the section is writable ($flags)";; esac ;;
    *) fail "the section is missing or not loaded (flags '$flags')" ;;
esac

sh "$here/section_bytes.sh" "$lib" > "$work/raw" || { echo "FAIL: no section"; exit 1; }
tr -d '\000' < "$work/raw" > "$work/json"
n=$(wc -c < "$work/json")
cmp -s -n "$n" "$work/raw" "$work/json" || fail "a NUL inside the document"
[ "$(tail -c +$((n + 1)) "$work/raw" | tr -d '\000' | wc -c)" = 0 ] || fail "bytes after the padding"
iconv -f UTF-8 -t UTF-8 "$work/json" > /dev/null 2>&1 || fail "not UTF-8"
jq -e . "$work/json" > /dev/null 2>&1 || fail "not JSON: $(jq . "$work/json" 2>&1 | tail -n 1)"
jq -e '[.. | numbers | select(. != floor)] | length == 0' "$work/json" > /dev/null \
    || fail "a number that is not an integer"
jq -e 'keys_unsorted == ["format", "decision", "nodes", "kinds", "platforms", "counters"]' \
    "$work/json" > /dev/null || fail "top-level keys: $(jq -c keys_unsorted "$work/json")"
jq -e '[.platforms | to_entries[] | select(.key != .value.index)] | length == 0' "$work/json" \
    > /dev/null || fail "a row whose index is not its position"
jq -e '. as $all | [.platforms[] | select(.kind != null) | .kind | select(. as $k | $all.kinds | map(.name) | index($k) | not)] | length == 0' \
    "$work/json" > /dev/null || fail "a row names a kind that is not described"

"$@" > "$work/want" || fail "the tables program failed"
jq -r -f "$here/describe_lines.jq" "$work/json" > "$work/got" || fail "jq over the description"
diff -u "$work/want" "$work/got" > "$work/diff" || fail "the description and the tables differ:
$(cat "$work/diff")"

[ "$failed" = 0 ] && echo "description: $n bytes, $(grep -c '^row ' "$work/got") rows, $(grep -c '^counter ' "$work/got") counters, as the tables say"
exit "$failed"
