// Runs N complete ticks of one benchmark device, for counting what a tick
// costs the process: system calls (under strace; the ticks are bracketed by
// two prctl(PR_SET_NAME) calls that the script looks for), heap allocations
// (every allocation of the process passes through the hooks below) and
// descriptors left open.
//
//   zelm_tick_driver DEVICE fixture|host-proc-stat TICKS [traced]
//
// With "traced" a trace marker is laid in the root first, so the ticks
// publish their counters; the driver then also prints the counter lines the
// ticks wrote.
//
// Prints the root, the floor's nodes (what the tick should open) and the
// counts; exits 1 when a tick allocated, leaked a descriptor, reported or
// ended early.
#include <dirent.h>
#include <sys/prctl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/fixture_devices.h"
#include "tests/support/counting_allocator.h"
#include "detect/detector_state.h"
#include "sampling/sampling.h"

namespace {

int open_descriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;
}

// Lines in the root's trace marker so far (0 without one).
long trace_lines() {
    FILE* f = fopen(android::bench::trace_marker_path().c_str(), "r");
    if (f == nullptr) return 0;
    long n = 0;
    int c;
    while ((c = fgetc(f)) != EOF) n += c == '\n';
    fclose(f);
    return n;
}

int usage() {
    fprintf(stderr, "usage: zelm_tick_driver DEVICE fixture|host-proc-stat TICKS [traced]\n  devices:");
    for (const auto& d : android::bench::bench_devices()) fprintf(stderr, " %s", d.name);
    fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace android;
    using namespace android::bench;
    if (argc != 4 && argc != 5) return usage();
    const bool traced = argc == 5;
    if (traced && strcmp(argv[4], "traced") != 0) return usage();
    const bench_device* d = find_device(argv[1]);
    if (d == nullptr) return usage();
    stat_source source;
    if (strcmp(argv[2], "fixture") == 0) {
        source = STAT_FIXTURE;
    } else if (strcmp(argv[2], "host-proc-stat") == 0) {
        source = STAT_HOST;
    } else {
        return usage();
    }
    const long ticks = strtol(argv[3], nullptr, 10);
    if (ticks <= 0) return usage();

    lay_device(*d, source);
    if (!set_trace_marker(traced)) {
        fprintf(stderr, "zelm_tick_driver: the library does not see the trace marker as laid\n");
        return 1;
    }
    printf("root %s\n", bench_root().c_str());
    for (const std::string& node : tick_nodes(*d)) printf("floor-node %s\n", node.c_str());
    fflush(stdout);

    // One tick first: nothing the library sets up once (the fixture root)
    // belongs to the per-tick count.
    bool completes = tick_completes();
    const long reports_before = reports_sent();
    const long lines_before = trace_lines();

    const int fds_before = open_descriptors();
    const long allocations_before = android::testing::allocation_count();
    prctl(PR_SET_NAME, "zelm-ticks", 0, 0, 0);
    for (long i = 0; i < ticks; ++i) load_detect_task();
    prctl(PR_SET_NAME, "zelm-done", 0, 0, 0);
    const long allocations = android::testing::allocation_count() - allocations_before;
    const int fds_after = open_descriptors();
    const long lines = trace_lines() - lines_before;

    const long reports = reports_sent() - reports_before;
    // Every tick in between met the same nodes as these two.
    completes = completes && tick_completes();
    printf("ticks %ld\n", ticks);
    printf("complete %s\n", completes ? "yes" : "no");
    printf("heap-allocations %ld\n", allocations);
    printf("descriptors-left-open %d\n", fds_after - fds_before);
    printf("reports %ld\n", reports);
    printf("trace-lines %ld\n", lines);
    return completes && allocations == 0 && fds_after == fds_before && reports == 0 ? 0 : 1;
}
