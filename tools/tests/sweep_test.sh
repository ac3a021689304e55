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
3,5,1,1,0,150,9,-,ok
200,5,0,0,0,0,-,-,ok
CSV
cmp -s "$work/cpu.expected" "$work/cpu/sweep.csv" && pass || fail "cpu sweep table: $(cat "$work/cpu/sweep.csv")"
grep -q '^ *trigger_limit  gpu_heavy_limit' "$work/cpu.out" && pass || fail "no table on standard output"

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
3,0,0,0,20,0,-,1,ok
3,3,0,0,4,0,-,7,ok
3,5,0,0,2,0,-,9,ok
CSV
cmp -s "$work/gpu.expected" "$work/gpu/sweep.csv" && pass || fail "gpu sweep table: $(cat "$work/gpu/sweep.csv")"

finish
