#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# What a replay leaves in its folder: the per-tick CSV with the readings behind
# each decision (rows below worked out from the scenario by hand), the summary,
# the plot and the log, with ordinary file permissions.
. "$(dirname "$0")/lib.sh"

umask 022
out=$work/node-vanishes
if sh "$zelm" replay "$repo/scenarios/e2e/node-vanishes.scn" --out "$out" > "$work/stdout" 2> "$work/stderr"; then
    pass
else
    fail "replay: $(cat "$work/stderr")"
fi

csv=$out/ticks.csv
[ "$(head -n 1 "$csv")" = "tick,t_ms,complete,slot0_load,slot1_load,slot2_load,slot3_load,max_load,sum_load,gpu_load,gpu_clock_mhz,cpu_freq_khz,freq_cpu,active_cores,heavy_cpu,heavy,reports" ] \
    && pass || fail "CSV header: $(head -n 1 "$csv")"
[ "$(grep -c . "$csv")" = 181 ] && pass || fail "CSV rows: $(grep -c . "$csv")"
# tick 1 measures since boot; 7 is heavy; 8-12 end at the missing GPU clock
# (the loads of 13 then span ticks 7-13); 30-34 end at the missing GPU load;
# 14 opens the window and 169 closes it.
for row in \
    "1,0,1,10,10,10,10,10,40,18,257,1056000,4,8,1,0," \
    "7,6000,1,100,95,90,80,100,365,82,710,2457600,4,8,5,0," \
    "8,7000,0,,,,,,,82,,2457600,4,,,0," \
    "13,12000,1,100,95,90,80,100,365,82,710,2457600,4,8,5,0," \
    "14,13000,1,100,95,90,80,100,365,82,710,2457600,4,8,5,1,LOAD_HEAVY" \
    "30,29000,0,,,,,,,,710,2457600,4,,,1," \
    "168,167000,1,35,20,12,8,35,75,30,342,1056000,4,8,2,1," \
    "169,168000,1,35,20,12,8,35,75,30,342,1056000,4,8,2,0,LOAD_NORMAL"; do
    grep -qxF "$row" "$csv" && pass || fail "CSV lacks $row (has: $(grep "^${row%%,*}," "$csv"))"
done

for line in "    tick     14  LOAD_HEAVY" "    tick    169  LOAD_NORMAL" \
            "  heavy: 155 of 180 ticks (155.0 s) in 1 window(s)" "    ticks 14-168"; do
    grep -qxF "$line" "$out/summary.txt" && grep -qxF "$line" "$work/stdout" && pass || fail "summary lacks '$line'"
done

# A 1400 x 900 PNG.
[ "$(od -An -tx1 -N 24 "$out/timeline.png" | tr -d ' \n')" = "89504e470d0a1a0a0000000d494844520000057800000384" ] \
    && pass || fail "timeline.png is not a 1400x900 PNG"
[ -e "$out/replay.log" ] && pass || fail "no replay.log"
for f in ticks.csv summary.txt timeline.png replay.log; do
    [ "$(stat -c %a "$out/$f")" = 644 ] && pass || fail "$f has mode $(stat -c %a "$out/$f")"
done
[ -z "$(find "$out" -name '.*')" ] && pass || fail "temporary files left: $(find "$out" -name '.*')"

# The trace's own comments explain ticks the library never completes: before init.
out2=$work/before-init
sh "$zelm" replay "$repo/scenarios/e2e/tick-before-init.scn" --out "$out2" --no-plot > "$work/before-init.out" 2>&1 \
    && pass || fail "replay of tick-before-init: $(cat "$work/before-init.out")"
grep -qx '20,19000,0,,,,,,,100,710,2457600,4,,,0,' "$out2/ticks.csv" && pass || fail "tick 20 before init"
grep -q '^21,20000,1,12,12,13,12,13,49,' "$out2/ticks.csv" && pass || fail "tick 21 measures since boot"
[ ! -e "$out2/timeline.png" ] && pass || fail "--no-plot drew a plot"

# The folder always shows one run: --no-plot removes the plot of an earlier run.
sh "$zelm" replay "$repo/scenarios/e2e/tick-before-init.scn" --out "$out" --no-plot > /dev/null 2>&1
[ ! -e "$out/timeline.png" ] && grep -q '^20,19000,0,' "$out/ticks.csv" && pass || fail "--no-plot left the old timeline.png"

