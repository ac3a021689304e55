#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# A replay of the bundled heavy game: the library's counters, as it wrote
# them into the replay's trace marker (a copy the worker keeps for this
# test), hold what the detector used: the reports, the streaks, the window
# and its evaluations, and the constants, from which the decision of every
# tick is worked out again below with nothing else; and ticks.csv shows each
# tick's counters as they were published.
. "$(dirname "$0")/lib.sh"

scn=$repo/scenarios/heavy-game.scn
marker=$work/marker
ZELM_WORKBENCH_SELFTEST_MARKER_COPY=$marker sh "$zelm" replay "$scn" --check --no-plot --out "$work/out" \
    >"$work/stdout" 2>"$work/stderr" && pass || fail "replay of heavy-game: $(cat "$work/stderr")"
[ ! -s "$work/out/replay.log" ] && pass || fail "the replay logged: $(head -3 "$work/out/replay.log")"

# The checker prints one line per fault and nothing else.
awk -F'|' -v csv="$work/out/ticks.csv" '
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
        n = split(c[t, "reports"], f, " ")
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
    split("gpu_clock_floor=414 cpu_heavy_freq=1400000 cpu_heavy_cores=4 window_floor=1100001 " \
          "heavy_task_floor=3 trigger_limit=3 gpu_heavy_limit=5", k, " ")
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
        # The CSV shows every counter as published.
        split("gpu_clock=gpu_clock_mhz gpu_load=gpu_load cpu_freq=cpu_freq_khz cpu_freq_cpu=freq_cpu " \
              "core_load0=slot0_load core_load1=slot1_load core_load2=slot2_load core_load3=slot3_load " \
              "max_load=max_load sum_load=sum_load active_cores=active_cores heavy_task_cpu=heavy_cpu " \
              "tick_end=tick_end gpu_streak=gpu_streak gpu_heavy=gpu_heavy cpu_streak=cpu_streak " \
              "window_hits=window_hits detecting=detecting eval_counter=eval_counter reported=reported", m, " ")
        for (i in m) { split(m[i], kv, "="); want(t, "zelm." kv[1], c[t, kv[2]]) }
        # The decision, worked out again from the counters of the tick and the constants.
        load = v[t, "zelm.gpu_load"]; clock = v[t, "zelm.gpu_clock"]
        if (load >= 98) { if (clock >= K["gpu_clock_floor"]) gpu++ } else if (load <= 49) gpu = 0
        gpu_heavy = gpu >= K["gpu_heavy_limit"]
        if (gpu_heavy) gpu = 0
        want(t, "zelm.gpu_streak", gpu)
        want(t, "zelm.gpu_heavy", gpu_heavy ? 1 : 0)
        if (gpu_heavy != ((t, 3) in sent)) bad("tick " t ": GPU_HEAVY sent " ((t, 3) in sent) ", counters say " gpu_heavy)
        freq = v[t, "zelm.cpu_freq"]; sum = v[t, "zelm.sum_load"]; active = v[t, "zelm.active_cores"]
        heavy_tick = v[t, "zelm.max_load"] == 100 && sum > 270 && freq > K["cpu_heavy_freq"] &&
                     (active < 0 || active > K["cpu_heavy_cores"])
        cpu = heavy_tick ? cpu + 1 : 0
        slot[slots++ % 5] = freq < K["window_floor"] ? -1 : sum
        hits = 0
        for (i = 0; i < 5 && i < slots; i++) hits += slot[i] >= 360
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
        for (name in K) if (c[t, name] != K[name]) bad("tick " t ": CSV " name " " c[t, name] ", want " K[name])
        ec = (t, "zelm.eval_count") in v ? v[t, "zelm.eval_count"] "/" v[t, "zelm.fluence_acc"] : "/"
        if (ec != c[t, "eval_count"] "/" c[t, "fluence_acc"]) bad("tick " t ": CSV evaluation " c[t, "eval_count"] "/" c[t, "fluence_acc"])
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
