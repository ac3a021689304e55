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
# The header: the tick, its time and whether it completed, one column per
# counter named as the library's description lists it, in its order, then
# the reports the tick sent.
counters=$(describe "$lib" | jq -r '[.counters[].name] | join(",")')
[ -n "$counters" ] && [ "$(head -n 1 "$csv")" = "tick,t_ms,complete,$counters,reports_sent" ] \
    && pass || fail "CSV header: $(head -n 1 "$csv") (the library's counters: $counters)"
# The rows below in this order of columns, every one of them in the CSV.
cols="tick t_ms complete zelm.tick_end zelm.core_load0 zelm.core_load1 zelm.core_load2 zelm.core_load3 zelm.max_load
      zelm.sum_load zelm.gpu_load zelm.gpu_clock zelm.cpu_freq zelm.cpu_freq_cpu zelm.active_cores zelm.heavy_task_cpu
      zelm.gpu_streak zelm.gpu_heavy zelm.cpu_streak zelm.window_hits zelm.detecting zelm.eval_counter zelm.eval_count
      zelm.fluence_acc zelm.reported reports_sent zelm.gpu_clock_floor zelm.cpu_heavy_freq zelm.cpu_heavy_cores
      zelm.window_floor zelm.heavy_task_floor zelm.trigger_limit zelm.gpu_heavy_limit"
# shellcheck disable=SC2086 # the names are words
columns "$csv" $cols > "$work/picked.csv" && pass || fail "CSV columns missing"
[ "$(grep -c . "$csv")" = 181 ] && pass || fail "CSV rows: $(grep -c . "$csv")"
# What the library published, worked out from the scenario by hand: tick 1
# measures since boot; 6-7 count the CPU streak 1, 2; 8-12 end at the missing
# GPU clock (tick_end 2) and publish nothing else, so their readings are empty
# (the loads of 13 then span ticks 7-13, the streak goes on at 3); 30-34 end
# at the missing GPU load (3); 14 opens the window (eval_counter restarts at
# 0); 169, the third evaluation, counts 0 fully loaded ticks, accumulator 17,
# and closes it. eval_counter starts at 60, so every complete tick before the
# window is a quiet evaluation (no eval_count: only an open window's is
# published). The constants of msm8998 end every row.
k=414,1400000,4,1100001,3,3,5
for row in \
    "1,0,1,0,10,10,10,10,10,40,18,257,1056000,4,8,1,0,0,0,0,0,61,,,0,,$k" \
    "7,6000,1,0,100,95,90,80,100,365,82,710,2457600,4,8,5,0,0,2,2,0,67,,,0,,$k" \
    "8,7000,0,2,,,,,,,,,,,,,,,,,,,,,,,$k" \
    "13,12000,1,0,100,95,90,80,100,365,82,710,2457600,4,8,5,0,0,3,3,0,68,,,0,,$k" \
    "14,13000,1,0,100,95,90,80,100,365,82,710,2457600,4,8,5,0,0,4,4,1,0,,,1,LOAD_HEAVY,$k" \
    "30,29000,0,3,,,,,,,,,,,,,,,,,,,,,,,$k" \
    "168,167000,1,0,35,20,12,8,35,75,30,342,1056000,4,8,2,0,0,0,0,1,49,,,1,,$k" \
    "169,168000,1,0,35,20,12,8,35,75,30,342,1056000,4,8,2,0,0,0,0,0,0,0,17,0,LOAD_NORMAL,$k"; do
    grep -qxF "$row" "$work/picked.csv" && pass || fail "CSV lacks $row (has: $(grep "^${row%%,*}," "$work/picked.csv"))"
done

# The summary says why: the ended ticks by step, the condition behind each report.
for line in \
    "      5 ended at the GPU clock (node missing, unreadable, empty, or -1): ticks 8-12" \
    "      5 ended at the GPU load (node missing or empty, or 333): ticks 30-34" \
    "    tick     14  LOAD_HEAVY  window opened: CPU streak 4 > trigger_limit 3, window hits 4 > trigger_limit 3; heavy task on CPU 5 > floor 3" \
    "    tick    169  LOAD_NORMAL evaluation: 0 fully loaded ticks, accumulator 17 < 25" \
    "  heavy: 155 of 180 ticks (2 min 35 s) in 1 window(s)" \
    "    ticks 14-168 (155 ticks, 2 min 35 s; 3 evaluation(s) (count/accumulator): 49/49 10/34 0/17)" \
    "  why no GPU_HEAVY: the GPU load never reached 98 % (highest 82 %, tick 6)"; do
    grep -qxF "$line" "$out/summary.txt" && grep -qxF "$line" "$work/stdout" && pass || fail "summary lacks '$line'"
done

# A 1400 x 1200 PNG, the same plot as SVG, and trace.json that a JSON reader takes.
[ "$(od -An -tx1 -N 24 "$out/timeline.png" | tr -d ' \n')" = "89504e470d0a1a0a0000000d4948445200000578000004b0" ] \
    && pass || fail "timeline.png is not a 1400x1200 PNG"
head -c 200 "$out/timeline.svg" | grep -q '<svg' && tail -c 20 "$out/timeline.svg" | grep -q '</svg>' \
    && pass || fail "timeline.svg is not an SVG document"
