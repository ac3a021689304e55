#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# Worker JVMs end with the tool, however the tool ends, and a tick that does
# not return stops the replay with a message naming the tick and its nodes.
# The replaying JVM hangs on request (ZELM_WORKBENCH_SELFTEST_HANG_TICK) as a
# library stuck in a tick would. Each run keeps its work directory under
# $work, so its workers are those whose command line names that directory.
. "$(dirname "$0")/lib.sh"

cat > "$work/steady.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=40 load=10
SCN

# workers DIR: how many processes name DIR on their command line (the
# bracket keeps grep's own command line from matching).
workers() {
    grep -ls -- "[/]${1#/}" /proc/[0-9]*/cmdline 2>/dev/null | wc -l
}

# wait_for COUNT DIR: until COUNT workers (0 or more) name DIR, at most 15 s.
wait_for() {
    i=0
    while [ $i -lt 150 ]; do
        n=$(workers "$2")
        if [ "$1" = 0 ] && [ "$n" = 0 ]; then return 0; fi
        if [ "$1" != 0 ] && [ "$n" -ge "$1" ]; then return 0; fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# The deadline: tick 3 never returns; the tool stops it after 1 s and fails.
wd=$work/wd-deadline
mkdir -p "$wd"
ZELM_WORK_DIR=$wd ZELM_WORKBENCH_SELFTEST_HANG_TICK=3 sh "$zelm" replay "$work/steady.scn" --out "$work/out" \
    --tick-timeout 1 > "$work/out.txt" 2> "$work/err.txt"
status=$?
[ "$status" = 1 ] && pass || fail "a tick past its deadline gave status $status"
grep -qF "tick 3 did not return within 1 s; the replaying JVM was killed" "$work/err.txt" && pass \
    || fail "no deadline message: $(cat "$work/err.txt")"
grep -qF "node set: /sys/class/kgsl/kgsl-3d0/gpuclk (10 bytes)" "$work/err.txt" && grep -qF "/proc/stat (" "$work/err.txt" \
    && pass || fail "the message does not name the tick's nodes"
[ "$(workers "$wd")" = 0 ] && pass || fail "the stuck worker is still running"
[ -z "$(ls -A "$wd")" ] && pass || fail "left in the work directory: $(ls -A "$wd")"
[ ! -e "$work/out/ticks.csv" ] && [ -s "$work/out/summary.txt" ] && pass || fail "the failed run left a CSV, or no summary"

# A bad deadline is a usage error.
sh "$zelm" replay "$work/steady.scn" --out "$work/out2" --tick-timeout 0 > /dev/null 2>&1
[ $? = 2 ] && pass || fail "--tick-timeout 0 accepted"

# end_tool SIGNAL COMMAND...: starts the tool on a hanging tick, waits for its
# worker, sends SIGNAL to the tool, and sees the worker and the work go.
end_tool() {
    sig=$1
    shift
    wd=$work/wd-$sig
    mkdir -p "$wd"
    ZELM_WORK_DIR=$wd ZELM_WORKBENCH_SELFTEST_HANG_TICK=2 sh "$zelm" "$@" --tick-timeout 600 > /dev/null 2>&1 &
    tool=$!
    if ! wait_for 1 "$wd"; then
        fail "$sig: no worker started"
        kill -KILL "$tool" 2>/dev/null
        return
    fi
    sleep 0.5
    kill -"$sig" "$tool"
    wait "$tool"
    status=$?
    wait_for 0 "$wd" && pass || fail "$sig: the worker outlived the tool ($(workers "$wd") left)"
    case $sig in
        TERM) [ "$status" = 143 ] && pass || fail "TERM: status $status"
              [ -z "$(ls -A "$wd")" ] && pass || fail "TERM: left in the work directory: $(ls -A "$wd")" ;;
    esac
}

end_tool KILL replay "$work/steady.scn" --out "$work/out-kill"
# A tool killed outright leaves its work directory; the next one to start
# removes it (its owner's lock is gone), and no live one's.
[ -n "$(ls -A "$work/wd-KILL")" ] && pass || fail "KILL: nothing left to tidy (the test shows nothing)"
ZELM_WORK_DIR=$work/wd-KILL ZELM_WORKBENCH_SELFTEST_HANG_TICK=30 sh "$zelm" replay "$work/steady.scn" --out "$work/out-live" \
    --tick-timeout 600 > /dev/null 2>&1 &
live=$!
wait_for 1 "$work/wd-KILL" || fail "KILL: no live worker"
ZELM_WORK_DIR=$work/wd-KILL sh "$zelm" validate "$work/steady.scn" > /dev/null 2>&1
[ "$(ls -A "$work/wd-KILL" | wc -l)" = 1 ] && [ "$(workers "$work/wd-KILL")" = 1 ] && pass \
    || fail "KILL: the orphan was not removed, or a live run's was: $(ls -A "$work/wd-KILL")"
kill -TERM "$live"
wait "$live"
[ -z "$(ls -A "$work/wd-KILL")" ] && pass || fail "KILL: left after the live run: $(ls -A "$work/wd-KILL")"
end_tool TERM replay "$work/steady.scn" --out "$work/out-term"
# A sweep has a worker per setting; each goes with the tool.
end_tool TERM sweep "$work/steady.scn" --trigger-limit 1-4 --gpu-heavy-limit 5 --jobs 4

finish
