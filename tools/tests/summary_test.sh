#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The summary says why, from the library's counters: for each report that
# never came the nearest miss, and for long runs a readable summary (lists
# cut past a screenful, durations in h/min/s). Each case is a small scenario
# and a line its summary must hold.
. "$(dirname "$0")/lib.sh"

# case NAME LINE: replays $work/NAME.scn; its summary.txt (and the terminal's) must hold LINE.
case_() {
    name=$1
    line=$2
    if sh "$zelm" replay "$work/$name.scn" --no-plot --out "$work/$name" >"$work/$name.out" 2>"$work/$name.err"; then
        grep -qxF -- "$line" "$work/$name/summary.txt" && grep -qxF -- "$line" "$work/$name.out" && pass \
            || fail "$name: summary lacks '$line':
$(cat "$work/$name/summary.txt")"
    else
        fail "$name: replay failed: $(cat "$work/$name.err")"
    fi
}

# The bundled scenario: a GPU saturated for 60 ticks below sdm660's floor.
sh "$zelm" replay "$repo/scenarios/e2e/gpu-below-floor.scn" --check --no-plot --out "$work/below" >"$work/below.out" 2>&1 \
    && pass || fail "gpu-below-floor: $(cat "$work/below.out")"
grep -qxF "  why no GPU_HEAVY: GPU saturated (load 98 % or more) for 60 ticks but the clock 300 MHz was below the floor 465 MHz" \
    "$work/below/summary.txt" && pass || fail "gpu-below-floor does not say why: $(cat "$work/below/summary.txt")"

# Four saturated ticks at the floor, then a dip to 40 % that restarts the streak.
cat >"$work/gpu-streak.scn" <<'SCN'
zelm-scenario 1
platform sdm660
phase a ticks=4 load=10 freq=1036800 gpu-clock=465 gpu-load=98
phase b ticks=3 gpu-load=40
SCN
case_ gpu-streak "  why no GPU_HEAVY: GPU streak reached 4 of gpu_heavy_limit 5 (tick 4); a load of 49 % or less restarts it"

# On the chip family any tick below 96 % restarts the streak; two of three saturated ticks below the floor.
cat >"$work/chip-streak.scn" <<'SCN'
zelm-scenario 1
platform zorvex zorvex3200
phase a ticks=1 load=10 freq=1036800 gpu-clock=500 gpu-load=97
phase b ticks=2 gpu-clock=400
SCN
case_ chip-streak "  why no GPU_HEAVY: GPU streak reached 1 of gpu_heavy_limit 5 (tick 1); a tick below 96 % or below the floor restarts it; 2 of 3 saturated ticks were below the floor 455 MHz"

# Tick 1 measures since boot (its loads are low): three heavy ticks make a
# CPU streak of two, then light: 2 of trigger_limit 3.
cat >"$work/cpu-streak.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=3 load=45,40,35,30,100,95,90,80 freq=2457600 gpu-clock=300 gpu-load=10 heavy=5
phase b ticks=3 load=10 freq=1036800
SCN
case_ cpu-streak "  why no LOAD_HEAVY: CPU streak reached 2 of trigger_limit 3 (tick 3), window hits 2 (tick 3); a window opens when either exceeds it"
case_ cpu-streak "      the streak: of 2 ticks with a core at 100 %, none failed another condition"

# Heavy enough, but the heavy task runs on CPU 2, not above msm8998's floor 3.
cat >"$work/task-floor.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=8 load=45,40,35,30,100,95,90,80 freq=2457600 gpu-clock=300 gpu-load=10 heavy=2
SCN
case_ task-floor "  why no LOAD_HEAVY: the CPU streak or the window hits exceeded trigger_limit 3 on 4 ticks, but the heavy task's CPU (2) was not above the floor 3"

# A core at 100 % at too low a frequency: the streak never counts.
cat >"$work/low-freq.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=6 load=45,40,35,30,100,95,90,80 freq=1036800 gpu-clock=300 gpu-load=10 heavy=5
SCN
case_ low-freq "      the streak: of 5 ticks with a core at 100 %, 5 at cpu_freq 1400000 kHz or less"
case_ low-freq "      the window: 0 ticks summed 360 % or more at or above the window floor 1100001 kHz; 6 ticks ran below it"

# No GPU load node: every tick ends at it, and the summary says so.
cat >"$work/no-load.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=30 load=10 absent=gpu-load
SCN
case_ no-load "      30 ended at the GPU load (node missing or empty, or 333): ticks 1-30"
case_ no-load "  why no report: no tick completed, so the detector never decided anything"

# A long run: GPU_HEAVY every fifth tick for an hour and a bit; the list is cut, the durations in h/min/s.
cat >"$work/long.scn" <<'SCN'
zelm-scenario 1
platform zorvex zorvex3200
interval-ms 1000
phase a ticks=3725 load=10 freq=1036800 gpu-clock=546 gpu-load=99
SCN
case_ long "  reports: 745 (LOAD_HEAVY 0, LOAD_NORMAL 0, GPU_HEAVY 745)"
case_ long "    ... 715 more reports (every tick is in ticks.csv)"
case_ long "    tick   3725  GPU_HEAVY   GPU streak reached gpu_heavy_limit 5: load 99 % at 546 MHz (floor 455 MHz)"
[ "$(grep -c '^    tick ' "$work/long/summary.txt")" = 30 ] && pass || fail "long: $(grep -c '^    tick ' "$work/long/summary.txt") report lines, want 30"

# Alternating ended and complete ticks: the runs of ended ticks are cut past a screenful.
cat >"$work/flaky.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=1 load=10 freq=1036800 gpu-clock=300 gpu-load=10
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
phase a ticks=1
phase b ticks=1 absent=gpu-clock
SCN
case_ flaky "      13 ended at the GPU clock (node missing, unreadable, empty, or -1): ticks 2, 4, 6, 8, 10, 12, 14, 16, ... 2 more runs ..., 22, 24, 26"


finish
