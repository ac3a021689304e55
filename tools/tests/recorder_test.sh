#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The recorder against a fixture root (odd bytes, a missing trailing newline,
# empty and absent nodes) and the host's own /proc, under every POSIX shell at
# hand, including mksh with nothing but toybox on PATH (as under adb shell).
. "$(dirname "$0")/lib.sh"

recorder=$repo/tools/recorder/zelm-record.sh
root=$work/root
mkdir -p "$root/system" "$root/sys/class/kgsl/kgsl-3d0" "$root/sys/class/ulk/ulk_heavy_cpu" "$root/proc"
for cpu in 0 4 5 6; do mkdir -p "$root/sys/devices/system/cpu/cpu$cpu/cpufreq"; done
printf '# fixture\nro.board.platform=msm8998\nro.board.platform=ignored\n' > "$root/system/build.prop"
printf '7\n' > "$root/sys/devices/system/cpu/kernel_max"
printf '510000000' > "$root/sys/class/kgsl/kgsl-3d0/gpuclk"
printf ' 600000 1000000\n' > "$root/sys/class/kgsl/kgsl-3d0/gpubusy"
printf 'a\\b \t\001\377\r\n\n' > "$root/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq"
printf '1900800\n' > "$root/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq"
: > "$root/sys/devices/system/cpu/cpu5/cpufreq/scaling_cur_freq"
printf '\n' > "$root/sys/devices/system/cpu/cpu6/cpufreq/scaling_cur_freq"
printf '0-7\n' > "$root/sys/devices/system/cpu/online"
printf '5 \\  \n' > "$root/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu"
ln -s /proc/stat "$root/proc/stat"
[ -e /proc/schedstat ] && ln -s /proc/schedstat "$root/proc/schedstat"

static_nodes="
/sys/devices/system/cpu/kernel_max
/sys/class/kgsl/kgsl-3d0/gpuclk
/sys/class/kgsl/kgsl-3d0/gpubusy
/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq
/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq
/sys/devices/system/cpu/cpu5/cpufreq/scaling_cur_freq
/sys/devices/system/cpu/cpu6/cpufreq/scaling_cur_freq
/sys/devices/system/cpu/online
/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu
"

# A toybox-only PATH, like a device's.
toy=$work/toybox-bin
if command -v toybox >/dev/null 2>&1 && command -v mksh >/dev/null 2>&1; then
    mkdir -p "$toy"
    for applet in cat od grep sed sleep mkdir mv rm; do ln -s "$(command -v toybox)" "$toy/$applet"; done
fi

run_shell() {
    name=$1
    shift
    trace=$work/$name.trace
    if ! "$@" "$recorder" -r "$root" -n 3 -i 50 > "$trace" 2> "$work/$name.err"; then
        fail "$name: the recorder failed: $(cat "$work/$name.err")"
        return
    fi
    pass
    check "$name: the trace reads back" sh "$zelm" validate "$trace"
    [ "$(grep -c '^tick ' "$trace")" = 3 ] && pass || fail "$name: not 3 ticks"
    [ "$(tail -n 1 "$trace")" = end ] && pass || fail "$name: no end line"
    grep -qx 'absent /sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq' "$trace" && pass \
        || fail "$name: a missing node is not recorded absent"
    grep -qx 'prop ro.board.platform msm8998' "$trace" && pass || fail "$name: property not recorded (first one wins)"

    # Lay tick 2 back out: every node's bytes as the fixture held them.
    laid=$work/$name.laid
    if ! sh "$zelm" lay "$trace" 2 "$laid"; then
        fail "$name: lay failed"
        return
    fi
    for node in $static_nodes; do
        cmp -s "$root$node" "$laid$node" && pass || fail "$name: $node differs after the round trip"
    done
    head -c 4 "$laid/proc/stat" | grep -q '^cpu ' && grep -q '^cpu0 ' "$laid/proc/stat" && pass \
        || fail "$name: /proc/stat of the host not recorded"
    [ ! -e "$laid/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq" ] && pass || fail "$name: an absent node was laid"
    grep -qx 'ro.board.platform=msm8998' "$laid/system/build.prop" && pass || fail "$name: build.prop not laid"
}

for sh_name in dash mksh bash; do
    command -v "$sh_name" >/dev/null 2>&1 || continue
    if [ "$sh_name" = bash ]; then run_shell bash bash --posix; else run_shell "$sh_name" "$sh_name"; fi
done
if [ -d "$toy" ]; then
    run_shell mksh-toybox env PATH="$toy" "$(command -v mksh)"
fi
[ "$passes" -gt 0 ] || fail "no shell ran the recorder"

# The recorded trace replays through the library, every tick to its end.
if sh "$zelm" replay "$work/dash.trace" --out "$work/replayed" > "$work/replay.out" 2>&1; then
    pass
else
    fail "the recording does not replay: $(cat "$work/replay.out")"
