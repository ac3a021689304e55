// The kernel nodes as the tests and the benchmarks lay them in a fixture root:
// their device paths, and builders of the line-structured nodes' contents.
#pragma once

#include <cstdint>
#include <string>

namespace android::testing {

// Device paths: a fixture root holds each under its own root.
namespace nodes {

constexpr char kKernelMaxNode[] = "/sys/devices/system/cpu/kernel_max";
constexpr char kOnlineNode[] = "/sys/devices/system/cpu/online";
constexpr char kCpu2FreqNode[] = "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq";
constexpr char kCpu4FreqNode[] = "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq";
constexpr char kCpu7FreqNode[] = "/sys/devices/system/cpu/cpu7/cpufreq/scaling_cur_freq";
constexpr char kBuildProp[] = "/system/build.prop";
constexpr char kKgslClockNode[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";
constexpr char kKgslBusyNode[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr char kMali118LoadNode[] = "/sys/devices/11800000.mali/utilization";
constexpr char kMali118ClockNode[] = "/sys/devices/11800000.mali/clock";
constexpr char kMali14acLoadNode[] = "/sys/devices/14ac0000.mali/utilization";
constexpr char kMali14acClockNode[] = "/sys/devices/14ac0000.mali/clock";
constexpr char kMali139LoadNode[] = "/sys/devices/platform/13900000.mali/utilization";
constexpr char kMali139ClockNode[] = "/sys/devices/platform/13900000.mali/clock";
constexpr char kMali175LoadNode[] = "/sys/devices/platform/17500000.mali/utilization";
constexpr char kMali175ClockNode[] = "/sys/devices/platform/17500000.mali/clock";
constexpr char kProcStat[] = "/proc/stat";
constexpr char kSchedstat[] = "/proc/schedstat";
constexpr char kHeavyTaskNode[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";
// Where the host library looks for its trace marker.
constexpr char kTraceMarkerNode[] = "/sys/kernel/tracing/trace_marker";

// CPU `cpu`'s scaling_cur_freq.
std::string cpufreq_node(int cpu);

}  // namespace nodes

// CPU time that has passed since the day of uptime device_proc_stat and
// device_schedstat describe: `jiffies` ticks of the kernel's clock (USER_HZ,
// 100 a second) on every CPU, of which CPU i spent busy_percent[i] percent in
// user time and the rest idle. A device's counters only ever grow by such runs.
struct cpu_time_run {
    uint64_t jiffies = 0;
    unsigned busy_percent[8] = {};
};

// ---- /proc/stat

// One line: a name ("cpu", "cpu4") and the kernel's ten counters, user to
// guest_nice.
std::string proc_stat_line(const std::string& name, const uint64_t (&counters)[10]);
// CPU `cpu`'s line with only user and idle time, every other counter 0.
std::string proc_stat_cpu_line(int cpu, uint64_t user, uint64_t idle);
// A whole /proc/stat: a summary line, `cpu_lines` (the online CPUs' lines,
// in the kernel's order) and the lines that follow them on a device.
std::string proc_stat(const std::string& cpu_lines);
// The /proc/stat of a device with `cpus` CPUs after about a day of uptime:
// ten counters a line and an intr line of one count per interrupt the kernel
// knows. The same bytes on every call; with `since`, the same device that much
// later (the CPU lines and the summary line grown, everything else as it was).
std::string device_proc_stat(int cpus, const cpu_time_run& since = {});

// ---- /proc/schedstat

// /proc/schedstat as the kernel writes it: a "cpuN" line for CPUs 0 to
// cpus - 1 but `offline`, each followed by a domain line.
std::string schedstat(int cpus, int offline = -1);
// The version-15 /proc/schedstat of a device with `cpus` CPUs and two
// scheduling domains a CPU. The same bytes on every call; with `since`, the
// same device that much later (each CPU's run time and time slices grown).
std::string device_schedstat(int cpus, const cpu_time_run& since = {});

}  // namespace android::testing
