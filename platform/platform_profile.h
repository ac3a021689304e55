// Platform identity and the kernel nodes selected for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

constexpr size_t kPathBufferSize = 100;      // every node path the library keeps
constexpr size_t kPropertyBufferSize = 92;   // PROP_VALUE_MAX

// Boards the detector knows, resolved from board_platform whenever it is set,
// so the tick never compares strings.
enum board_id : uint8_t {
    BOARD_OTHER,
    BOARD_MSM8974,
    BOARD_APQ8084,
    BOARD_MSM8976,
    BOARD_MSM8952,
    BOARD_MSM8996,
    BOARD_MSM8998,
    BOARD_SDM660,
    BOARD_SDM845,
    BOARD_ZORVEX,  // the chip family: the chip is told by chip_name
};

// The chip names that change a rule of the detector; every other name is CHIP_OTHER.
enum chip_id : uint8_t {
    CHIP_OTHER,
    CHIP_ZORVEX3100,
    CHIP_ZORVEX3200,
    CHIP_ZORVEX4100,
};

// How the CPU slots, the GPU nodes and the online count are read.
enum platform_kind : uint8_t {
    PLATFORM_OTHER,
    PLATFORM_FOUR_CPU,    // four_cpu_platforms: slots are CPUs 0 to 3
    PLATFORM_EIGHT_CPU,   // eight_cpu_platforms: slots are the upper cluster
    PLATFORM_CHIP_FAMILY, // board "zorvex" with Mali GPU nodes
};

struct platform_profile {
    char board_platform[kPropertyBufferSize] = {};
    char chip_name[kPropertyBufferSize] = {};
    int32_t kernel_max = 3;
    char cpufreq_path[kPathBufferSize] = {};
    char gpu_load_path[kPathBufferSize] = {};
    char gpu_clock_path[kPathBufferSize] = {};
    uint32_t gpu_clock_floor = 600;

    // Derived from board_platform and chip_name by platform_classify().
    board_id board = BOARD_OTHER;
    chip_id chip = CHIP_OTHER;
    platform_kind kind = PLATFORM_OTHER;
};

extern platform_profile g_profile;

// Platform groups, compared with board_platform by exact string equality.
extern const char* const four_cpu_platforms[3];
extern const char* const eight_cpu_platforms[5];
extern const char* const kgsl_platforms[8];  // in the order initialisation tests them
extern const char* const chip_family_board;  // "zorvex"

struct kgsl_floor_row {
    const char* board;
    uint32_t floor;  // MHz
};
extern const kgsl_floor_row kgsl_floor_table[8];

struct mali_node_row {
    const char* chip_names[2];  // second is null where the chip has no alias
    const char* gpu_load_path;
    const char* gpu_clock_path;
    uint32_t floor;  // MHz
};
extern const mali_node_row mali_node_table[7];

// Eight rows of 100 bytes, the path zero-padded: row N is CPU N's scaling_cur_freq.
extern const char cpufreq_node_table[8][kPathBufferSize];

inline bool is_kgsl_platform(const platform_profile& p) {
    return p.kind == PLATFORM_FOUR_CPU || p.kind == PLATFORM_EIGHT_CPU;
}

// Recomputes board, chip and kind from board_platform and chip_name.
void platform_classify(platform_profile* profile);

// The platform step of nativeLoadDetectInit: kernel_max, properties, nodes, floor.
void platform_identify();
// Scans the kernel_max node's bytes as fscanf("%02d") would; false (and
// *kernel_max untouched) when nothing converts.
bool scan_kernel_max(const char* data, size_t length, int32_t* kernel_max);

// The CPU index that the first `length` bytes of the online list name on `board`;
// *out_of_range is the rejected second value, or -1 when none was rejected.
int cpu_index_from_online(const char* head, size_t length, board_id board, int* out_of_range);

// Online-CPU probe: the CPU whose frequency "msm8976" and "msm8952" read; 0 on failure.
__attribute__((visibility("default"))) int get_cpufreq_path();

}  // namespace android
