// Runs N complete ticks of one benchmark device, for counting what a tick
// costs the process: system calls (under strace; the ticks are bracketed by
// two prctl(PR_SET_NAME) calls that the script looks for), heap allocations
// (every allocation of the process passes through the hooks below) and
// descriptors left open.
//
//   zelm_tick_driver DEVICE fixture|host-proc-stat TICKS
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

#include "bench/bench_devices.h"
#include "detect/detector_state.h"
#include "sampling/sampling.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<long> g_allocations{0};
inline void count_one() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
    count_one();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    count_one();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
    count_one();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    count_one();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count_one();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    count_one();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept { __libc_free(p); }
}

void* operator new(size_t size) {
    count_one();
    void* p = __libc_malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

int open_descriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;
}

int usage() {
    fprintf(stderr, "usage: zelm_tick_driver DEVICE fixture|host-proc-stat TICKS\n  devices:");
    for (const auto& d : android::bench::bench_devices()) fprintf(stderr, " %s", d.name);
    fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace android;
    using namespace android::bench;
    if (argc != 4) return usage();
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
    printf("root %s\n", bench_root().c_str());
    for (const std::string& node : tick_nodes(*d)) printf("floor-node %s\n", node.c_str());
    fflush(stdout);

    // One tick first: nothing the library sets up once (the fixture root)
    // belongs to the per-tick count.
    bool completes = tick_completes();
    const long reports_before = reports_sent();

    const int fds_before = open_descriptors();
    const long allocations_before = g_allocations.load();
    prctl(PR_SET_NAME, "zelm-ticks", 0, 0, 0);
    for (long i = 0; i < ticks; ++i) load_detect_task();
    prctl(PR_SET_NAME, "zelm-done", 0, 0, 0);
    const long allocations = g_allocations.load() - allocations_before;
    const int fds_after = open_descriptors();

    const long reports = reports_sent() - reports_before;
    // Every tick in between met the same nodes as these two.
    completes = completes && tick_completes();
    printf("ticks %ld\n", ticks);
    printf("complete %s\n", completes ? "yes" : "no");
    printf("heap-allocations %ld\n", allocations);
    printf("descriptors-left-open %d\n", fds_after - fds_before);
    printf("reports %ld\n", reports);
    return completes && allocations == 0 && fds_after == fds_before && reports == 0 ? 0 : 1;
}
