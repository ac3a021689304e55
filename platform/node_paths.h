// The fixed kernel nodes the library may open, beside the per-CPU frequency
// nodes (cpufreq_node_table) and the GPU nodes of the platform table.
#pragma once

namespace android {

inline constexpr char kKernelMaxNode[] = "/sys/devices/system/cpu/kernel_max";
inline constexpr char kOnlineNode[] = "/sys/devices/system/cpu/online";
inline constexpr char kProcStat[] = "/proc/stat";
inline constexpr char kSchedstat[] = "/proc/schedstat";
inline constexpr char kHeavyTaskNode[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";

}  // namespace android
