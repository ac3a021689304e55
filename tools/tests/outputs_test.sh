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

finish
