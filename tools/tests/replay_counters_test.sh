#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# A replay of the bundled heavy game: the library's counters, as it wrote
# them into the replay's trace marker (a copy the worker keeps for this
# test), hold what the detector used: the reports, the streaks, the window
# and its evaluations, and the constants, from which the decision of every
# tick is worked out again below with nothing else; and ticks.csv shows each
# tick's counters as they were published. The rules and msm8998's row are
# written here on purpose, apart from the library: a check below compares
# them with the library's own description, so that neither drifts unseen.
. "$(dirname "$0")/lib.sh"

# The decision's rules and the heavy game's platform (msm8998), as this check knows them.
full_load=100 sum_above=270 hit_at=360 window_slots=5 saturated_at=98 idle_at=49
row_msm8998="gpu_clock_floor=414 cpu_heavy_freq=1400000 cpu_heavy_cores=4 window_floor=1100001 heavy_task_floor=3"
defaults="trigger_limit=3 gpu_heavy_limit=5"

describe "$lib" >"$work/describe.json" && pass || fail "no description in $lib"
got=$(jq -r '[.decision.full_load, .decision.cpu_heavy_sum_above, .decision.window_hit_at, .decision.window_slots,
              ((.platforms[] | select(.key == "board" and .name == "msm8998") | .kind) as $k
               | .kinds[] | select(.name == $k) | .gpu_saturated_at, .gpu_idle_at)] | map(tostring) | join(" ")' \
          "$work/describe.json")
[ "$got" = "$full_load $sum_above $hit_at $window_slots $saturated_at $idle_at" ] && pass \
    || fail "the rules here ($full_load $sum_above $hit_at $window_slots $saturated_at $idle_at) differ from the library's ($got)"
