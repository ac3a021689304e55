// What the library knows about each platform: one row per board and one per
// chip of the chip family. Adding a platform is adding its row (and its tests).
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

// The boards the library knows. Only platform/ compares these: everything
// above it reads what a row says instead.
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

// The chips that have rules of their own; every other chip name is CHIP_OTHER.
enum chip_id : uint8_t {
    CHIP_OTHER,
    CHIP_ZORVEX3100,
    CHIP_ZORVEX3200,
    CHIP_ZORVEX4100,
};

// A board's group. It also selects how the readings parse their nodes: the
// /proc/stat slot rule, the /proc/schedstat count and the GPU node formats.
enum platform_kind : uint8_t {
    PLATFORM_OTHER,
    PLATFORM_FOUR_CPU,    // four_cpu_platforms: slots are CPUs 0 to 3
    PLATFORM_EIGHT_CPU,   // eight_cpu_platforms: slots are the upper cluster
    PLATFORM_CHIP_FAMILY, // board "zorvex" with Mali GPU nodes
};

// When a tick counts as CPU-heavy: more than `cores` active cores at more
// than `freq` kHz.
struct cpu_heavy_rule {
    uint32_t cores;
    int64_t freq;
};

// A rule that a row has, with its place in the detector's first-match list
// of that rule. Board rows and chip rows interleave in those lists, and a
// chip name can stand beside any board (it survives an initialisation on a
// board that does not read it), so where both rows have the rule the lower
// place wins. Place 0: the row has no such rule.
template <typename T>
struct ranked {
    uint8_t place;
    T value;
};

enum row_key : uint8_t {
    ROW_BOARD,  // matched with board_platform
    ROW_CHIP,   // matched with chip_name, on the chip family only for its GPU nodes
};

struct platform_row {
    // The board, or the chip name and its board alias (nullptr where there
    // is none). An alias shares the row's GPU nodes and floor, none of its
    // rules: those belong to names[0] alone.
    const char* names[2];
    // GPU nodes and clock floor (MHz): kgsl boards and chips have them; the
    // chip family's board row has none, its chip row gives them.
    const char* gpu_load_path;
    const char* gpu_clock_path;
    ranked<cpu_heavy_rule> cpu_heavy;
    ranked<int64_t> load_window_floor;  // kHz: below it a tick's sum does not count
    ranked<int32_t> heavy_task_floor;   // the heaviest task's CPU must be above it
    uint32_t gpu_clock_floor;
    row_key key;
    board_id board;       // board rows
    chip_id chip;         // chip rows: CHIP_OTHER where the chip has no rules
    platform_kind kind;   // board rows: the group (and the parsers' rules)
    // Board rows: the CPU whose frequency is read when kernel_max is below 5.
    uint8_t low_cpufreq_cpu;
    // Board rows: the CPU to read is probed from the online list on every tick.
    bool probes_online;
};

extern const platform_row platform_table[];
extern const size_t platform_table_size;

// The board row whose name equals board_platform, or nullptr.
const platform_row* find_board_row(const char* board_platform);
// The chip row that names chip_name, as a chip name or as its alias, or nullptr.
const platform_row* find_chip_row(const char* chip_name);

}  // namespace android
