#include "platform/platform_profile.h"

#include <cstdio>
#include <cstring>

#include "os/node_file.h"
#include "os/zelm_os.h"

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

namespace {

static_assert(kPropertyBufferSize >= PROP_VALUE_MAX,
              "a property value and its NUL must fit the profile's buffers");

constexpr const char kKernelMaxNode[] = "/sys/devices/system/cpu/kernel_max";
constexpr const char kKgslGpuLoadNode[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr const char kKgslGpuClockNode[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";

// The white space that a scanf directive skips, in the C locale.
bool is_scan_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies a NUL-terminated string into a fixed buffer, cutting it if it does not fit.
template <size_t N>
void copy_bounded(char (&dst)[N], const char* src) {
    size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Reads a property into one of the profile's buffers and re-derives the ids, so
// board, chip and kind always describe the strings they came from.
void read_profile_property(const char* name, char (&dst)[kPropertyBufferSize]) {
    char value[kPropertyBufferSize + 1] = {};  // one spare byte that stays NUL
    __system_property_get(name, value);
    copy_bounded(dst, value);
    platform_classify(&g_profile);
}

bool read_kernel_max(int32_t* kernel_max) {
    node_file file;
    if (!node_open(&file, kKernelMaxNode, kAttributeReadCap)) return false;
    // The scan skips any run of white space and then looks at two bytes at most,
    // so the buffer only has to hold those two once the white space is dropped.
    // White space past the cap is the node's end, as for every sysfs attribute.
    char buf[16];
    size_t have = 0;
    size_t n;
    while ((n = node_read(&file, buf + have, sizeof(buf) - have)) > 0) {
        have += n;
        size_t skip = 0;
        while (skip < have && is_scan_space(buf[skip])) ++skip;
        memmove(buf, buf + skip, have - skip);
        have -= skip;
        if (have >= 2) break;
    }
    node_close(&file);
    scan_kernel_max(buf, have, kernel_max);
    return true;
}

}  // namespace

bool scan_kernel_max(const char* data, size_t length, int32_t* kernel_max) {
    size_t i = 0;
    while (i < length && is_scan_space(data[i])) ++i;
    // "%02d": a field of at most two bytes. A NUL byte in the file is an ordinary
    // byte that ends the number; in a C string it would end the input instead, so
    // it is replaced by a byte that no conversion accepts.
    char field[3] = {};
    size_t n = 0;
    for (; n < 2 && i < length; ++n, ++i) field[n] = data[i] == '\0' ? '?' : data[i];
    int value;
    if (sscanf(field, "%02d", &value) != 1) return false;
    *kernel_max = value;
    return true;
}

void platform_identify() {
    if (!read_kernel_max(&g_profile.kernel_max)) return;

    read_profile_property("ro.board.platform", g_profile.board_platform);

    int cpu = 0;
    if (g_profile.kernel_max >= 5) {
        cpu = 4;
    } else if (g_profile.board == BOARD_MSM8996) {
        cpu = 2;
    }
    memcpy(g_profile.cpufreq_path, cpufreq_node_table[cpu], kPathBufferSize);

    for (const kgsl_floor_row& row : kgsl_floor_table) {
        if (strcmp(g_profile.board_platform, row.board) == 0) {
            copy_bounded(g_profile.gpu_load_path, kKgslGpuLoadNode);
            copy_bounded(g_profile.gpu_clock_path, kKgslGpuClockNode);
            g_profile.gpu_clock_floor = row.floor;
            return;
        }
    }

    // Any other board keeps the chip name, nodes and floor of an earlier initialisation.
    if (strcmp(g_profile.board_platform, chip_family_board) != 0) return;

    read_profile_property("ro.chipname", g_profile.chip_name);
    for (const mali_node_row& row : mali_node_table) {
        for (const char* name : row.chip_names) {
            if (name != nullptr && strcmp(g_profile.chip_name, name) == 0) {
                copy_bounded(g_profile.gpu_load_path, row.gpu_load_path);
                copy_bounded(g_profile.gpu_clock_path, row.gpu_clock_path);
                g_profile.gpu_clock_floor = row.floor;
                return;
            }
        }
    }
}

}  // namespace android
