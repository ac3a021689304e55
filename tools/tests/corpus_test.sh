#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The bundled labelled corpus (scenarios/corpus) swept over a grid: every
# setting scored against the labels. The expected table is worked out from
# each scenario's comments: with trigger_limit T and gpu_heavy_limit G,
#   video-msm8976 (3-tick bursts) opens a false 50 s window for T <= 2,
#   launch-sdm660 (4-tick bursts) one for T <= 3,
#   game-zorvex4100 (load window only, hits up to 5) misses for T >= 5,
#   browsing-zorvex3100 (4-tick GPU spikes) reports 5 false GPU_HEAVY for G = 4,
#   gpu-bench-zorvex3200 (6-tick saturated runs) misses for G >= 7;
# the heavy ones open their window T s after their label's second, and send
# their first GPU_HEAVY G - 1 s after it.
. "$(dirname "$0")/lib.sh"
corpus=$repo/scenarios/corpus

if sh "$zelm" sweep "$corpus" --trigger-limit 2-5 --gpu-heavy-limit 4,5,7 --jobs 6 --out "$work/sweep" \
        > "$work/sweep.out" 2> "$work/sweep.err"; then
    pass
else
    fail "corpus sweep failed: $(cat "$work/sweep.err")"
fi
cat > "$work/scores.expected" <<'CSV'
trigger_limit,gpu_heavy_limit,workloads,right,score,false_heavy_windows,false_heavy_s,false_gpu_heavy,misses,mean_delay_load_s,max_delay_load_s,mean_delay_gpu_s,max_delay_gpu_s,failed,mark
2,4,8,5,62.5,2,100,5,0,2,2,3,3,0,
2,5,8,6,75,2,100,0,0,2,2,4,4,0,
2,7,8,5,62.5,2,100,0,1,2,2,6,6,0,
3,4,8,6,75,1,50,5,0,3,3,3,3,0,
3,5,8,7,87.5,1,50,0,0,3,3,4,4,0,defaults
3,7,8,6,75,1,50,0,1,3,3,6,6,0,
4,4,8,7,87.5,0,0,5,0,4,4,3,3,0,
4,5,8,8,100,0,0,0,0,4,4,4,4,0,best
4,7,8,7,87.5,0,0,0,1,4,4,6,6,0,
5,4,8,6,75,0,0,5,1,5,5,3,3,0,
5,5,8,7,87.5,0,0,0,1,5,5,4,4,0,
5,7,8,6,75,0,0,0,2,5,5,6,6,0,
CSV
cmp -s "$work/scores.expected" "$work/sweep/scores.csv" && pass || fail "scores: $(diff "$work/scores.expected" "$work/sweep/scores.csv")"
grep -q '^best: trigger_limit 4, gpu_heavy_limit 5 (8 of 8 right' "$work/sweep.out" && pass || fail "best line: $(tail -n 3 "$work/sweep.out")"
grep -q 'library defaults (trigger_limit 3, gpu_heavy_limit 5): 87.5 %' "$work/sweep.out" && pass || fail "defaults line"
grep -q '^sweep of 8 workloads (700 ticks) x 12 settings: 96 replays' "$work/sweep.out" && pass || fail "head: $(head -n 1 "$work/sweep.out")"
# The terminal's table (its head, a row per setting, what the short names
# mean) fits in 100 columns; every column is in scores.csv.
sed -n '/^T  *G  *right  *score/,/^(T trigger_limit/p' "$work/sweep.out" > "$work/table.out"
[ "$(grep -c . "$work/table.out")" = 14 ] && [ -z "$(awk 'length($0) > 100' "$work/table.out")" ] && pass \
    || fail "the terminal's table: $(cat "$work/sweep.out")"
# One row per pair; the launcher's false window at the defaults.
[ "$(wc -l < "$work/sweep/pairs.csv")" = 97 ] && pass || fail "pairs.csv rows: $(wc -l < "$work/sweep/pairs.csv")"
grep -q 'launch-sdm660.scn,3,5,ok,0,1,0,1,50,0,0,,$' "$work/sweep/pairs.csv" && pass || fail "launch pair: $(grep 'launch-sdm660.scn,3,5' "$work/sweep/pairs.csv")"
grep -q '"best" : {' "$work/sweep/scores.json" && grep -q '"false_heavy_windows" : 2' "$work/sweep/scores.json" \
    && pass || fail "scores.json: $(head -n 20 "$work/sweep/scores.json")"
[ "$(od -An -c -N4 "$work/sweep/heatmap.png" | tr -d ' ')" = '211PNG' ] && pass || fail "heatmap.png is no PNG"

# A trace and a scenario of the same workload score the same: the trace's
# labels come from its header, and the replays read the prepared form.
mkdir -p "$work/mixed"
sh "$zelm" generate "$corpus/launch-sdm660.scn" --out "$work/mixed/launch.trace"
gzip -c "$work/mixed/launch.trace" > "$work/mixed/launch.trace.gz"
cp "$corpus/launch-sdm660.scn" "$work/mixed/"
sh "$zelm" sweep "$work/mixed" --trigger-limit 3,4 --gpu-heavy-limit 5 --out "$work/mixed-out" > "$work/mixed.out" 2>&1
printf '%s\n' "trigger_limit,gpu_heavy_limit,workloads,right,score,false_heavy_windows,false_heavy_s,false_gpu_heavy,misses,mean_delay_load_s,max_delay_load_s,mean_delay_gpu_s,max_delay_gpu_s,failed,mark" \
    "3,5,3,0,0,3,150,0,0,,,,,0,defaults" "4,5,3,3,100,0,0,0,0,,,,,0,best" > "$work/mixed.expected"
