// Platform identity and the kernel nodes selected for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_table.h"

namespace android {

constexpr size_t kPathBufferSize = 100;      // every node path the library keeps
constexpr size_t kPropertyBufferSize = 92;   // PROP_VALUE_MAX

// What the detector and the readings need to know of the platform, resolved
// from its board row and chip row (platform_table.h) whenever board_platform
// or chip_name changes. The defaults are those of a platform that no row
// gives a rule: a fresh profile.
constexpr cpu_heavy_rule kDefaultCpuHeavy = {2, 1500000};
constexpr int64_t kDefaultLoadWindowFloor = 1500001;  // kHz
constexpr uint32_t kDefaultGpuClockFloor = 600;       // MHz

struct platform_rules {
    cpu_heavy_rule cpu_heavy = kDefaultCpuHeavy;
    int64_t load_window_floor = kDefaultLoadWindowFloor;  // kHz
    int32_t heavy_task_floor = 0;
    bool reads_heavy_task = false;  // the heavy-task node is read only where there is a floor
    bool probes_online = false;     // the CPU to read comes from the online list
};

inline bool operator==(const platform_rules& a, const platform_rules& b) {
    return a.cpu_heavy.cores == b.cpu_heavy.cores && a.cpu_heavy.freq == b.cpu_heavy.freq &&
           a.load_window_floor == b.load_window_floor &&
           a.heavy_task_floor == b.heavy_task_floor && a.reads_heavy_task == b.reads_heavy_task &&
           a.probes_online == b.probes_online;
}

struct platform_profile {
    char board_platform[kPropertyBufferSize] = {};
    char chip_name[kPropertyBufferSize] = {};
    int32_t kernel_max = 3;
    char cpufreq_path[kPathBufferSize] = {};
    char gpu_load_path[kPathBufferSize] = {};
    char gpu_clock_path[kPathBufferSize] = {};
    uint32_t gpu_clock_floor = kDefaultGpuClockFloor;

    // Derived from board_platform and chip_name by platform_classify().
    board_id board = BOARD_OTHER;
    chip_id chip = CHIP_OTHER;
    platform_kind kind = PLATFORM_OTHER;
    platform_rules rules;
    // The rows board_platform and chip_name name (the chip row by its name
    // or its alias), as indexes into platform_table; -1 for none.
    int32_t board_row = -1;
    int32_t chip_row = -1;
    bool chip_alias = false;  // chip_name is the chip row's alias
};

extern platform_profile g_profile;

// Eight rows of 100 bytes, the path zero-padded: row N is CPU N's scaling_cur_freq.
inline constexpr const char cpufreq_node_table[8][kPathBufferSize] = {
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu3/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu5/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu6/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu7/cpufreq/scaling_cur_freq",
};

inline bool is_kgsl_platform(const platform_profile& p) {
    return p.kind == PLATFORM_FOUR_CPU || p.kind == PLATFORM_EIGHT_CPU;
}

// Recomputes board, chip, kind and rules from board_platform and chip_name: the
// board's row, and the row of the chip name (not of an alias), each rule
// taking the row with its first match.
void platform_classify(platform_profile* profile);

// The platform step of nativeLoadDetectInit: kernel_max, properties, nodes, floor.
void platform_identify();
// Scans the kernel_max node's bytes as fscanf("%02d") would; false (and
// *kernel_max untouched) when nothing converts.
bool scan_kernel_max(const char* data, size_t length, int32_t* kernel_max);

// The CPU index that the first `length` bytes of the online list name; on a
// probing platform (`probes_online`) CPUs 0 to 3 online lead to the CPU after
// them. *out_of_range is the rejected second value, or -1 when none was rejected.
int cpu_index_from_online(const char* head, size_t length, bool probes_online, int* out_of_range);

// Online-CPU probe: the CPU whose frequency "msm8976" and "msm8952" read; 0 on failure.
__attribute__((visibility("default"))) int get_cpufreq_path();

}  // namespace android
