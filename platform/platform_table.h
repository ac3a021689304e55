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
#ifdef ZELM_TEST_EXTRA_ROW
    BOARD_ZELM9000,
#endif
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
    PLATFORM_KIND_COUNT,
};

// What a kind decides for the readings and the GPU rule: each reading and
// the GPU streak read these fields where they once asked which kind it was.

// Which /proc/stat lines fill the four slots.
enum slot_order : uint8_t {
    SLOTS_NONE,       // no slot is filled
    SLOTS_BY_CPU,     // CPU first_slot_cpu + N fills slot N
    SLOTS_AS_LISTED,  // the lines of CPUs first_slot_cpu to +3 fill the slots in the order listed
};

enum gpu_load_format : uint8_t {
    GPU_LOAD_NONE,        // no load rule: every reading is the no-load marker
    GPU_LOAD_BUSY_TOTAL,  // two numbers, busy*100/total
    GPU_LOAD_PERCENT,     // one number, the percentage
};

enum gpu_streak_rule : uint8_t {
    GPU_STREAK_NONE,                  // the streak never changes
    GPU_STREAK_SATURATED_UNTIL_IDLE,  // saturated ticks count, only a clearly idle GPU restarts it
    GPU_STREAK_CONSECUTIVE,           // saturated ticks at the floor in a row
};

enum active_cores_source : uint8_t {
    ACTIVE_CORES_NONE,             // stays 0
    ACTIVE_CORES_SCHEDSTAT,        // /proc/schedstat lines whose word starts with "cpu"
    ACTIVE_CORES_SCHEDSTAT_CPU0_7, // the same, the word "cpu0" to "cpu7" only
    ACTIVE_CORES_LOADED_SLOTS,     // slots whose load is 1 or more
};

struct kind_record {
    const char* name;           // as the description names it; nullptr: not described
    int64_t gpu_clock_divisor;  // the clock node's value over it is MHz
    uint64_t gpu_saturated_at;  // a load at or above it is saturated
    uint64_t gpu_idle_at;       // saturated_until_idle: a load at or below it restarts the streak
    int32_t active_cores_cap;   // the count stops there
    slot_order slots;
    uint8_t first_slot_cpu;     // slots 0 to 3 are this CPU's line and the next three's
    gpu_load_format gpu_load;
    gpu_streak_rule gpu_streak;
    active_cores_source active_cores;
};

constexpr kind_record kind_rules(const char* name, slot_order slots, uint8_t first_slot_cpu,
                                 int64_t gpu_clock_divisor, gpu_load_format gpu_load,
                                 gpu_streak_rule gpu_streak, uint64_t gpu_saturated_at,
                                 uint64_t gpu_idle_at, active_cores_source active_cores,
                                 int32_t active_cores_cap) noexcept {
    return {name,     gpu_clock_divisor, gpu_saturated_at, gpu_idle_at, active_cores_cap,
            slots,    first_slot_cpu,    gpu_load,         gpu_streak,  active_cores};
}

// Indexed by platform_kind.
inline constexpr kind_record kind_table[] = {
    // No kind: nothing is read but the GPU clock, left over from an earlier
    // initialisation, which is scaled as kgsl's.
    kind_rules(nullptr, SLOTS_NONE, 0, 1000000, GPU_LOAD_NONE, GPU_STREAK_NONE, 0, 0,
               ACTIVE_CORES_NONE, 0),
    kind_rules("four_cpu", SLOTS_BY_CPU, 0, 1000000, GPU_LOAD_BUSY_TOTAL,
               GPU_STREAK_SATURATED_UNTIL_IDLE, 98, 49, ACTIVE_CORES_SCHEDSTAT, 4),
    kind_rules("eight_cpu", SLOTS_AS_LISTED, 4, 1000000, GPU_LOAD_BUSY_TOTAL,
               GPU_STREAK_SATURATED_UNTIL_IDLE, 98, 49, ACTIVE_CORES_SCHEDSTAT_CPU0_7, 8),
    kind_rules("chip_family", SLOTS_BY_CPU, 4, 1, GPU_LOAD_PERCENT, GPU_STREAK_CONSECUTIVE, 96, 0,
               ACTIVE_CORES_LOADED_SLOTS, 4),
};
inline constexpr size_t kind_table_size = sizeof(kind_table) / sizeof(kind_record);
static_assert(kind_table_size == PLATFORM_KIND_COUNT, "one record per kind");