jq -e '.traceEvents | length > 0' "$out/trace.json" >/dev/null && pass || fail "trace.json does not parse"
# trace.json: the heavy window as a slice, each report an instant with its condition, the counters as
# counter tracks that step where they change (tick_end to 2 on tick 8, back to 0 on 13).
[ "$(jq -c '[.traceEvents[] | select(.ph == "X") | [.name, .ts, .dur, .args.first_tick, .args.last_tick]]' "$out/trace.json")" \
    = '[["heavy window",13000000,155000000,14,168]]' ] && pass || fail "trace.json heavy window: $(jq -c '[.traceEvents[] | select(.ph == "X")]' "$out/trace.json")"
[ "$(jq -c '[.traceEvents[] | select(.ph == "i") | [.name, .ts, .args.tick, (.args.why | startswith("window opened") or startswith("evaluation"))]]' "$out/trace.json")" \
    = '[["LOAD_HEAVY",13000000,14,true],["LOAD_NORMAL",168000000,169,true]]' ] && pass || fail "trace.json reports: $(jq -c '[.traceEvents[] | select(.ph == "i")]' "$out/trace.json")"
[ "$(jq -c '[.traceEvents[] | select(.ph == "C" and .name == "zelm.tick_end") | [.ts, .args.value]]' "$out/trace.json")" \
    = '[[0,0],[7000000,2],[12000000,0],[29000000,3],[34000000,0]]' ] && pass || fail "trace.json tick_end track: $(jq -c '[.traceEvents[] | select(.name == "zelm.tick_end")]' "$out/trace.json")"
# A track for every counter the library lists (each is published on this replay), and for no other.
[ "$(jq -c '[.traceEvents[] | select(.ph == "C") | .name] | unique' "$out/trace.json")" \
    = "$(describe "$lib" | jq -c '[.counters[].name] | unique')" ] && pass \
    || fail "trace.json counter tracks: $(jq -c '[.traceEvents[] | select(.ph == "C") | .name] | unique' "$out/trace.json")"
[ -e "$out/replay.log" ] && pass || fail "no replay.log"
for f in ticks.csv summary.txt timeline.png timeline.svg trace.json replay.log; do
    [ "$(stat -c %a "$out/$f")" = 644 ] && pass || fail "$f has mode $(stat -c %a "$out/$f")"
done
# Of hidden files only the record of the set in place (.zelm-set) stays.
[ "$(find "$out" -name '.*' | tr '\n' ' ')" = "$out/.zelm-set " ] && pass || fail "temporary files left: $(find "$out" -name '.*')"

# The trace's own comments explain ticks the library never completes: before init.
out2=$work/before-init
sh "$zelm" replay "$repo/scenarios/e2e/tick-before-init.scn" --out "$out2" --no-plot > "$work/before-init.out" 2>&1 \
    && pass || fail "replay of tick-before-init: $(cat "$work/before-init.out")"
# Before init the library publishes the constants of no platform with tick 1
# and each tick's end (1: no platform) alone; init publishes msm8998's.
# shellcheck disable=SC2086 # the names are words
columns "$out2/ticks.csv" $cols > "$work/picked2.csv" && pass || fail "CSV columns missing (before init)"
grep -qx '20,19000,0,1,,,,,,,,,,,,,,,,,,,,,,,600,1500000,2,1500001,0,3,5' "$work/picked2.csv" && pass \
    || fail "tick 20 before init: $(grep '^20,' "$work/picked2.csv")"
grep -q '^21,20000,1,0,12,12,13,12,13,49,.*,414,1400000,4,1100001,3,3,5$' "$work/picked2.csv" && pass \
    || fail "tick 21 measures since boot: $(grep '^21,' "$work/picked2.csv")"
[ ! -e "$out2/timeline.png" ] && [ ! -e "$out2/timeline.svg" ] && pass || fail "--no-plot drew a plot"

# --from/--to plot a range of ticks; a range outside the trace is bad usage, before anything is written.
sh "$zelm" replay "$repo/scenarios/e2e/tick-before-init.scn" --out "$work/range" --from 15 --to 30 > /dev/null 2>&1 \
    && [ -s "$work/range/timeline.png" ] && [ "$(grep -c . "$work/range/ticks.csv")" = 81 ] && pass || fail "--from 15 --to 30"
sh "$zelm" replay "$repo/scenarios/e2e/tick-before-init.scn" --out "$work/range2" --from 30 --to 15 > /dev/null 2> "$work/range2.err"
[ $? = 2 ] && grep -qF 'a tick range within 1-80, not 30-15' "$work/range2.err" && [ ! -e "$work/range2" ] && pass \
    || fail "--from 30 --to 15: $(cat "$work/range2.err")"

# The folder always shows one run: --no-plot removes the plot of an earlier run.
sh "$zelm" replay "$repo/scenarios/e2e/tick-before-init.scn" --out "$out" --no-plot > /dev/null 2>&1
[ ! -e "$out/timeline.png" ] && grep -q '^20,19000,0,' "$out/ticks.csv" && pass || fail "--no-plot left the old timeline.png"

# only_files DIR FILE...: DIR holds exactly these files and the record of
# them (no temporaries, no lock).
only_files() {
    d=$1
    shift
    [ "$(find "$d" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')" = "$(printf '%s\n' .zelm-set "$@" | sort | tr '\n' ' ')" ]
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
    limit=$(sed -n 's/^  platform .*trigger_limit \([0-9]*\).*/\1/p' "$shared/summary.txt")
    first_heavy=$(sed -n 's/^    tick *\([0-9]*\)  LOAD_HEAVY .*/\1/p' "$shared/summary.txt")
    grep -q "^$first_heavy,.*,LOAD_HEAVY$" "$shared/ticks.csv" && only_files "$shared" replay.log summary.txt ticks.csv timeline.png timeline.svg trace.json \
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
