// The devices the benchmarks tick on: one per platform kind, laid out as a
// fixture root in tmpfs with node contents as a real device shows them.
#pragma once

#include <string>
#include <vector>

namespace android::bench {

// Where the tick's /proc/stat comes from.
enum stat_source {
    STAT_FIXTURE,  // a file like a real device's, long intr line included
    STAT_HOST,     // a symbolic link to the host's own /proc/stat
};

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
const char* stat_source_name(stat_source source);

// Creates the fixture root (in /dev/shm where it exists) and points ZELM_ROOT
// at it; the library reads ZELM_ROOT once, so one root serves the whole
// process and every device is laid into it in turn. Returns the root.
const std::string& bench_root();
// True when the root lives in a tmpfs.
bool bench_root_is_tmpfs();

// Lays `device` into the root (replacing the previous device), resets the
// library's module-wide state, runs the platform step of initialisation and
// raises both limits so that no tick reports.
void lay_device(const bench_device& device, stat_source source);

// Trace counters on (a trace marker laid in the root, and found) or off (no
// marker). lay_device clears the root, so call this after it; false when
// the library does not see the state asked for.
bool set_trace_marker(bool on);
std::string trace_marker_path();

// The device paths that one complete tick opens, in the order it opens them.
std::vector<std::string> tick_nodes(const bench_device& device);
// A device path as the library opens it: under the root.
std::string rooted(const std::string& node);

// One complete tick of the library; false when it ended early.
bool tick_completes();

// The reporting channel's stand-in counts what would have been reported.
long reports_sent();

// The devices' /proc/stat and /proc/schedstat are laid with
// testing::device_proc_stat and testing::device_schedstat
// (tests/support/kernel_nodes.h).

}  // namespace android::bench