// Whether the kind's online count comes from /proc/schedstat.
constexpr bool counts_schedstat(const kind_record& k) noexcept {
    return k.active_cores == ACTIVE_CORES_SCHEDSTAT || k.active_cores == ACTIVE_CORES_SCHEDSTAT_CPU0_7;
}

constexpr const kind_record& kind_of(platform_kind kind) noexcept {
    return kind_table[static_cast<size_t>(kind) < kind_table_size ? kind : PLATFORM_OTHER];
}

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

namespace platform_rows {

// Pointers to the literals, not arrays of their own: the table is an inline
// variable, and may refer only to what every file sees as the same.
constexpr const char* kKgslLoad = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr const char* kKgslClock = "/sys/class/kgsl/kgsl-3d0/gpuclk";

constexpr ranked<cpu_heavy_rule> cpu_heavy(uint8_t place, uint32_t cores,
                                           int64_t freq) noexcept {
    return {place, {cores, freq}};
}
constexpr ranked<int64_t> window_floor(uint8_t place, int64_t khz) noexcept {
    return {place, khz};
}
constexpr ranked<int32_t> heavy_floor(uint8_t place, int32_t cpu) noexcept {
    return {place, cpu};
}

constexpr ranked<cpu_heavy_rule> kNoCpuHeavy = {0, {0, 0}};
constexpr ranked<int64_t> kNoWindowFloor = {0, 0};
constexpr ranked<int32_t> kNoHeavyFloor = {0, 0};

constexpr platform_row board_row(const char* name, board_id board, platform_kind kind,
                                 const char* gpu_load_path, const char* gpu_clock_path,
                                 uint32_t gpu_clock_floor, uint8_t low_cpufreq_cpu,
                                 bool probes_online, ranked<cpu_heavy_rule> cpu_heavy,
                                 ranked<int64_t> load_window_floor,
                                 ranked<int32_t> heavy_task_floor) noexcept {
    return {{name, nullptr}, gpu_load_path, gpu_clock_path, cpu_heavy, load_window_floor,
            heavy_task_floor, gpu_clock_floor, ROW_BOARD, board, CHIP_OTHER, kind,
            low_cpufreq_cpu, probes_online};
}

constexpr platform_row chip_row(const char* name, const char* alias, chip_id chip,
                                const char* gpu_load_path, const char* gpu_clock_path,
                                uint32_t gpu_clock_floor, ranked<cpu_heavy_rule> cpu_heavy,
                                ranked<int64_t> load_window_floor,
                                ranked<int32_t> heavy_task_floor) noexcept {
    return {{name, alias}, gpu_load_path, gpu_clock_path, cpu_heavy, load_window_floor,
            heavy_task_floor, gpu_clock_floor, ROW_CHIP, BOARD_OTHER, chip, PLATFORM_OTHER,
            0, false};
}

// The places of the three rule lists, first match winning (the last line of
// each list, for a platform that none of its rows matches, is the default of
// platform_rules):
//
//   CPU-heavy rule        1 msm8976, msm8952   2 sdm660   3 zorvex3100
//                         4 zorvex3200, msm8998   5 sdm845   6 zorvex4100
//                         7 msm8996            (else 2 cores, 1500000 kHz)
//   load-window floor     1 msm8976, msm8952, msm8996, msm8998, sdm660
//                         2 zorvex3100, zorvex3200   3 sdm845   (else 1500001)
//   heavy-task floor      1 msm8998, sdm845, zorvex3100, zorvex3200, zorvex4100
//                         2 msm8996            (else none: the node is not read)
//
// Board rows come in the order initialisation tests them, then the chip rows
// in the order it looks a chip name up.
inline constexpr platform_row table[] = {
    // board_row: name, id, group, GPU load node, GPU clock node, clock floor,
    //   CPU read at a low kernel_max, probes; CPU-heavy rule, load-window
    //   floor, heavy-task floor
    // chip_row: name, alias, id, GPU load node, GPU clock node, clock floor;
    //   the same three rules
    board_row("msm8974", BOARD_MSM8974, PLATFORM_FOUR_CPU,
              kKgslLoad, kKgslClock, 389, 0, false,
              kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),
    board_row("apq8084", BOARD_APQ8084, PLATFORM_FOUR_CPU,
              kKgslLoad, kKgslClock, 500, 0, false,
              kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),
    board_row("msm8976", BOARD_MSM8976, PLATFORM_EIGHT_CPU,
              kKgslLoad, kKgslClock, 480, 0, true,
              cpu_heavy(1, 4, 1100000), window_floor(1, 1100001), kNoHeavyFloor),
    board_row("msm8952", BOARD_MSM8952, PLATFORM_EIGHT_CPU,
              kKgslLoad, kKgslClock, 480, 0, true,
              cpu_heavy(1, 4, 1100000), window_floor(1, 1100001), kNoHeavyFloor),
    board_row("msm8996", BOARD_MSM8996, PLATFORM_FOUR_CPU,
              kKgslLoad, kKgslClock, 400, 2, false,
              cpu_heavy(7, 2, 1400000), window_floor(1, 1100001), heavy_floor(2, 2)),
    board_row("msm8998", BOARD_MSM8998, PLATFORM_EIGHT_CPU,
              kKgslLoad, kKgslClock, 414, 0, false,
              cpu_heavy(4, 4, 1400000), window_floor(1, 1100001), heavy_floor(1, 3)),
    board_row("sdm660", BOARD_SDM660, PLATFORM_EIGHT_CPU,
              kKgslLoad, kKgslClock, 465, 0, false,
              cpu_heavy(2, 4, 1300000), window_floor(1, 1100001), kNoHeavyFloor),
    board_row("sdm845", BOARD_SDM845, PLATFORM_EIGHT_CPU,
              kKgslLoad, kKgslClock, 520, 0, false,
              cpu_heavy(5, 4, 1600000), window_floor(3, 1459200), heavy_floor(1, 3)),
#ifdef ZELM_TEST_EXTRA_ROW
    // A board that exists only in the test build of the library that shows a
    // new row reaching every reader of the table.
    board_row("zelm9000", BOARD_ZELM9000, PLATFORM_EIGHT_CPU,
              kKgslLoad, kKgslClock, 432, 0, false,
              cpu_heavy(5, 4, 1700000), window_floor(3, 1500000), heavy_floor(1, 3)),
#endif
    // The chip family: its GPU nodes and floor come from the chip row.
    board_row("zorvex", BOARD_ZORVEX, PLATFORM_CHIP_FAMILY,
              nullptr, nullptr, 0, 0, false,
              kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),

    chip_row("zorvex1100", "tarn1100", CHIP_OTHER,
             "/sys/devices/11800000.mali/utilization",
             "/sys/devices/11800000.mali/clock", 480,
             kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),
    chip_row("zorvex1200", "tarn1200", CHIP_OTHER,
             "/sys/devices/14ac0000.mali/utilization",
             "/sys/devices/14ac0000.mali/clock", 500,
             kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),
    chip_row("zorvex1210", "tarn1210", CHIP_OTHER,
             "/sys/devices/14ac0000.mali/utilization",
             "/sys/devices/14ac0000.mali/clock", 500,
             kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),
    chip_row("zorvex2100", "tarn2100", CHIP_OTHER,
             "/sys/devices/14ac0000.mali/utilization",
             "/sys/devices/14ac0000.mali/clock", 420,
             kNoCpuHeavy, kNoWindowFloor, kNoHeavyFloor),
    chip_row("zorvex3100", "tarn3100", CHIP_ZORVEX3100,
             "/sys/devices/14ac0000.mali/utilization",
             "/sys/devices/14ac0000.mali/clock", 419,
             cpu_heavy(3, 4, 1200000), window_floor(2, 1352000), heavy_floor(1, 3)),
    chip_row("zorvex3200", "tarn3200", CHIP_ZORVEX3200,
             "/sys/devices/platform/13900000.mali/utilization",
             "/sys/devices/platform/13900000.mali/clock", 455,
             cpu_heavy(4, 4, 1400000), window_floor(2, 1352000), heavy_floor(1, 3)),
    chip_row("zorvex4100", nullptr, CHIP_ZORVEX4100,
             "/sys/devices/platform/17500000.mali/utilization",
             "/sys/devices/platform/17500000.mali/clock", 455,
             cpu_heavy(6, 4, 1500000), kNoWindowFloor, heavy_floor(1, 3)),
};

}  // namespace platform_rows

// Every row, in the order described above.
inline constexpr const auto& platform_table = platform_rows::table;
inline constexpr size_t platform_table_size = sizeof(platform_rows::table) / sizeof(platform_row);

// The board row whose name equals board_platform, or nullptr.
const platform_row* find_board_row(const char* board_platform);
// The chip row that names chip_name, as a chip name or as its alias, or nullptr.
const platform_row* find_chip_row(const char* chip_name);

}  // namespace android