# only_files DIR FILE...: DIR holds exactly these files (no temporaries, no lock).
only_files() {
    d=$1
    shift
    [ "$(ls -A "$d" | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ]
}

# One folder, two runs at once: the first takes it, the second is refused at
# once, and the folder ends with the first run's set (here a failed run's:
# its summary and log, tick 5 stalling past its deadline).
wd=$work/work-dir
mkdir -p "$wd"
export ZELM_WORK_DIR="$wd"
shared=$work/shared
ZELM_WORKBENCH_SELFTEST_HANG_TICK=5 sh "$zelm" replay "$repo/scenarios/heavy-game.scn" --out "$shared" --tick-timeout 3 \
    > "$work/a.out" 2> "$work/a.err" &
first=$!
i=0
while [ ! -e "$shared/.zelm-lock" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
sh "$zelm" replay "$repo/scenarios/heavy-game.scn" --out "$shared" > "$work/b.out" 2> "$work/b.err"
status=$?
[ "$status" = 2 ] && grep -qF "zelm: $shared: another zelm run (pid $first) is writing its outputs there" "$work/b.err" \
    && pass || fail "the second run into a held folder: status $status, $(cat "$work/b.err")"
wait "$first"
[ $? = 1 ] && only_files "$shared" replay.log summary.txt && grep -q 'tick 5 did not return' "$shared/summary.txt" && pass \
    || fail "the held folder after the first run: $(ls -A "$shared")"

# Two real runs at once, several times: each either runs or is refused, and
# the folder's summary and CSV always come from one run.
try=0
while [ $try -lt 4 ]; do
    try=$((try + 1))
    sh "$zelm" replay "$repo/scenarios/heavy-game.scn" --out "$shared" --trigger-limit 2 > /dev/null 2> "$work/r1.err" &
    r1=$!
    sh "$zelm" replay "$repo/scenarios/heavy-game.scn" --out "$shared" --trigger-limit 6 > /dev/null 2> "$work/r2.err"
    s2=$?
    wait "$r1"
    s1=$?
    case "$s1$s2" in
        00 | 02 | 20) pass ;;
        *) fail "race $try: statuses $s1 and $s2: $(cat "$work/r1.err" "$work/r2.err")" ;;
    esac
    limit=$(sed -n 's/.*trigger_limit \([0-9]*\).*/\1/p' "$shared/summary.txt")
    first_heavy=$(sed -n 's/^    tick *\([0-9]*\)  LOAD_HEAVY$/\1/p' "$shared/summary.txt")
    grep -q "^$first_heavy,.*,LOAD_HEAVY\$" "$shared/ticks.csv" && only_files "$shared" replay.log summary.txt ticks.csv timeline.png \
        && pass || fail "race $try: summary (trigger_limit $limit, LOAD_HEAVY on $first_heavy) and CSV from different runs"
done

# A sweep killed mid-way keeps the folder's previous set whole and leaves no work behind.
cat > "$work/steady.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=40 load=10
SCN
sh "$zelm" sweep "$work/steady.scn" --trigger-limit 1,2 --gpu-heavy-limit 5 --out "$work/sweep" > /dev/null 2>&1
cp "$work/sweep/sweep.csv" "$work/sweep.before"
ZELM_WORKBENCH_SELFTEST_HANG_TICK=3 sh "$zelm" sweep "$work/steady.scn" --trigger-limit 1-6 --gpu-heavy-limit 5 \
    --out "$work/sweep" --tick-timeout 600 > /dev/null 2>&1 &
sweep=$!
i=0
# Processes naming the work directory on their command line: the workers
# (the bracket keeps grep's own command line from matching).
workers() {
    grep -ls -- "[/]${wd#/}" /proc/[0-9]*/cmdline 2>/dev/null | wc -l
}
while [ "$(workers)" -lt 2 ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i + 1)); done
kill -TERM "$sweep"
wait "$sweep"
[ $? = 143 ] && pass || fail "the killed sweep did not end by its signal"
only_files "$work/sweep" sweep.csv && cmp -s "$work/sweep.before" "$work/sweep/sweep.csv" && pass \
    || fail "the killed sweep changed its folder: $(ls -A "$work/sweep")"
i=0
while [ "$(workers)" != 0 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ "$(workers)" = 0 ] && pass || fail "workers of the killed sweep still run"
[ -z "$(ls -A "$wd")" ] && pass || fail "left in the work directory: $(ls -A "$wd")"

finish
