#!/bin/sh
# Runs PatchedRowScenario over the test build of the library, telling it the
# index that the library's own description gives its extra board row.
# usage: run_patched.sh JAVA CLASSPATH LIBRARY EXPECTED_LOG
set -u
here=$(dirname "$0")
java=$1 classpath=$2 library=$3 expected=$4
row=$(sh "$here/../describe/section_bytes.sh" "$library" | tr -d '\000' |
      jq '.platforms[] | select(.name == "zelm9000" and .key == "board") | .index')
if [ -z "$row" ]; then
    echo "FAIL: the description of $library has no zelm9000 board row"
    exit 1
fi
ZELM_E2E_ENV="ZELM_TEST_ROW=$row" exec sh "$here/run_jvm.sh" "$java" "$classpath" "$library" \
    zelm.e2e.PatchedRowScenario "$expected" "e2e patched-row: passed"
