#include "platform/platform_profile.h"

#include <cstring>

namespace android {

platform_profile g_profile;

const char* const four_cpu_platforms[3] = {"msm8974", "apq8084", "msm8996"};
const char* const eight_cpu_platforms[5] = {"msm8976", "msm8952", "msm8998", "sdm660", "sdm845"};
const char* const kgsl_platforms[8] = {"msm8974", "apq8084", "msm8976", "msm8952",
                                       "msm8996", "msm8998", "sdm660",  "sdm845"};
const char* const chip_family_board = "zorvex";

const kgsl_floor_row kgsl_floor_table[8] = {
    {"msm8974", 389}, {"apq8084", 500}, {"msm8976", 480}, {"msm8952", 480},
    {"msm8996", 400}, {"msm8998", 414}, {"sdm660", 465},  {"sdm845", 520},
};

const mali_node_row mali_node_table[7] = {
    {{"zorvex1100", "tarn1100"}, "/sys/devices/11800000.mali/utilization",
     "/sys/devices/11800000.mali/clock", 480},
    {{"zorvex1200", "tarn1200"}, "/sys/devices/14ac0000.mali/utilization",
     "/sys/devices/14ac0000.mali/clock", 500},
    {{"zorvex1210", "tarn1210"}, "/sys/devices/14ac0000.mali/utilization",
     "/sys/devices/14ac0000.mali/clock", 500},
    {{"zorvex2100", "tarn2100"}, "/sys/devices/14ac0000.mali/utilization",
     "/sys/devices/14ac0000.mali/clock", 420},
    {{"zorvex3100", "tarn3100"}, "/sys/devices/14ac0000.mali/utilization",
     "/sys/devices/14ac0000.mali/clock", 419},
    {{"zorvex3200", "tarn3200"}, "/sys/devices/platform/13900000.mali/utilization",
     "/sys/devices/platform/13900000.mali/clock", 455},
    {{"zorvex4100", nullptr}, "/sys/devices/platform/17500000.mali/utilization",
     "/sys/devices/platform/17500000.mali/clock", 455},
};

const char cpufreq_node_table[8][kPathBufferSize] = {
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu3/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu5/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu6/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu7/cpufreq/scaling_cur_freq",
};

namespace {

struct board_row {
    const char* name;
    board_id board;
    platform_kind kind;
};

const board_row board_table[] = {
    {"msm8974", BOARD_MSM8974, PLATFORM_FOUR_CPU},  {"apq8084", BOARD_APQ8084, PLATFORM_FOUR_CPU},
    {"msm8996", BOARD_MSM8996, PLATFORM_FOUR_CPU},  {"msm8976", BOARD_MSM8976, PLATFORM_EIGHT_CPU},
    {"msm8952", BOARD_MSM8952, PLATFORM_EIGHT_CPU}, {"msm8998", BOARD_MSM8998, PLATFORM_EIGHT_CPU},
    {"sdm660", BOARD_SDM660, PLATFORM_EIGHT_CPU},   {"sdm845", BOARD_SDM845, PLATFORM_EIGHT_CPU},
    {"zorvex", BOARD_ZORVEX, PLATFORM_CHIP_FAMILY},
};

struct chip_row {
    const char* name;
    chip_id chip;
};

// Only the exact chip names count: board aliases ("tarn3100") match no rule.
const chip_row chip_table[] = {
    {"zorvex3100", CHIP_ZORVEX3100},
    {"zorvex3200", CHIP_ZORVEX3200},
    {"zorvex4100", CHIP_ZORVEX4100},
};

}  // namespace

void platform_classify(platform_profile* p) {
    p->board = BOARD_OTHER;
    p->kind = PLATFORM_OTHER;
    for (const board_row& row : board_table) {
        if (strcmp(p->board_platform, row.name) == 0) {
            p->board = row.board;
            p->kind = row.kind;
            break;
        }
    }
    p->chip = CHIP_OTHER;
    for (const chip_row& row : chip_table) {
        if (strcmp(p->chip_name, row.name) == 0) {
            p->chip = row.chip;
            break;
        }
    }
}

void platform_identify() {}

}  // namespace android
