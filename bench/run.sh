#!/bin/sh
# Builds the benchmarks in build/bench (Release) and runs them: the tick and
# its readings against the floor of their nodes (medians of repetitions run in
# random interleaving, then the ratio table), the tick's own work over the
# in-memory seam (bench/own_work.sh), and the per-tick count of system calls,
# heap allocations and descriptors. docs/benchmarks.md holds one run.
#
#   sh bench/run.sh [extra zelm_bench flags, e.g. --benchmark_filter=tick/]
#
# Output is also left in build/bench/bench-results.{txt,json} (the own-work
# run's also in build/bench/own-work-results.{txt,json}).
set -eu
cd "$(dirname "$0")/.."

sh scripts/setup.sh host bench

cmake --preset bench >/dev/null
cmake --build --preset bench

out=build/bench/bench-results
rm -f "$out.failed"
{
    echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs online, kernel $(uname -r)"
    echo "fixture root: $(df -T /dev/shm 2>/dev/null | awk 'NR == 2 { print $1 " (" $2 ")" }') at /dev/shm"
    echo
} | tee "$out.txt"

# Not pinned by default: on a shared machine a pinned CPU may be the busy
# one. ZELM_BENCH_CPU=N pins the run to CPU N.
pin=""
[ -n "${ZELM_BENCH_CPU:-}" ] && pin="taskset -c $ZELM_BENCH_CPU"
# POSIX sh has no pipefail: each step leaves its status in a file.
{ $pin build/bench/bench/zelm_bench \
    --benchmark_repetitions=9 \
    --benchmark_min_time=0.2 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_counters_tabular=true \
    --benchmark_color=false \
    --benchmark_out="$out.json" --benchmark_out_format=json \
    "$@" || echo $? >"$out.failed"; } | tee -a "$out.txt"

echo | tee -a "$out.txt"
{ ZELM_BENCH_NO_BUILD=1 sh bench/own_work.sh || echo $? >>"$out.failed"; } | tee -a "$out.txt"

echo | tee -a "$out.txt"
{ sh bench/syscalls.sh build/bench 1000 || echo $? >>"$out.failed"; } | tee -a "$out.txt"

if [ -e "$out.failed" ]; then
    rm -f "$out.failed"
    echo "bench: a step failed (see above)" >&2
    exit 1
fi
