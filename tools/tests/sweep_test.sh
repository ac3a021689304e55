#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The tuning sweep: one replay per setting, in parallel, and its table. The
# expected rows are worked out from the detector's rules in the scenarios'
# comments, not taken from a run.
. "$(dirname "$0")/lib.sh"

# heavy-window-msm8976: the CPU heavy streak runs 1-60 over ticks 6-65; with
# trigger_limit 3 the window opens on 9 and closes on 159 (150 heavy ticks);
# with 200 it never opens. No GPU_HEAVY: the GPU never reaches 98 %.
if sh "$zelm" sweep "$repo/scenarios/e2e/heavy-window-msm8976.scn" --trigger-limit 3,200 --gpu-heavy-limit 5 \
        --jobs 2 --out "$work/cpu" > "$work/cpu.out" 2> "$work/cpu.err"; then
    pass
else
    fail "sweep failed: $(cat "$work/cpu.err")"
fi
cat > "$work/cpu.expected" <<'CSV'
trigger_limit,gpu_heavy_limit,LOAD_HEAVY,LOAD_NORMAL,GPU_HEAVY,heavy_ticks,first_LOAD_HEAVY,first_GPU_HEAVY,status
3,5,1,1,0,150,9,,matches
200,5,0,0,0,0,,,differs
CSV
cmp -s "$work/cpu.expected" "$work/cpu/sweep.csv" && pass || fail "cpu sweep table: $(cat "$work/cpu/sweep.csv")"
grep -q '^ *trigger_limit  gpu_heavy_limit' "$work/cpu.out" && pass || fail "no table on standard output"
# The terminal's table shows '-' where the CSV leaves a value empty.
grep -q '^ *200  *5  *0  *0  *0  *0  *-  *-  *differs$' "$work/cpu.out" && pass || fail "table row: $(cat "$work/cpu.out")"

# kgsl-gpu-streak with gpu_heavy_limit 3: the streak (saturated ticks count,
# 50-97 % keeps it, 49 % restarts it) reaches 3 on ticks 7, 10, 13 and 17; with
# 5 on 9 and 19; with 0 every one of the 20 ticks reports.
if sh "$zelm" sweep "$repo/scenarios/e2e/kgsl-gpu-streak.scn" --trigger-limit 3 --gpu-heavy-limit 0,3,5 \
        --out "$work/gpu" > "$work/gpu.out" 2> "$work/gpu.err"; then
    pass
else
    fail "sweep failed: $(cat "$work/gpu.err")"
fi
cat > "$work/gpu.expected" <<'CSV'
trigger_limit,gpu_heavy_limit,LOAD_HEAVY,LOAD_NORMAL,GPU_HEAVY,heavy_ticks,first_LOAD_HEAVY,first_GPU_HEAVY,status
3,0,0,0,20,0,,1,differs
3,3,0,0,4,0,,7,differs
3,5,0,0,2,0,,9,matches
CSV
cmp -s "$work/gpu.expected" "$work/gpu/sweep.csv" && pass || fail "gpu sweep table: $(cat "$work/gpu/sweep.csv")"

# Repeated values run once; a scenario without expectations says ok.
cat > "$work/plain.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=10 load=10
SCN
if sh "$zelm" sweep "$work/plain.scn" --trigger-limit 3,3,2-3 --gpu-heavy-limit=5,5 --out "$work/plain" > "$work/plain.out" 2>&1; then
    pass
else
    fail "sweep with repeated values: $(cat "$work/plain.out")"
fi
printf '%s\n' "trigger_limit,gpu_heavy_limit,LOAD_HEAVY,LOAD_NORMAL,GPU_HEAVY,heavy_ticks,first_LOAD_HEAVY,first_GPU_HEAVY,status" \
    "3,5,0,0,0,0,,,ok" "2,5,0,0,0,0,,,ok" > "$work/plain.expected"
cmp -s "$work/plain.expected" "$work/plain/sweep.csv" && pass || fail "repeated values: $(cat "$work/plain/sweep.csv")"
grep -q '2 settings' "$work/plain.out" && pass || fail "repeated values counted: $(head -n 1 "$work/plain.out")"

# A failed setting (here every tick 2 stalls past its deadline) shows as
# failed, with no counts that could be taken for its own, and status 1.
ZELM_WORKBENCH_SELFTEST_HANG_TICK=2 sh "$zelm" sweep "$work/plain.scn" --trigger-limit 3 --gpu-heavy-limit 5 \
    --tick-timeout 0.5 --out "$work/failed" > "$work/failed.out" 2> "$work/failed.err"
[ $? = 1 ] && pass || fail "a failed sweep gave another status"
grep -qx '3,5,,,,,,,failed' "$work/failed/sweep.csv" && pass || fail "failed row: $(cat "$work/failed/sweep.csv")"
grep -q 'tick 2 did not return' "$work/failed.err" && pass || fail "no failure message: $(cat "$work/failed.err")"

# --jobs 0 is a usage error.
sh "$zelm" sweep "$work/plain.scn" --trigger-limit 3 --gpu-heavy-limit 5 --jobs 0 > /dev/null 2> "$work/jobs.err"
[ $? = 2 ] && grep -q -- '--jobs must be at least 1' "$work/jobs.err" && pass || fail "--jobs 0: $(cat "$work/jobs.err")"

finish
