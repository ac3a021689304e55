#!/bin/sh
# zelm-record.sh: records the kernel nodes that the load detector reads into a
# zelm trace (docs/trace-format.md) on standard output.
#
# Runs on a device through `adb shell` (mksh with toybox) and on a Linux host
# (dash, bash): plain POSIX sh, and of outside commands only cat, od, grep,
# sed, sleep, mkdir, mv and rm, all of them in toybox (and getprop on a device).
# Messages go to standard error.
#
#   sh zelm-record.sh [-i INTERVAL_MS] [-d SECONDS | -n TICKS] [-r ROOT] [-o FILE]
#
#   -i  time between ticks in milliseconds (default 1000)
#   -d  how long to record, in seconds (default 60)
#   -n  how many ticks to record (instead of -d)
#   -r  read every node under ROOT instead of /, and the properties from
#       ROOT/system/build.prop (a fixture root, as ZELM_ROOT names one)
#   -o  write the trace to FILE instead (FILE.part while recording), e.g. on
#       the device for adb pull: no terminal can touch its line ends
#
# Every tick block is written whole, and the trace ends with "end": a
# recording stopped with Ctrl-C (SIGINT, SIGTERM or SIGHUP) finishes its tick
# and ends cleanly.

LC_ALL=C
export LC_ALL

me=zelm-record
interval=1000
seconds=60
ticks=
root=
output=

# A raw writer: mksh's echo (and dash's) expand backslashes, and mksh has no
# printf builtin, so use print -r where the shell has it.
if (print -r -- x) >/dev/null 2>&1; then
    emit() { print -r -- "$1"; }
    cr=$(print '\r')
else
    emit() { printf '%s\n' "$1"; }
    cr=$(printf '\r')
fi

say() {
    emit "$me: $*" >&2
}

die() {
    say "$@"
    exit 2
}

usage() {
    emit "usage: sh zelm-record.sh [-i INTERVAL_MS] [-d SECONDS | -n TICKS] [-r ROOT] [-o FILE]" >&2
    exit 2
}

number() {
    case $2 in
        '' | *[!0-9]*) die "$1 needs a whole number, not '$2'" ;;
    esac
}

while [ $# -gt 0 ]; do
    case $1 in
        -i) [ $# -ge 2 ] || usage; number -i "$2"; interval=$2; shift 2 ;;
        -d) [ $# -ge 2 ] || usage; number -d "$2"; seconds=$2; ticks=; shift 2 ;;
        -n) [ $# -ge 2 ] || usage; number -n "$2"; ticks=$2; shift 2 ;;
        -r) [ $# -ge 2 ] || usage; root=${2%/}; shift 2 ;;
        -o) [ $# -ge 2 ] || usage; output=$2; shift 2 ;;
        -h | --help) usage ;;
        *) say "unknown argument $1"; usage ;;
    esac
done
[ "$interval" -gt 0 ] || die "-i must be at least 1"
if [ -z "$ticks" ]; then
    ticks=$(( seconds * 1000 / interval ))
    [ "$ticks" -gt 0 ] || ticks=1
fi
[ "$ticks" -gt 0 ] || die "-n must be at least 1"
if [ -n "$root" ] && [ ! -d "$root" ]; then
    die "no fixture root $root"
fi

if [ -n "$output" ]; then
    : > "$output.part" 2>/dev/null || die "cannot write $output.part"
    exec > "$output.part"
fi

tmp=${TMPDIR:-/data/local/tmp}
[ -d "$tmp" ] && [ -w "$tmp" ] || tmp=/tmp
work=$tmp/zelm-record.$$
mkdir "$work" 2>/dev/null || die "cannot make a work directory $work"
stop=0
trap 'rm -rf "$work"' EXIT
trap 'stop=1' INT TERM HUP

# ---- properties

# The value of a name=value line of a build.prop file (first definition wins).
prop_from_file() {
    [ -r "$2" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            "$1="*)
                line=${line#*=}
                line=${line%"$cr"}
                emit "$line"
                return 0
                ;;
        esac
    done < "$2"
}

prop() {
    if [ -n "$root" ]; then
        prop_from_file "$1" "$root/system/build.prop"
    elif command -v getprop >/dev/null 2>&1; then
        getprop "$1"
    else
        prop_from_file "$1" /system/build.prop
    fi
}

# ---- escaping (docs/trace-format.md): \\ for a backslash, \x20 for a space
# that ends a line; lines with other odd bytes never reach this.
escaped=
escape() {
    escaped=
    rest=$1
    while :; do
        case $rest in
            *\\*)
                # shellcheck disable=SC1003 # two backslashes, quoted
                escaped=$escaped${rest%%\\*}'\\'
                rest=${rest#*\\}
                ;;
            *)
                escaped=$escaped$rest
                break
                ;;
        esac
    done
    case $escaped in
        *' ') escaped=${escaped% }'\x20' ;;
    esac
}

# True when a file holds a byte outside 0x20-0x7e other than the line feed.
has_odd_bytes() {
    od -An -v -tx1 "$@" | grep -q -E ' (0[0-9b-f]|1[0-9a-f]|7f|[89a-f][0-9a-f])'
}

# The body of a node: "|" lines, then ":" for a last line without newline; a
# node with odd bytes entirely as ":" lines of \xHH escapes.
body() {
    [ -s "$1" ] || return 0
    if [ "$2" = odd ] && has_odd_bytes "$1"; then
        od -An -v -tx1 "$1" | sed -e 's/ *\([0-9a-f][0-9a-f]\)/\\x\1/g' -e 's/ //g' -e '/^$/d' -e 's/^/:/'
        return 0
    fi
    while :; do
        if IFS= read -r line; then
            mark='|'
        else
            [ -n "$line" ] || break
            mark=':'
        fi
        escape "$line"
        emit "$mark$escaped"
        [ "$mark" = ':' ] && break
    done < "$1"
}