fi

# -o writes the trace to a file (as on a device, for adb pull), nothing to stdout.
if [ -d "$toy" ]; then
    env PATH="$toy" "$(command -v mksh)" "$recorder" -r "$root" -n 2 -i 20 -o "$work/pulled.trace" > "$work/o.out" 2> "$work/o.err"
else
    sh "$recorder" -r "$root" -n 2 -i 20 -o "$work/pulled.trace" > "$work/o.out" 2> "$work/o.err"
fi
[ $? = 0 ] && [ ! -s "$work/o.out" ] && [ ! -e "$work/pulled.trace.part" ] && grep -q 'wrote .*pulled.trace (2 ticks)' "$work/o.err" \
    && pass || fail "-o: $(cat "$work/o.err")"
check "-o: the trace reads back" sh "$zelm" validate "$work/pulled.trace"

# Stopped early (SIGTERM), it still ends with a whole block and "end".
sh "$recorder" -r "$root" -n 100000 -i 20 > "$work/stopped.trace" 2>/dev/null &
pid=$!
sleep 1
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" = 0 ] && pass || fail "a stopped recording exited with status $status"
[ "$(tail -n 1 "$work/stopped.trace")" = end ] && pass || fail "a stopped recording has no end line"
check "a stopped recording reads back" sh "$zelm" validate "$work/stopped.trace"

# The GPU nodes come from what exists, not from a table of boards: a chip-family
# fixture (zorvex3200's Mali directory) records its Mali nodes and no kgsl
# node, and the recording replays with every tick complete.
mali=$work/mali-root
md=$mali/sys/devices/platform/13900000.mali
mkdir -p "$mali/system" "$md" "$mali/sys/devices/system/cpu/cpu4/cpufreq"
printf 'ro.board.platform=zorvex\nro.chipname=zorvex3200\n' > "$mali/system/build.prop"
printf '7\n' > "$mali/sys/devices/system/cpu/kernel_max"
printf '455\n' > "$md/clock"
printf '98\n' > "$md/utilization"
printf '2000000\n' > "$mali/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq"
if sh "$recorder" -r "$mali" -n 2 -i 20 > "$work/mali.trace" 2> "$work/mali.err"; then
    grep -qx "node /sys/devices/platform/13900000.mali/clock" "$work/mali.trace" \
        && grep -qx "node /sys/devices/platform/13900000.mali/utilization" "$work/mali.trace" && pass \
        || fail "the Mali nodes are not recorded: $(grep mali "$work/mali.trace")"
    ! grep -q kgsl "$work/mali.trace" && ! grep -q '14ac0000' "$work/mali.trace" && pass \
        || fail "GPU nodes that do not exist were recorded"
    check "the Mali recording reads back" sh "$zelm" validate "$work/mali.trace"
else
    fail "the recorder failed on the Mali fixture: $(cat "$work/mali.err")"
fi

# The recorder keeps its own list of nodes (it runs on a device, where no
# description is at hand): on a root where every node the library's
# description names exists, it records exactly those, no more, no fewer.
full=$work/full
mkdir -p "$full/system"
printf 'ro.board.platform=msm8998\n' > "$full/system/build.prop"
if describe "$lib" | jq -r '.nodes | (.kernel_max, .online, .stat, .schedstat, .heavy_task_cpu, .cpufreq[])' \
       > "$work/described.nodes" \
   && describe "$lib" | jq -r '.platforms[] | (.gpu_load_node, .gpu_clock_node) | select(. != null)' \
       >> "$work/described.nodes"; then
    pass
else
    fail "no description in $lib"
fi
while read -r n; do
    mkdir -p "$full$(dirname "$n")"
    printf '7\n' > "$full$n"
done < "$work/described.nodes"
if sh "$recorder" -r "$full" -n 1 -i 20 > "$work/full.trace" 2> "$work/full.err"; then
    sed -n 's/^\(node\|absent\) //p' "$work/full.trace" | sort -u > "$work/recorded.nodes"
    sort -u "$work/described.nodes" > "$work/described.sorted"
    cmp -s "$work/recorded.nodes" "$work/described.sorted" && pass \
        || fail "the recorder's nodes differ from the library's (< recorded, > described):
$(diff "$work/recorded.nodes" "$work/described.sorted")"
else
    fail "the recorder failed on the full root: $(cat "$work/full.err")"
fi

# Bad arguments: a message and status 2, no trace.
for args in "-i abc" "-n 0" "-d" "-x" "-r $work/nowhere"; do
    # shellcheck disable=SC2086 # split on purpose
    sh "$recorder" $args > "$work/bad.out" 2> "$work/bad.err"
    status=$?
    [ "$status" = 2 ] && [ -s "$work/bad.err" ] && [ ! -s "$work/bad.out" ] && pass \
        || fail "recorder $args: status $status, stderr '$(cat "$work/bad.err")'"
done

finish
