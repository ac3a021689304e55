#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The summary says why, from the library's counters: for each report that
# never came the nearest miss, and for long runs a readable summary (lists
# cut past a screenful, durations in h/min/s). Each case is a small scenario
# and a line its summary must hold.
. "$(dirname "$0")/lib.sh"

# case NAME LINE [OPTION...]: replays $work/NAME.scn (with the replay options given); its summary.txt
# (and the terminal's) must hold LINE.
case_() {
    name=$1
    line=$2
    shift 2
    if sh "$zelm" replay "$work/$name.scn" --no-plot "$@" --out "$work/$name" >"$work/$name.out" 2>"$work/$name.err"; then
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
case_ gpu-streak "      GPU_HEAVY needs a streak of 5 or more: a tick at 98 % or more at or above the floor 465 MHz adds 1, one at 49 % or less restarts it, any other leaves it; restarted 1 time:"
case_ gpu-streak "        tick 5: GPU load 40 %, at or below 49 % (the streak was 4)"

# On the chip family any tick below 96 % restarts the streak; two of three saturated ticks below the floor.
cat >"$work/chip-streak.scn" <<'SCN'
zelm-scenario 1
platform zorvex zorvex3200
phase a ticks=1 load=10 freq=1036800 gpu-clock=500 gpu-load=97
phase b ticks=2 gpu-clock=400
SCN
case_ chip-streak "  why no GPU_HEAVY: GPU streak reached 1 of gpu_heavy_limit 5 (tick 1); a tick below 96 % or below the floor restarts it; 2 of 3 saturated ticks were below the floor 455 MHz"
case_ chip-streak "        tick 2: GPU clock 400 MHz, below the floor 455 MHz (the streak was 1)"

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

# Two 2-tick bursts (the bundled scenario): each streak ends short, at the tick
# where the busiest core falls back to 10 %, and the window never holds more
# than the two hits of one burst.
cp "$repo/scenarios/e2e/two-bursts-msm8998.scn" "$work/two-bursts.scn"
for line in \
    "  why no LOAD_HEAVY: CPU streak reached 2 of trigger_limit 3 (tick 7), window hits 2 (tick 7); a window opens when either exceeds it" \
    "      the streak needs more than 3 ticks in a row, each with a core at 100 %, sum_load above 270 %, more than 4 active CPUs and cpu_freq above 1400000 kHz; 2 streaks ended short:" \
    "        tick 8: busiest core 10 %, not 100 %; sum_load 40 %, not above 270 % (after 2 in a row, ticks 6-7)" \
    "        tick 13: busiest core 10 %, not 100 %; sum_load 40 %, not above 270 % (after 2 in a row, ticks 11-12)" \
    "      the window needs more than 3 of its 5 slots to hold a hit (sum_load 360 % or more at cpu_freq 1100001 kHz or more): at most 2 held one (tick 7)"; do
    case_ two-bursts "$line"
done

# A streak broken by the frequency alone, the loads still high: only that condition is named.
cat >"$work/freq-drop.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=3 load=45,40,35,30,100,95,90,80 freq=2457600 gpu-clock=300 gpu-load=10 heavy=5
phase b ticks=1 freq=1036800
phase c ticks=1 freq=2457600
SCN
case_ freq-drop "        tick 4: cpu_freq 1036800 kHz, not above 1400000 kHz (after 2 in a row, ticks 2-3)"

# Where the settings leave a route closed, the summary says so: a trigger_limit
# of 5 or more (the window has 5 slots), and the chip rules whose CPU count
# the loaded slots (at most 4) can never exceed; with both, no window can open.
cat >"$work/chip-cpu.scn" <<'SCN'
zelm-scenario 1
platform zorvex zorvex3200
phase a ticks=4 load=45,40,35,30,100,95,90,80 freq=2002000 gpu-clock=300 gpu-load=10 heavy=5
phase b ticks=3 load=10
SCN
case_ cpu-streak "      only the CPU streak can open a window: the window has 5 slots, so its hits never exceed trigger_limit 5" \
    --trigger-limit 5
case_ chip-cpu "      only the window hits can open a window: active_cores counts the loaded slots, at most 4, never more than the rule's 4 CPUs, so the CPU streak stays 0"
case_ chip-cpu "      no window can open with these settings: the window has 5 slots, so its hits never exceed trigger_limit 5, and active_cores counts the loaded slots, at most 4, never more than the rule's 4 CPUs, so the CPU streak stays 0" \
    --trigger-limit 5

# A chip's board alias shares its GPU nodes but none of its rules: the last
# rule's 2 CPUs apply, the streak can count, and no route is said to be closed.
sed 's/^platform zorvex zorvex3200$/platform zorvex tarn3200/' "$work/chip-cpu.scn" >"$work/chip-alias.scn"
case_ chip-alias "      the streak needs more than 3 ticks in a row, each with a core at 100 %, sum_load above 270 %, more than 2 active CPUs and cpu_freq above 1500000 kHz; 1 streak ended short:"
grep -q "can open a window" "$work/chip-alias/summary.txt" && fail "chip-alias: a route said to be closed:
$(cat "$work/chip-alias/summary.txt")" || pass

# Why LOAD_NORMAL came when it did: the accumulator halved at each evaluation,
# plus the count, until it fell below 25 (the bundled heavy game); "fully
# loaded ticks" is said once, below the first line that uses it. A window
# whose first evaluation counts too few closes there.
cp "$repo/scenarios/heavy-game.scn" "$work/heavy-game.scn"
for line in \
    "    tick    264  LOAD_NORMAL evaluation: 0 fully loaded ticks, accumulator 20 < 25" \
    "      (fully loaded ticks: ticks whose busiest core was at 100 %, counted over the 50 ticks before each evaluation)" \
    "      LOAD_NORMAL on tick 264: the first evaluation holds with more than 9 fully loaded ticks, each later one while the accumulator (halved, plus the count) stays at 25 or more: 49 > 9, 24 + 49 = 73, 36 + 45 = 81, 40 + 0 = 40, 20 + 0 = 20 < 25"; do
    case_ heavy-game "$line"
done
[ "$(grep -c 'fully loaded ticks:' "$work/heavy-game/summary.txt")" = 1 ] && pass \
    || fail "heavy-game: 'fully loaded ticks' defined $(grep -c 'fully loaded ticks:' "$work/heavy-game/summary.txt") times"
cat >"$work/first-fails.scn" <<'SCN'
zelm-scenario 1
platform msm8998
phase heavy ticks=8 load=45,40,35,30,100,95,90,80 freq=2457600 gpu-clock=300 gpu-load=10 heavy=5
phase light ticks=50 load=10
SCN
case_ first-fails "      LOAD_NORMAL on tick 55: the first evaluation holds with more than 9 fully loaded ticks, each later one while the accumulator (halved, plus the count) stays at 25 or more: 2, not above 9"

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
