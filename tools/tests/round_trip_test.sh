#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The trace's escaping keeps node bytes exact: a hand-written trace with every
# form of body line lays out the bytes it stands for; the canonical rewrite
# (fmt) lays out the same bytes, is stable, and has the documented form.
. "$(dirname "$0")/lib.sh"

t=$work/hand.trace
cat > "$t" <<'TRACE'
zelm-trace 1
# every body form
prop ro.board.platform sdm660
prop ro.chipname a\\b\x41
node /sys/devices/system/cpu/kernel_max
:7
tick 1
node /sys/class/kgsl/kgsl-3d0/gpuclk
|600000000
node /sys/class/kgsl/kgsl-3d0/gpubusy
:  250
:  1000\x0a
node /sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq
|a\\b\x20
# a comment between body lines
|1\x092\x0D
|
node /sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq
:\x00\xff\x7f\x80
node /sys/devices/system/cpu/online
node /proc/stat
|trailing space kept 
absent /proc/schedstat
end
TRACE

# expect NODE OCTAL-BYTES: the laid node must hold exactly these bytes.
expect() {
    # shellcheck disable=SC2059 # the format is the expected bytes
    printf "$2" > "$work/expected"
    cmp -s "$work/expected" "$laid$1" && pass || fail "$1 in $laid: $(od -c "$laid$1" 2>&1 | head -3)"
}

check_laid() {
    laid=$1
    expect /sys/devices/system/cpu/kernel_max '7'
    expect /sys/class/kgsl/kgsl-3d0/gpuclk '600000000\n'
    expect /sys/class/kgsl/kgsl-3d0/gpubusy '  250  1000\n'
    expect /sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq 'a\\b \n1\t2\r\n\n'
    expect /sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq '\000\377\177\200'
    expect /sys/devices/system/cpu/online ''
    expect /proc/stat 'trailing space kept \n'
    [ ! -e "$laid/proc/schedstat" ] && pass || fail "absent node laid in $laid"
    grep -qx 'ro.chipname=a\\bA' "$laid/system/build.prop" && pass || fail "escaped property in $laid"
}

if sh "$zelm" lay "$t" 1 "$work/laid"; then check_laid "$work/laid"; else fail "lay of the hand-written trace"; fi

if sh "$zelm" fmt "$t" --out "$work/canonical.trace"; then
    pass
    sh "$zelm" lay "$work/canonical.trace" 1 "$work/laid2" && check_laid "$work/laid2" || fail "lay of the canonical trace"
    sh "$zelm" fmt "$work/canonical.trace" > "$work/again.trace" && cmp -s "$work/canonical.trace" "$work/again.trace" \
        && pass || fail "fmt is not stable"
    # Comments stay where they stood: the header's after the version line, one
    # between body lines after the node's body.
    [ "$(sed -n 2p "$work/canonical.trace")" = '# every body form' ] && pass || fail "fmt moved or dropped the header comment"
    [ "$(grep -B1 -xF '# a comment between body lines' "$work/canonical.trace" | head -n 1)" = '|' ] && pass \
        || fail "fmt dropped the comment between body lines: $(cat "$work/canonical.trace")"
    # The documented canonical body lines.
    for line in ':7' ':  250  1000' '|  250  1000' '|a\\b\x20' '|1\x092\x0d' ':\x00\xff\x7f\x80' \
                '|trailing space kept\x20' 'prop ro.chipname a\\bA'; do
        case $line in
            ':  250  1000') grep -qxF "$line" "$work/canonical.trace" && fail "split body not joined" || pass ;;
            *) grep -qxF "$line" "$work/canonical.trace" && pass || fail "canonical form lacks '$line'" ;;
        esac
    done
else
    fail "fmt of the hand-written trace"
fi

# A generated trace survives the same round trip byte for byte.
scn=$repo/scenarios/e2e/node-vanishes.scn
sh "$zelm" generate "$scn" --out "$work/gen.trace" && sh "$zelm" fmt "$work/gen.trace" > "$work/gen2.trace" \
    && cmp -s "$work/gen.trace" "$work/gen2.trace" && pass \
    || fail "a generated trace is not in canonical form (fmt keeps its comments)"
sh "$zelm" generate "$scn" > "$work/gen-stdout.trace" && cmp -s "$work/gen.trace" "$work/gen-stdout.trace" \
    && pass || fail "generate --out and standard output differ"
sh "$zelm" lay "$work/gen.trace" 10 "$work/gen-laid" && [ ! -e "$work/gen-laid/sys/class/kgsl/kgsl-3d0/gpuclk" ] \
    && [ -s "$work/gen-laid/proc/stat" ] && pass || fail "tick 10 of node-vanishes does not lay out as absent gpuclk"

# A node laid tick after tick holds exactly that tick's bytes however its
# content changes: shorter, longer, the same length, gone and back, a link
# and back to a file. Each row: the tick laid, then the bytes of the two nodes
# (ABSENT: no node; EMPTY: an empty file; LINK: a link to the host's node).
t=$work/changing.trace
cat > "$t" <<'TRACE'
zelm-trace 1
prop ro.board.platform msm8998
tick 1
node /sys/class/kgsl/kgsl-3d0/gpubusy
|1000000 1000000
node /proc/stat
|cpu  1 2 3 4
tick 2
node /sys/class/kgsl/kgsl-3d0/gpubusy
| 5 10
link /proc/stat /proc/stat
tick 3
node /sys/class/kgsl/kgsl-3d0/gpubusy
|  250  1000 and a longer line
|and a second
node /proc/stat
|cpu  9
tick 4
absent /sys/class/kgsl/kgsl-3d0/gpubusy
node /proc/stat
|cpu  8
tick 5
node /sys/class/kgsl/kgsl-3d0/gpubusy
:7
node /proc/stat
:
tick 6
node /sys/class/kgsl/kgsl-3d0/gpubusy
:8
node /proc/stat
|cpu  1 2 3 4 5 6 7 8
end
TRACE
while read -r tick gpubusy stat; do
    laid=$work/changing-$tick
    if ! sh "$zelm" lay "$t" "$tick" "$laid"; then
        fail "lay of tick $tick of the changing trace"
        continue
    fi
    for node in "/sys/class/kgsl/kgsl-3d0/gpubusy=$gpubusy" "/proc/stat=$stat"; do
        path=${node%%=*}
        bytes=${node#*=}
        case $bytes in
            ABSENT) [ ! -e "$laid$path" ] && [ ! -L "$laid$path" ] && pass || fail "tick $tick: $path laid, not absent" ;;
            EMPTY) expect "$path" '' ;;
            LINK) [ "$(readlink "$laid$path")" = /proc/stat ] && pass || fail "tick $tick: $path is no link to /proc/stat" ;;
            *) expect "$path" "$bytes"
               [ ! -L "$laid$path" ] && pass || fail "tick $tick: $path is still a link" ;;
        esac
    done
    ls "$laid"/proc "$laid"/sys/class/kgsl/kgsl-3d0 | grep -q 'zelm-new' && fail "tick $tick: a file laid beside a node was left" || pass
done <<'ROWS'
1 1000000\0401000000\n cpu\040\0401\0402\0403\0404\n
2 \0405\04010\n LINK
3 \040\040250\040\0401000\040and\040a\040longer\040line\nand\040a\040second\n cpu\040\0409\n
4 ABSENT cpu\040\0408\n
5 7 EMPTY
6 8 cpu\040\0401\0402\0403\0404\0405\0406\0407\0408\n
ROWS

finish
