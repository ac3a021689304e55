#!/bin/sh
# The tick's own work over the in-memory side of the OS seam, per benchmark
# device (heavy-game ticks, no system call): builds zelm_own_work_bench in
# build/bench (Release) and runs it, 9 repetitions in random interleaving,
# medians. docs/benchmarks.md holds one run.
#
#   sh bench/own_work.sh [extra zelm_own_work_bench flags, e.g. --benchmark_filter=msm8998]
#
#   ZELM_BENCH_CPU=N      pins the run to CPU N (taskset -c N)
#   ZELM_BENCH_NO_BUILD=1 runs what is built (bench/run.sh builds first)
#
# Output is also left in build/bench/own-work-results.{txt,json}. Exits 1 when
# a tick ended early, allocated, left a descriptor open or reported.
set -eu
cd "$(dirname "$0")/.."

if [ -z "${ZELM_BENCH_NO_BUILD:-}" ]; then
    cmake --preset bench >/dev/null
    cmake --build --preset bench --target zelm_own_work_bench
fi

out=build/bench/own-work-results
pin=""
[ -n "${ZELM_BENCH_CPU:-}" ] && pin="taskset -c $ZELM_BENCH_CPU"
rm -f "$out.failed"
{
    echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs online, kernel $(uname -r)"
    echo "pinned: ${ZELM_BENCH_CPU:-no}; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
} >"$out.txt"
cat "$out.txt"
# POSIX sh has no pipefail: the run leaves its status in a file.
{ $pin build/bench/bench/zelm_own_work_bench \
    --benchmark_repetitions=9 \
    --benchmark_min_time=0.02 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_counters_tabular=true \
    --benchmark_color=false \
    --benchmark_out="$out.json" --benchmark_out_format=json \
    "$@" || echo $? >"$out.failed"; } | tee -a "$out.txt"

if [ -e "$out.failed" ]; then
    rm -f "$out.failed"
    echo "own work: the benchmark failed (see above)" >&2
    exit 1
fi
