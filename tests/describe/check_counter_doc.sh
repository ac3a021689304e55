#!/bin/sh
# docs/trace-counters.md against the counters LIBRARY describes: every
# counter named in the document is one the library has and every one it has
# is named there; each condition counter has its own table, under a heading
# with its name, with one row per bit ("| N | `name` | ..."), the library's
# bits exactly; and so has zelm.tick_end, one row per value.
#
#   sh check_counter_doc.sh LIBRARY DOC
set -u
here=$(dirname "$0")
lib=$1
doc=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

sh "$here/section_bytes.sh" "$lib" | tr -d '\000' > "$work/json" || exit 1
jq -r '.counters[].name' "$work/json" | sort -u > "$work/lib_names"
grep -o '`zelm\.[a-z0-9_]*[a-z0-9]`' "$doc" | tr -d '`' | sort -u > "$work/doc_names"
comm -23 "$work/lib_names" "$work/doc_names" > "$work/undocumented"
comm -13 "$work/lib_names" "$work/doc_names" > "$work/unknown"
[ -s "$work/undocumented" ] && fail "counters the document does not name: $(tr '\n' ' ' < "$work/undocumented")"
[ -s "$work/unknown" ] && fail "counters the document names that the library lacks: $(tr '\n' ' ' < "$work/unknown")"

jq -r '.counters[] | .name as $n | (.bits[] | "\($n) \(.bit) \(.name)"), (.values[] | "\($n) \(.value) \(.name)")' \
    "$work/json" > "$work/lib_bits"
awk '
    /^#+ / { cur = ""; if (match($0, /`zelm\.[a-z0-9_]+`/)) cur = substr($0, RSTART + 1, RLENGTH - 2); next }
    cur != "" && /^\| *[0-9]+ *\| *`[a-z_]+`/ {
        line = $0
        sub(/^\| */, "", line)
        n = line; sub(/ *\|.*/, "", n)
        match(line, /`[a-z_]+`/)
        print cur, n, substr(line, RSTART + 1, RLENGTH - 2)
    }' "$doc" > "$work/doc_bits"
diff -u "$work/lib_bits" "$work/doc_bits" > "$work/diff" || fail "the bits and values documented differ from the library's (- library, + document):
$(cat "$work/diff")"

[ "$failed" = 0 ] && echo "trace-counters.md: $(wc -l < "$work/lib_names") counters and $(wc -l < "$work/lib_bits") bits and values, as the library describes them"
exit "$failed"
