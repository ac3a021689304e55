#include "platform/platform_table.h"

#include <cstring>

namespace android {

namespace {

constexpr const char kKgslLoad[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr const char kKgslClock[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";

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

}  // namespace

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
const platform_row platform_table[] = {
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

const size_t platform_table_size = sizeof(platform_table) / sizeof(platform_table[0]);

namespace {

const platform_row* find_row(row_key key, const char* name) {
    for (const platform_row& row : platform_table) {
        if (row.key != key) continue;
        for (const char* n : row.names) {
            if (n != nullptr && strcmp(name, n) == 0) return &row;
        }
    }
    return nullptr;
}

}  // namespace

const platform_row* find_board_row(const char* board_platform) {
    return find_row(ROW_BOARD, board_platform);
}

const platform_row* find_chip_row(const char* chip_name) {
    return find_row(ROW_CHIP, chip_name);
}

}  // namespace android