cmp -s "$work/mixed.expected" "$work/mixed-out/scores.csv" && pass || fail "mixed corpus: $(cat "$work/mixed-out/scores.csv") $(cat "$work/mixed.out")"

# Failed pairs (every tick 70 stalls: the six workloads of 70 ticks or more)
# are reported as failed; the others run and are scored; status 1.
ZELM_WORKBENCH_SELFTEST_HANG_TICK=70 sh "$zelm" sweep "$corpus" --trigger-limit 3 --gpu-heavy-limit 5 \
    --tick-timeout 0.5 --out "$work/failed" > "$work/failed.out" 2> "$work/failed.err"
[ $? = 1 ] && pass || fail "failed pairs gave another status"
grep -qx '3,5,8,2,25,0,0,0,0,,,,,6,defaults+best' "$work/failed/scores.csv" && pass || fail "failed row: $(cat "$work/failed/scores.csv")"
[ "$(grep -c ',failed,' "$work/failed/pairs.csv")" = 6 ] && grep -q 'idle-sdm845.scn,3,5,ok,1' "$work/failed/pairs.csv" \
    && pass || fail "pairs of a failed sweep: $(cat "$work/failed/pairs.csv")"
[ "$(grep -c '^zelm: FAILED .*tick 70 did not return' "$work/failed.err")" = 6 ] && pass || fail "failure messages: $(cat "$work/failed.err")"

# An input without labels cannot be scored: bad input, before any replay.
printf '%s\n' 'zelm-scenario 1' 'platform msm8998' 'phase a ticks=5' > "$work/unlabelled.scn"
sh "$zelm" sweep "$corpus/idle-sdm845.scn" "$work/unlabelled.scn" --trigger-limit 3 --gpu-heavy-limit 5 \
    > /dev/null 2> "$work/unlabelled.err"
[ $? = 2 ] && grep -q 'unlabelled.scn: has no label lines' "$work/unlabelled.err" && pass || fail "unlabelled: $(cat "$work/unlabelled.err")"

# Replays begin while later workloads are still being prepared; a bad one
# among them still stops the sweep with bad input and no outputs, and the
# first bad one by name is the one reported, whichever was read first (the
# larger files are prepared first).
mkdir -p "$work/late-bad"
cp "$corpus"/*.scn "$work/late-bad/"
printf '%s\n' 'zelm-scenario 1' 'platform msm8998' 'phase a ticks=5' > "$work/late-bad/a-unlabelled.scn"
{ printf '%s\n' 'zelm-scenario 1' 'platform msm8998'; i=0; while [ $i -lt 300 ]; do echo "phase p$i ticks=1"; i=$((i + 1)); done; } \
    > "$work/late-bad/z-unlabelled.scn"
sh "$zelm" sweep "$work/late-bad" --trigger-limit 1-6 --gpu-heavy-limit 3-7 --jobs 4 --out "$work/late-bad-out" \
    > "$work/late-bad.out" 2> "$work/late-bad.err"
[ $? = 2 ] && grep -q 'a-unlabelled.scn: has no label lines' "$work/late-bad.err" \
    && ! grep -q 'z-unlabelled' "$work/late-bad.err" && [ ! -e "$work/late-bad-out/scores.csv" ] \
    && [ ! -s "$work/late-bad.out" ] && pass || fail "a bad workload among replays: $(cat "$work/late-bad.err")"

# The prepared form replays as the text trace does: the end-to-end scenarios
# (actions, init manual, absent nodes, a host link, a reset inside a window),
# labelled, swept as a corpus, report what each one's own sweep reports.
mkdir -p "$work/e2e"
for scn in "$repo"/scenarios/e2e/*.scn; do
    sed '1a label not-heavy' "$scn" > "$work/e2e/$(basename "$scn")"
done
sh "$zelm" sweep "$work/e2e" --trigger-limit 3 --gpu-heavy-limit 5 --out "$work/e2e-out" > "$work/e2e.out" 2>&1
[ -s "$work/e2e-out/pairs.csv" ] && pass || fail "e2e corpus: $(cat "$work/e2e.out")"
for scn in "$work"/e2e/*.scn; do
    sh "$zelm" sweep "$scn" --trigger-limit 3 --gpu-heavy-limit 5 --out "$work/one" > /dev/null 2>&1
    # sweep.csv: ...,LOAD_HEAVY,LOAD_NORMAL,GPU_HEAVY,...; pairs.csv: ...,status,right,LOAD_HEAVY,GPU_HEAVY,...
    text=$(sed -n 2p "$work/one/sweep.csv" | cut -d, -f3,5)
    prepared=$(grep "^$scn,3,5," "$work/e2e-out/pairs.csv" | cut -d, -f6,7)
    [ -n "$text" ] && [ "$text" = "$prepared" ] && pass || fail "$(basename "$scn"): text trace $text, prepared $prepared"
done

finish
