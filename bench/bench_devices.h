// The devices the benchmarks tick on: one per platform kind, with node
// contents as a real device shows them. Where the nodes are laid (a fixture
// root in tmpfs, or the in-memory side of the OS seam) is the business of
// fixture_devices.h and memory_devices.h; what they hold is written here once.
#pragma once

#include <string>
#include <vector>

#include "tests/support/kernel_nodes.h"

namespace android::bench {

struct bench_device {
    const char* name;        // board platform, or the chip for the chip family
    const char* kind;        // the platform kind, as the ratio table shows it
    const char* board;       // ro.board.platform
    const char* chip;        // ro.chipname ("" off the chip family)
    const char* kernel_max;  // /sys/devices/system/cpu/kernel_max
    int cpus;                // CPUs listed in /proc/stat and /proc/schedstat
    const char* gpu_clock_node;
    const char* gpu_clock;
    const char* gpu_load_node;
    const char* gpu_load;
    const char* cpufreq_node;    // the frequency node a tick reads
    bool probes_online;          // reads /sys/devices/system/cpu/online first
    bool counts_schedstat;       // kgsl: /proc/schedstat
    bool reads_heavy_task;       // a heavy-task floor: the vendor node
};

const std::vector<bench_device>& bench_devices();
const bench_device* find_device(const std::string& name);

// One node of a laid device: its device path and its bytes.
struct device_node {
    std::string path;
    std::string bytes;
};

// Every node of the device as it is laid: build.prop, the CPU and GPU nodes,
// the online list, /proc/stat and /proc/schedstat (kgsl) as
// testing::device_proc_stat and testing::device_schedstat give them after
// `since`, and the heavy-task node.
std::vector<device_node> device_nodes(const bench_device& device,
                                      const testing::cpu_time_run& since = {});
// Of those, the nodes that change from tick to tick on a running device
// (/proc/stat, and /proc/schedstat on kgsl), with the bytes device_nodes
// gives them after `since`.
std::vector<device_node> changing_nodes(const bench_device& device,
                                        const testing::cpu_time_run& since);

// Resets the library's module-wide state, runs the platform step of
// initialisation over the nodes laid and raises both limits so that no tick
// reports.
void start_library();

// The device paths that one complete tick opens, in the order it opens them.
std::vector<std::string> tick_nodes(const bench_device& device);

// One complete tick of the library; false when it ended early.
bool tick_completes();

// The reporting channel's stand-in counts what would have been reported.
long reports_sent();

}  // namespace android::bench
