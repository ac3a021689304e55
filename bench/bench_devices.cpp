/*
 * Holds the table of benchmark devices and turns a row of it into the node paths and bytes that a
 * fixture lays. device_nodes builds the full set and takes /proc/stat and /proc/schedstat from
 * changing_nodes, so a caller that refreshes just those two gets the same bytes for the same
 * `since`. The nodes must be laid before start_library, because platform_identify works from them.
 * After that, tick_completes can run ticks one at a time, and tick_nodes tells what such a tick
 * opens.
 */
#include "bench/bench_devices.h"

#include <cstdint>
#include <utility>

#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/sampling.h"

namespace android::bench {

namespace {

using namespace testing::nodes;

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

}  // namespace

const std::vector<bench_device>& bench_devices() { return kDevices; }

// The pointer leads into the constant table, so it stays valid for the whole run. An unknown name
// gives nullptr.
const bench_device* find_device(const std::string& name) {
    for (const bench_device& d : kDevices) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

std::vector<device_node> device_nodes(const bench_device& d, const testing::cpu_time_run& since) {
    std::string prop = "# laid by the benchmark\nro.board.platform=" + std::string(d.board) + "\n";
    // The chip name line is left out altogether for an empty chip, so such a device's build.prop
    // has no ro.chipname property.
    if (d.chip[0] != '\0') prop += "ro.chipname=" + std::string(d.chip) + "\n";
    std::vector<device_node> nodes = {
        {kBuildProp, prop},
        {kKernelMaxNode, d.kernel_max},
        {d.gpu_clock_node, d.gpu_clock},
        {d.gpu_load_node, d.gpu_load},
    };
    // All eight frequency nodes are laid even on a four-CPU device: CPUs 0 to 3 get 1900800 and
    // CPUs 4 to 7 get 2457600.
    for (int cpu = 0; cpu < 8; ++cpu) {
        nodes.push_back({cpufreq_node_table[cpu], std::to_string(cpu < 4 ? 1900800 : 2457600) + "\n"});
    }
    nodes.push_back({kOnlineNode, d.cpus == 8 ? "0-7\n" : "0-3\n"});
    for (device_node& node : changing_nodes(d, since)) nodes.push_back(std::move(node));
    nodes.push_back({kHeavyTaskNode, "6\n"});
    return nodes;
}

std::vector<device_node> changing_nodes(const bench_device& d, const testing::cpu_time_run& since) {
    std::vector<device_node> nodes = {{kProcStat, testing::device_proc_stat(d.cpus, since)}};
    if (d.counts_schedstat) nodes.push_back({kSchedstat, testing::device_schedstat(d.cpus, since)});
    return nodes;
}

void start_library() {
    reset_library_state();
    platform_identify();
    // No tick may report while it is timed.
    change_load_detect_parameter(INT32_MAX, INT32_MAX);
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
    // load_detect_task is judged by its effect on the detector's state: a moved history position
    // is taken as a tick that ran to its end.
    const int32_t before = g_detector.history_pos;
    load_detect_task();
    return g_detector.history_pos != before;
}

}  // namespace android::bench
