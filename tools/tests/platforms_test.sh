#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The scenario generator agrees with the library on every platform and chip
# row: a scenario that gives each CPU its own load and frequency is replayed,
# and the library's counters (ticks.csv) must show exactly the values the
# scenario asked for, read from the nodes each platform reads. The table below
# is the platform's side, written down by hand: the CPUs whose /proc/stat
# lines fill the four slots, the CPU whose frequency is read, the online CPUs
# counted (kgsl) and the GPU clock floor. It is kept apart from the library on
# purpose; a check at the end compares its platforms, first slot CPUs and
# floors with the library's own description.
. "$(dirname "$0")/lib.sh"

# platform line | first slot CPU | frequency CPU | active cores | GPU clock floor
cat > "$work/table" <<'TABLE'
msm8974            0 0 4 389
apq8084            0 0 4 500
msm8996            0 2 4 400
msm8976            4 7 8 480
msm8952            4 7 8 480
msm8998            4 4 8 414
sdm660             4 4 8 465
sdm845             4 4 8 520
zorvex_zorvex1100  4 4 4 480
zorvex_tarn1100    4 4 4 480
zorvex_zorvex1200  4 4 4 500
zorvex_tarn1200    4 4 4 500
zorvex_zorvex1210  4 4 4 500
zorvex_tarn1210    4 4 4 500
zorvex_zorvex2100  4 4 4 420
zorvex_tarn2100    4 4 4 420
zorvex_zorvex3100  4 4 4 419
zorvex_tarn3100    4 4 4 419
zorvex_zorvex3200  4 4 4 455
zorvex_tarn3200    4 4 4 455
zorvex_zorvex4100  4 4 4 455
TABLE
while read -r platform first freq_cpu active floor; do
    [ -n "$platform" ] || continue
    platform=$(echo "$platform" | tr _ ' ')
    name=$(echo "$platform" | tr ' ' -)
    case $platform in
        msm8974 | apq8084 | msm8996) cpus=4 ;;
        *) cpus=8 ;;
    esac
    if [ "$cpus" = 4 ]; then
        load=10,20,30,40
        freqs=1000000,1100000,1200000,1300000
    else
        load=10,20,30,40,50,60,70,80
        freqs=1000000,1100000,1200000,1300000,1400000,1500000,1600000,1700000
    fi
    cat >"$work/$name.scn" <<SCN
zelm-scenario 1
platform $platform
phase a ticks=4 load=$load freq=$freqs gpu-clock=512 gpu-load=57 heavy=6
SCN
    if ! sh "$zelm" replay "$work/$name.scn" --no-plot --out "$work/$name" >"$work/$name.out" 2>&1; then
        fail "$platform: replay failed: $(cat "$work/$name.out")"
        continue
    fi
    # Tick 1 measures since boot; from tick 2 on each slot's load is its CPU's.
    awk -F, -v first="$first" -v freq_cpu="$freq_cpu" -v active="$active" -v floor="$floor" -v p="$platform" '
    function bad(msg) { print "FAIL: " p ": tick " $1 ": " msg; faults++ }
    NR == 1 { for (i = 1; i <= NF; i++) at[$i] = i; next }
    function col(name) { return $(at[name]) }
    {
        if (col("zelm.tick_end") != 0) bad("tick_end " col("zelm.tick_end"))
        if (col("zelm.gpu_clock") != 512) bad("gpu_clock " col("zelm.gpu_clock"))
        if (col("zelm.gpu_load") != 57) bad("gpu_load " col("zelm.gpu_load"))
        if (col("zelm.cpu_freq_cpu") != freq_cpu) bad("frequency of CPU " col("zelm.cpu_freq_cpu") ", want " freq_cpu)
        if (col("zelm.cpu_freq") != 1000000 + 100000 * freq_cpu) bad("cpu_freq " col("zelm.cpu_freq"))
        if (col("zelm.gpu_clock_floor") != floor) bad("gpu_clock_floor " col("zelm.gpu_clock_floor") ", want " floor)
        # The heavy-task node is read where the floor is above 0; elsewhere the CPU stays 4.
        want_task = col("zelm.heavy_task_floor") > 0 ? 6 : 4
        if (col("zelm.heavy_task_cpu") != want_task) bad("heavy_task_cpu " col("zelm.heavy_task_cpu") ", want " want_task)
        if ($1 == 1) next
        sum = 0
        for (s = 0; s < 4; s++) {
            want = 10 * (first + s + 1)
            sum += want
            if (col("zelm.core_load" s) != want) bad("slot " s " load " col("zelm.core_load" s) ", want " want)
        }
        if (col("zelm.max_load") != want || col("zelm.sum_load") != sum) bad("max/sum " col("zelm.max_load") "/" col("zelm.sum_load"))
        if (col("zelm.active_cores") != active) bad("active_cores " col("zelm.active_cores") ", want " active)
        rows++
    }
    END {
        if (rows != 3) print "FAIL: " p ": " rows " rows checked, want 3"
        exit faults > 0 || rows != 3
    }' "$work/$name/ticks.csv" && pass || fail "$platform (see above)"
done < "$work/table"

# The table against the library's description: the same platforms (every
# board with GPU nodes of its own, every chip name and alias on the board that
# takes one), the same first slot CPU (the kind's) and the same floor.
awk '{ print $1, $2, $5 }' "$work/table" | sort > "$work/table.mine"
describe "$lib" | jq -r '
    . as $d
    | def first_slot($board): ($d.kinds[] | select(.name == $board.kind) | .slot_cpus[0]);
      ($d.platforms[] | select(.key == "board")) as $b
    | if $b.gpu_clock_node != null then "\($b.name) \(first_slot($b)) \($b.gpu_clock_floor)"
      else ($d.platforms[] | select(.key == "chip") | . as $c | ([$c.name, $c.alias] | map(select(. != null))[])
            | "\($b.name)_\(.) \(first_slot($b)) \($c.gpu_clock_floor)")
      end' | sort > "$work/table.library"
[ -s "$work/table.library" ] && cmp -s "$work/table.mine" "$work/table.library" && pass \
    || fail "the table here and the library's platforms differ (< here, > the library's):
$(diff "$work/table.mine" "$work/table.library")"

finish
