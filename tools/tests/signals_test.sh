#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# What the tool says when a signal ends it, and what it shows on a terminal:
# Ctrl-C or SIGTERM during a replay says that the folder is unchanged (and
# it is); the replays a signal killed are not counted as failed; a long
# scenario's generation shows how far it has come. The replaying JVM hangs on
# request (ZELM_WORKBENCH_SELFTEST_HANG_TICK); a terminal is given by script(1).
. "$(dirname "$0")/lib.sh"

ZELM_WORK_DIR=$work/work-dir
export ZELM_WORK_DIR
mkdir -p "$ZELM_WORK_DIR"
cat > "$work/steady.scn" <<'SCN'
zelm-scenario 1
platform msm8998
label not-heavy
phase a ticks=40 load=10
SCN

# workers: how many processes name the work directory on their command line
# (the bracket keeps grep's own command line from matching).
workers() {
    grep -ls -- "[/]${ZELM_WORK_DIR#/}" /proc/[0-9]*/cmdline 2>/dev/null | wc -l
}

# wait_worker: until a worker runs, at most 15 s.
wait_worker() {
    i=0
    while [ "$(workers)" -lt 1 ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i + 1)); done
}

# A replay into a folder holding an earlier set, ended by SIGINT (Ctrl-C;
# a background job ignores it unless told) or SIGTERM on a hanging tick.
d=$work/out
sh "$zelm" replay "$work/steady.scn" --out "$d" > /dev/null 2>&1 || fail "the first replay"
cp "$d/ticks.csv" "$work/ticks.before"
for case in INT:130 TERM:143; do
    sig=${case%:*}
    ZELM_WORKBENCH_SELFTEST_HANG_TICK=2 env --default-signal=INT sh "$zelm" replay "$work/steady.scn" --out "$d" \
        --trigger-limit 6 --tick-timeout 600 > "$work/$sig.out" 2> "$work/$sig.err" &
    tool=$!
    wait_worker
    sleep 0.5
    kill -"$sig" "$tool"
    wait "$tool"
    status=$?
    [ "$status" = "${case#*:}" ] && [ "$(cat "$work/$sig.err")" = "zelm: interrupted; the outputs in $d are unchanged" ] \
        && [ ! -s "$work/$sig.out" ] && pass || fail "$sig: status $status, $(cat "$work/$sig.out" "$work/$sig.err")"
    cmp -s "$work/ticks.before" "$d/ticks.csv" && [ -e "$d/timeline.png" ] && [ ! -e "$d/.zelm-lock" ] && pass \
        || fail "$sig changed the folder: $(ls -A "$d")"
done

# A corpus sweep on a terminal, ended while its replays hang: each killed
# replay is not a failed one, on the progress line or anywhere else.
script -qec "ZELM_WORKBENCH_SELFTEST_HANG_TICK=3 sh '$zelm' sweep '$work/steady.scn' '$work/steady.scn' --trigger-limit 1-4 \
    --gpu-heavy-limit 5 --jobs 8 --tick-timeout 600 --out '$work/corpus'" /dev/null > "$work/tty.out" 2>&1 &
session=$!
i=0
while [ ! -s "$work/corpus/.zelm-lock" ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i + 1)); done
wait_worker
sleep 1
kill -TERM "$(cat "$work/corpus/.zelm-lock")"
wait "$session"
status=$?
tr '\r' '\n' < "$work/tty.out" > "$work/tty.lines"
[ "$status" = 143 ] && grep -qF "zelm: interrupted; the outputs in $work/corpus are unchanged" "$work/tty.lines" \
    && ! grep -qi 'fail' "$work/tty.lines" && pass || fail "the interrupted sweep: status $status, $(cat "$work/tty.lines")"
i=0
while [ "$(workers)" != 0 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done

# Generation on a terminal shows its progress, and then clears the line; off
# a terminal it says nothing.
cat > "$work/long.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=9000 load=10
SCN
script -qec "sh '$zelm' generate '$work/long.scn' --out '$work/long.trace'" /dev/null > "$work/gen.tty" 2>&1 \
    && grep -qF 'generating: 8000/9000 ticks (88%)' "$work/gen.tty" && pass || fail "generate on a terminal: $(cat "$work/gen.tty")"
script -qec "sh '$zelm' replay '$work/long.scn' --no-plot --out '$work/long'" /dev/null > "$work/replay.tty" 2>&1 \
    && grep -qF 'generating: 2000/9000 ticks (22%)' "$work/replay.tty" && pass || fail "replay on a terminal: $(cat "$work/replay.tty")"
sh "$zelm" generate "$work/long.scn" --out "$work/long2.trace" > "$work/gen.out" 2>&1 && [ ! -s "$work/gen.out" ] && pass \
    || fail "generate off a terminal: $(cat "$work/gen.out")"

[ -z "$(ls -A "$ZELM_WORK_DIR")" ] && pass || fail "left in the work directory: $(ls -A "$ZELM_WORK_DIR")"

finish
