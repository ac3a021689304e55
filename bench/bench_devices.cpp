#include "bench/bench_devices.h"

#include <sys/statfs.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "detect/detector_state.h"
#include "os/zelm_trace.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"

namespace android::bench {

namespace {

using namespace testing::nodes;

constexpr long kTmpfsMagic = 0x01021994;

// kgsl's gpubusy is "%7d %7d\n"; the gpuclk node reports Hz, the Mali nodes
// report a percentage and MHz.
const std::vector<bench_device> kDevices = {
    {"msm8998", "eight-CPU kgsl", "msm8998", "", "7\n", 8, kKgslClockNode, "710000000\n",
     kKgslBusyNode, "  81720  166667\n", kCpu4FreqNode, false, true, true},
    {"msm8976", "eight-CPU kgsl, online probe", "msm8976", "", "7\n", 8, kKgslClockNode,
     "550000000\n", kKgslBusyNode, " 131072  166666\n", kCpu7FreqNode, true, true, false},
    {"msm8996", "four-CPU kgsl", "msm8996", "", "3\n", 4, kKgslClockNode, "624000000\n",
     kKgslBusyNode, "  97152  166666\n", kCpu2FreqNode, false, true, true},
    {"zorvex3200", "chip family", "zorvex", "zorvex3200", "7\n", 8, kMali139ClockNode, "455\n",
     kMali139LoadNode, "87\n", kCpu4FreqNode, false, false, true},
};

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

const std::vector<bench_device>& bench_devices() { return kDevices; }

const bench_device* find_device(const std::string& name) {
    for (const bench_device& d : kDevices) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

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

    std::string prop = "# laid by the benchmark\nro.board.platform=" + std::string(d.board) + "\n";
    if (d.chip[0] != '\0') prop += "ro.chipname=" + std::string(d.chip) + "\n";
    r.write(kBuildProp, prop);
    r.write(kKernelMaxNode, d.kernel_max);
    r.write(d.gpu_clock_node, d.gpu_clock);
    r.write(d.gpu_load_node, d.gpu_load);
    for (int cpu = 0; cpu < 8; ++cpu) {
        r.write(cpufreq_node_table[cpu], std::to_string(cpu < 4 ? 1900800 : 2457600) + "\n");
    }
    r.write(kOnlineNode, d.cpus == 8 ? "0-7\n" : "0-3\n");
    if (source == STAT_HOST) {
        r.symlink("/proc/stat", kProcStat);
    } else {
        r.write(kProcStat, testing::device_proc_stat(d.cpus));
    }
    if (d.counts_schedstat) r.write(kSchedstat, testing::device_schedstat(d.cpus));
    r.write(kHeavyTaskNode, "6\n");

    reset_library_state();
    platform_identify();
    // No tick may report while it is timed.
    change_load_detect_parameter(INT32_MAX, INT32_MAX);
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

std::vector<std::string> tick_nodes(const bench_device& d) {
    std::vector<std::string> nodes = {d.gpu_clock_node, d.gpu_load_node};
    if (d.probes_online) nodes.push_back(kOnlineNode);
    nodes.push_back(d.cpufreq_node);
    nodes.push_back(kProcStat);
    if (d.counts_schedstat) nodes.push_back(kSchedstat);
    if (d.reads_heavy_task) nodes.push_back(kHeavyTaskNode);
    return nodes;
}

bool tick_completes() {
    const int32_t before = g_detector.history_pos;
    load_detect_task();
    return g_detector.history_pos != before;
}

}  // namespace android::bench
