#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# A JNI warning in the replaying JVM's output fails the run (here one that the
# replaying JVM prints on request, in the JVM's own words), and a failed run
# leaves no CSV or plot behind.
. "$(dirname "$0")/lib.sh"

scn=$repo/scenarios/e2e/kgsl-gpu-streak.scn
sh "$zelm" replay "$scn" --out "$work/ok" > /dev/null 2>&1 && [ -s "$work/ok/ticks.csv" ] && pass \
    || fail "a clean replay failed"

ZELM_WORKBENCH_SELFTEST_JNI_WARNING=1 sh "$zelm" replay "$scn" --out "$work/ok" > "$work/out" 2> "$work/err"
status=$?
[ "$status" = 1 ] && pass || fail "a JNI warning gave status $status"
grep -q 'JNI warning' "$work/err" && grep -q 'WARNING in native method' "$work/err" && pass \
    || fail "the failure does not name the warning: $(cat "$work/err")"
[ ! -e "$work/ok/ticks.csv" ] && [ ! -e "$work/ok/timeline.png" ] && pass || fail "the failed run left its CSV or plot"
grep -q 'WARNING in native method' "$work/ok/replay.log" && pass || fail "the log of the failed run was not kept"

ZELM_WORKBENCH_SELFTEST_JNI_WARNING=1 sh "$zelm" check "$scn" > /dev/null 2> "$work/err"
[ $? = 1 ] && grep -q '^FAIL' "$work/err" && pass || fail "check mode passed a run with a JNI warning"

finish