got=$(jq -r '(.platforms[] | select(.key == "board" and .name == "msm8998")) as $r
             | "gpu_clock_floor=\($r.gpu_clock_floor) cpu_heavy_freq=\($r.cpu_heavy.freq) cpu_heavy_cores=\($r.cpu_heavy.cores) window_floor=\($r.window_floor.khz) heavy_task_floor=\($r.heavy_task_floor.cpu)"' \
          "$work/describe.json")
[ "$got" = "$row_msm8998" ] && pass || fail "msm8998 here ($row_msm8998) differs from the library's row ($got)"
got=$(jq -r '"trigger_limit=\(.decision.defaults.trigger_limit) gpu_heavy_limit=\(.decision.defaults.gpu_heavy_limit)"' \
          "$work/describe.json")
[ "$got" = "$defaults" ] && pass || fail "the defaults here ($defaults) differ from the library's ($got)"

scn=$repo/scenarios/heavy-game.scn
marker=$work/marker
ZELM_WORKBENCH_SELFTEST_MARKER_COPY=$marker sh "$zelm" replay "$scn" --check --no-plot --out "$work/out" \
    >"$work/stdout" 2>"$work/stderr" && pass || fail "replay of heavy-game: $(cat "$work/stderr")"
[ ! -s "$work/out/replay.log" ] && pass || fail "the replay logged: $(head -3 "$work/out/replay.log")"

# The checker prints one line per fault and nothing else.
awk -F'|' -v csv="$work/out/ticks.csv" -v constants="$row_msm8998 $defaults" -v full_load=$full_load \
    -v sum_above=$sum_above -v hit_at=$hit_at -v window_slots=$window_slots -v saturated_at=$saturated_at \
    -v idle_at=$idle_at '
function bad(msg) { print "FAIL: " msg; faults++ }
function want(tick, name, value) {
    if (!((tick, name) in v)) { bad("tick " tick ": no " name); return }
    if (v[tick, name] != value) bad("tick " tick ": " name " " v[tick, name] ", want " value)
}
BEGIN {
    # The workbench CSV.
    FS = ","
    getline header < csv
    ncol = split(header, col, ",")
    for (i = 1; i <= ncol; i++) at[col[i]] = i
    while ((getline line < csv) > 0) {
        n = split(line, f, ",")
        rows++
        for (i = 1; i <= ncol; i++) c[f[1], col[i]] = f[i]
    }
    # The reports each tick sent, as the replaying JVM recorded them.
    split("LOAD_NORMAL=0 LOAD_HEAVY=1 GPU_HEAVY=3", rv, " ")
    for (i in rv) { split(rv[i], kv, "="); value[kv[1]] = kv[2] }
    for (t = 1; t <= rows; t++) {
        n = split(c[t, "reports_sent"], f, " ")
        for (i = 1; i <= n; i++) sent[t, value[f[i]]] = 1
    }
    FS = "|"
    tick = 1
}
{
    if (NF != 4 || $1 != "C" || $4 !~ /^-?[0-9]+$/) { bad("not a counter line: " $0); next }
    if (pid == "") pid = $2
    if ($2 != pid) bad("pid " $2 " after " pid)
    if ((tick, $3) in v) dup[tick, $3]++
    v[tick, $3] = $4
    if ($3 == "zelm.tick_end") tick++
}
END {
    ticks = tick - 1
    if (ticks != 300 || rows != 300) bad("counter lines for " ticks " ticks, CSV rows " rows ", want 300")
    # The constants, at initialisation and again with the first tick only.
    split(constants, k, " ")
    for (i in k) {
        split(k[i], kv, "=")
        name = "zelm." kv[1]
        want(1, name, kv[2])
        if (!((1, name) in dup)) bad(name " not published at initialisation and with the first tick")
        K[kv[1]] = v[1, name]
        for (t = 2; t <= ticks; t++) if ((t, name) in v) bad("tick " t ": " name " again")
    }
    gpu = 0; cpu = 0; open = 0; reported = 0; slots = 0
    for (t = 1; t <= ticks; t++) {
        complete = c[t, "complete"] == 1
        want(t, "zelm.tick_end", 0)
        if (!complete) { bad("tick " t " did not complete"); continue }
        # The CSV shows every counter as published, in the column of its name.
        split("gpu_clock gpu_load cpu_freq cpu_freq_cpu core_load0 core_load1 core_load2 core_load3 " \
              "max_load sum_load active_cores heavy_task_cpu tick_end gpu_streak gpu_heavy cpu_streak " \
              "window_hits detecting eval_counter reported", m, " ")
        for (i in m) {
            if (!(("zelm." m[i]) in at)) { if (t == 1) bad("no CSV column zelm." m[i]); continue }
            want(t, "zelm." m[i], c[t, "zelm." m[i]])
        }
        # The decision, worked out again from the counters of the tick and the constants.
        load = v[t, "zelm.gpu_load"]; clock = v[t, "zelm.gpu_clock"]
        if (load >= saturated_at) { if (clock >= K["gpu_clock_floor"]) gpu++ } else if (load <= idle_at) gpu = 0
        gpu_heavy = gpu >= K["gpu_heavy_limit"]
        if (gpu_heavy) gpu = 0
        want(t, "zelm.gpu_streak", gpu)
        want(t, "zelm.gpu_heavy", gpu_heavy ? 1 : 0)
        if (gpu_heavy != ((t, 3) in sent)) bad("tick " t ": GPU_HEAVY sent " ((t, 3) in sent) ", counters say " gpu_heavy)
        freq = v[t, "zelm.cpu_freq"]; sum = v[t, "zelm.sum_load"]; active = v[t, "zelm.active_cores"]
        heavy_tick = v[t, "zelm.max_load"] == full_load && sum > sum_above && freq > K["cpu_heavy_freq"] &&
                     (active < 0 || active > K["cpu_heavy_cores"])
        cpu = heavy_tick ? cpu + 1 : 0
        slot[slots++ % window_slots] = freq < K["window_floor"] ? -1 : sum
        hits = 0
        for (i = 0; i < window_slots && i < slots; i++) hits += slot[i] >= hit_at
        want(t, "zelm.window_hits", hits)
        opens = !open && (hits > K["trigger_limit"] || cpu > K["trigger_limit"]) &&
                v[t, "zelm.heavy_task_cpu"] > K["heavy_task_floor"]
        if (opens) open = 1
        # Only an evaluation closes a window (and clears the streak).
        if (open && !opens && (t, "zelm.eval_count") in v && v[t, "zelm.detecting"] == 0) { open = 0; cpu = 0 }
        want(t, "zelm.cpu_streak", cpu)
        want(t, "zelm.detecting", open)
        # The reported state changes exactly where a report says so.
        r = v[t, "zelm.reported"]
        if (r != reported && !((t, r) in sent)) bad("tick " t ": reported " r " without its report")
        if (r == reported && ((t, 0) in sent || (t, 1) in sent)) bad("tick " t ": a report without a change")
        reported = r
        for (name in K) if (c[t, "zelm." name] != K[name]) bad("tick " t ": CSV zelm." name " " c[t, "zelm." name] ", want " K[name])
        ec = (t, "zelm.eval_count") in v ? v[t, "zelm.eval_count"] "/" v[t, "zelm.fluence_acc"] : "/"
        if (ec != c[t, "zelm.eval_count"] "/" c[t, "zelm.fluence_acc"]) bad("tick " t ": CSV evaluation " c[t, "zelm.eval_count"] "/" c[t, "zelm.fluence_acc"])
        if ((t, "zelm.eval_count") in v) evals = evals " " t ":" v[t, "zelm.eval_count"] "/" v[t, "zelm.fluence_acc"]
    }
    # What the scenario says of the game: the streak counts 1 to 4 on ticks
    # 11-14, the window opens on 14 and is evaluated every 50 ticks until the
    # accumulator falls below 25 on tick 264.
    for (t = 11; t <= 14; t++) want(t, "zelm.cpu_streak", t - 10)
    want(13, "zelm.detecting", 0); want(14, "zelm.detecting", 1); want(14, "zelm.reported", 1)
    want(263, "zelm.detecting", 1); want(264, "zelm.detecting", 0); want(264, "zelm.reported", 0)
    if (evals != " 64:49/49 114:49/73 164:45/81 214:0/40 264:0/20") bad("evaluations (tick:count/accumulator):" evals)
    exit faults > 0
}' "$marker" >"$work/faults" && pass || fail "the counters do not hold what the detector used:
$(head -20 "$work/faults")"

# The replaying JVM reads the prepared form the tool wrote while checking the
# input, or the text trace where the work directory has no room for it (none
# at all, or too little for the whole form, which is then removed): the
# outputs are the same each way. Each row: the room given, and whether the
# prepared form is kept beside the generated trace.
sh "$zelm" replay "$scn" --check --no-plot --out "$work/out-ref" >/dev/null 2>&1 || fail "reference replay"
while read -r room kept; do
    wd=$work/wd-$room
    mkdir -p "$wd"
    if [ "$room" = default ]; then
        ZELM_WORK_DIR=$wd ZELM_KEEP_WORK=1 sh "$zelm" replay "$scn" --check --no-plot --out "$work/out-$room" \
            >"$work/stdout-$room" 2>&1
    else
        ZELM_WORKBENCH_SELFTEST_PREPARED_ROOM=$room ZELM_WORK_DIR=$wd ZELM_KEEP_WORK=1 \
            sh "$zelm" replay "$scn" --check --no-plot --out "$work/out-$room" >"$work/stdout-$room" 2>&1
    fi
    [ $? = 0 ] && pass || fail "replay with room $room: $(cat "$work/stdout-$room")"
    for f in ticks.csv summary.txt trace.json; do
        cmp -s "$work/out-ref/$f" "$work/out-$room/$f" && pass || fail "room $room: $f differs"
    done
    found=no
    for d in "$wd"/zelm-work-*; do [ -f "$d/prepared" ] && found=yes; done
    [ "$found" = "$kept" ] && pass || fail "room $room: prepared form kept: $found, want $kept"
    ls "$wd"/zelm-work-*/generated.trace >/dev/null 2>&1 && pass || fail "room $room: no generated trace kept"
done <<'ROWS'
default yes
0 no
20000 no
ROWS

finish
