#include "bench/fixture_devices.h"

#include <sys/statfs.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "os/zelm_trace.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"

namespace android::bench {

namespace {

using namespace testing::nodes;

constexpr long kTmpfsMagic = 0x01021994;

testing::fixture_root& fixture() {
    static std::unique_ptr<testing::fixture_root> root = [] {
        // fixture_root makes its directory under TMPDIR: put it in tmpfs, so
        // the benchmark times the library and the system calls, not a disk.
        struct stat st;
        if (const char* dir = getenv("ZELM_BENCH_TMPDIR"); dir != nullptr && dir[0] != '\0') {
            setenv("TMPDIR", dir, 1);
        } else if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) {
            setenv("TMPDIR", "/dev/shm", 1);
        }
        auto r = std::make_unique<testing::fixture_root>();
        setenv("ZELM_ROOT", r->path().c_str(), 1);
        return r;
    }();
    return *root;
}

}  // namespace

const char* stat_source_name(stat_source source) {
    return source == STAT_HOST ? "host-proc-stat" : "fixture";
}

const std::string& bench_root() { return fixture().path(); }

bool bench_root_is_tmpfs() {
    struct statfs fs;
    return statfs(bench_root().c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kTmpfsMagic;
}

std::string rooted(const std::string& node) { return bench_root() + node; }

void lay_device(const bench_device& d, stat_source source) {
    testing::fixture_root& r = fixture();
    // Start from an empty tree so that no node of the previous device is left.
    r.remove("/sys");
    r.remove("/proc");
    r.remove("/system");
    for (const device_node& node : device_nodes(d)) {
        if (source == STAT_HOST && node.path == kProcStat) {
            r.symlink("/proc/stat", kProcStat);
        } else {
            r.write(node.path, node.bytes);
        }
    }
    start_library();
}

std::string trace_marker_path() { return bench_root() + kTraceMarkerNode; }

bool set_trace_marker(bool on) {
    if (on) {
        fixture().write(kTraceMarkerNode, "");
    } else {
        fixture().remove(kTraceMarkerNode);
    }
    host_trace_forget();
    return trace_counters_enabled() == on;
}

}  // namespace android::bench
