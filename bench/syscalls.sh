#!/bin/sh
# Counts what one complete tick costs the process, per platform kind: system
# calls by kind (strace over N ticks of zelm_tick_driver, between the two
# prctl(PR_SET_NAME) marks it makes), the nodes opened against the floor's
# list, heap allocations and descriptors left open.
#
#   sh bench/syscalls.sh [BUILD_DIR] [TICKS]
#
# Exits 1 when a tick allocates, leaks a descriptor, opens a node the floor
# does not (or misses one), or makes more than one open, one read and one close
# per node. The "fixture traced" runs have a trace marker in the root: there
# a tick may cost one write (all its counter lines at once), and nothing else
# may change.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/bench}
ticks=${2:-1000}
driver=$build/bench/zelm_tick_driver

if ! command -v strace >/dev/null 2>&1; then
    echo "syscalls: strace is missing: install Debian's strace" >&2
    exit 1
fi
[ -x "$driver" ] || { echo "syscalls: $driver not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

echo "system calls per complete tick ($ticks ticks each, strace; fixture root in tmpfs)"
echo
for device in msm8998 msm8976 msm8996 zorvex3200; do
    for mode in fixture host-proc-stat "fixture traced"; do
        source=${mode% traced}
        traced=""
        [ "$source" = "$mode" ] || traced=traced
        # shellcheck disable=SC2086 # $traced is one word or none
        if ! strace -qq -o "$work/trace" "$driver" "$device" "$source" "$ticks" $traced >"$work/out"; then
            echo "$device/$source: the driver failed:" >&2
            cat "$work/out" >&2
            status=1
        fi
        root=$(sed -n 's/^root //p' "$work/out")
        grep '^floor-node ' "$work/out" | sed 's/^floor-node //' | sort >"$work/floor"
        awk -v ticks="$ticks" -v root="$root" -v floorfile="$work/floor" \
            -v out="$work/out" -v name="$device/$source${traced:+ (traced)}" '
            BEGIN {
                while ((getline line < floorfile) > 0) { floor[line] = 1; nfloor++ }
                while ((getline line < out) > 0) {
                    split(line, f, " ")
                    info[f[1]] = f[2]
                }
            }
            /prctl\(PR_SET_NAME, "zelm-ticks"/ { on = 1; next }
            /prctl\(PR_SET_NAME, "zelm-done"/ { on = 0; next }
            on {
                call = $0
                sub(/\(.*/, "", call)
                calls[call]++
                total++
                if (call == "openat" || call == "open") {
                    path = $0
                    sub(/^[^"]*"/, "", path)
                    sub(/".*/, "", path)
                    if (index(path, root) == 1) path = substr(path, length(root) + 1)
                    opened[path]++
                }
            }
            END {
                bad = 0
                line = ""
                n = 0
                for (c in calls) names[++n] = c
                # a stable order: open, read, pread, lseek, close, then the rest by name
                order = "openat open read pread64 lseek close"
                m = split(order, o, " ")
                for (i = 1; i <= m; i++) if (o[i] in calls) {
                    line = line sprintf("%s %g  ", o[i], calls[o[i]] / ticks); done[o[i]] = 1
                }
                # with counters on, one write a tick for all its counter lines
                if ("write" in calls && calls["write"] == ticks && info["trace-lines"] > 0) {
                    line = line sprintf("write %g  ", calls["write"] / ticks); done["write"] = 1
                }
                for (i = 1; i <= n; i++) if (!(names[i] in done)) {
                    line = line sprintf("%s %g  ", names[i], calls[names[i]] / ticks)
                    bad = 1
                }
                printf "%-26s %s(total %g)\n", name, line, total / ticks
                nodes = 0
                for (p in opened) {
                    nodes++
                    if (!(p in floor)) { printf "  opens %s, not in the floor\n", p; bad = 1 }
                    if (opened[p] != ticks) { printf "  opens %s %g times a tick\n", p, opened[p] / ticks; bad = 1 }
                }
                for (p in floor) if (!(p in opened)) { printf "  never opens %s\n", p; bad = 1 }
                opens = calls["openat"] + calls["open"]
                reads = calls["read"] + calls["pread64"]
                if (opens != nodes * ticks || reads != opens || calls["close"] != opens) bad = 1
                printf "  %d nodes, as the floor; heap allocations %s; descriptors left open %s; reports %s\n",
                    nodes, info["heap-allocations"], info["descriptors-left-open"], info["reports"]
                if (info["heap-allocations"] != 0 || info["descriptors-left-open"] != 0 || info["complete"] != "yes") bad = 1
                if (bad) { print "  FAILED: more than one open, read and close per node, or a resource left"; exit 1 }
            }' "$work/trace" || status=1
    done
done
exit $status