# ---- the nodes

board=$(prop ro.board.platform)
chip=$(prop ro.chipname)

# Every GPU node the library may read that exists here: which of them the
# library reads on this board and chip is the library's knowledge, not the
# recorder's, and replay picks them out of the trace by the properties.
kgsl="/sys/class/kgsl/kgsl-3d0/gpuclk /sys/class/kgsl/kgsl-3d0/gpubusy"
mali_dirs="/sys/devices/11800000.mali /sys/devices/14ac0000.mali /sys/devices/platform/13900000.mali /sys/devices/platform/17500000.mali"
gpu=
for n in $kgsl; do
    [ -e "$root$n" ] && gpu="$gpu $n"
done
for d in $mali_dirs; do
    if [ -e "$root$d/clock" ] || [ -e "$root$d/utilization" ]; then
        gpu="$gpu $d/clock $d/utilization"
    fi
done
[ -n "$gpu" ] || say "no GPU node found (kgsl or Mali): the trace records none, and its ticks end at their first reading"

kernel_max=/sys/devices/system/cpu/kernel_max
last_cpu=7
if [ -r "$root$kernel_max" ]; then
    read -r km < "$root$kernel_max"
    case $km in
        '' | *[!0-9]*) ;;
        *) [ "$km" -lt 7 ] && last_cpu=$km ;;
    esac
fi
cpufreq=
cpu=0
while [ "$cpu" -le "$last_cpu" ]; do
    cpufreq="$cpufreq /sys/devices/system/cpu/cpu$cpu/cpufreq/scaling_cur_freq"
    cpu=$((cpu + 1))
done

# In the order the library reads them within a tick.
nodes="$gpu $cpufreq /sys/devices/system/cpu/online /proc/stat /proc/schedstat /sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu"

for n in $nodes $kernel_max; do
    f=$root$n
    if [ -e "$f" ] && [ ! -r "$f" ]; then
        say "$n exists but cannot be read here; it is recorded as absent"
    fi
done

# Snapshots one node into a file: the node is read once, by one cat.
snapshot() {
    [ -r "$root$1" ] && cat "$root$1" > "$2" 2>/dev/null
}

# ---- time, from /proc/uptime (centiseconds) where it can be read

now_ms=
now() {
    now_ms=
    if [ -r /proc/uptime ]; then
        read -r up rest < /proc/uptime
        s=${up%.*}
        f=${up#*.}
        case $s$f in
            '' | *[!0-9]*) return 0 ;;
        esac
        f=${f#0}
        now_ms=$(( s * 1000 + f * 10 ))
    fi
}

# ---- the trace

{
    emit "zelm-trace 1"
    emit "# recorded by zelm-record.sh, one tick every $interval ms"
    title=${board:-an unknown board}
    [ -n "$chip" ] && title="$title $chip"
    escape "$title"
    emit "title recording of $escaped"
    emit "interval-ms $interval"
    if [ -n "$board" ]; then
        escape "$board"
        emit "prop ro.board.platform $escaped"
    else
        emit "prop ro.board.platform"
    fi
    if [ -n "$chip" ]; then
        escape "$chip"
        emit "prop ro.chipname $escaped"
    fi
    if snapshot $kernel_max "$work/kernel_max"; then
        emit "node $kernel_max"
        mode=plain
        has_odd_bytes "$work/kernel_max" && mode=odd
        body "$work/kernel_max" "$mode"
    else
        emit "absent $kernel_max"
    fi
} > "$work/header"
cat "$work/header"

now
start_ms=$now_ms
n=1
while [ "$n" -le "$ticks" ] && [ "$stop" = 0 ]; do
    now
    i=0
    for node in $nodes; do
        i=$((i + 1))
        if snapshot "$node" "$work/n.$i"; then
            eval "have_$i=1"
        else
            eval "have_$i=0"
        fi
    done
    # One look for odd bytes over the whole tick; only then node by node.
    mode=plain
    set -- "$work"/n.*
    if [ -e "$1" ] && has_odd_bytes "$@"; then
        mode=odd
    fi
    {
        if [ -n "$now_ms" ] && [ -n "$start_ms" ]; then
            emit "tick $n t=$(( now_ms - start_ms ))"
        else
            emit "tick $n"
        fi
        i=0
        for node in $nodes; do
            i=$((i + 1))
            have=0
            eval "have=\$have_$i"
            if [ "$have" = 1 ]; then
                emit "node $node"
                body "$work/n.$i" "$mode"
            else
                emit "absent $node"
            fi
        done
    } > "$work/tick"
    cat "$work/tick"

    if [ "$n" -lt "$ticks" ] && [ "$stop" = 0 ]; then
        # Sleep to the next tick's due time, so the sampling does not drift.
        wait_ms=$interval
        now
        if [ -n "$now_ms" ] && [ -n "$start_ms" ]; then
            wait_ms=$(( start_ms + n * interval - now_ms ))
        fi
        if [ "$wait_ms" -gt 0 ]; then
            ms=$(( wait_ms % 1000 ))
            case $ms in
                ?) ms=00$ms ;;
                ??) ms=0$ms ;;
            esac
            sleep "$(( wait_ms / 1000 )).$ms"
        fi
    fi
    n=$((n + 1))
done
emit "end"
if [ -n "$output" ]; then
    exec > /dev/null
    mv "$output.part" "$output" || die "cannot rename $output.part to $output"
    say "wrote $output ($((n - 1)) ticks)"
fi
