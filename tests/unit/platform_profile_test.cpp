// Platform identification: kernel_max, the two properties, and the nodes and
// floor chosen from them, over first and repeated initialisations.
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "os/zelm_os.h"
#include "platform/platform_profile.h"
#include "tests/support/fixture_root.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using testing::reset_library_state;
using testing::shared_root;

constexpr char kKernelMaxNode[] = "/sys/devices/system/cpu/kernel_max";
constexpr char kBuildProp[] = "/system/build.prop";
constexpr char kKgslBusy[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr char kKgslClock[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";

std::string cpu_node(int cpu) {
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq";
}

std::string build_prop(const std::string& board, const std::string& chip) {
    return "# fixture\nro.board.platform=" + board + "\nro.chipname=" + chip + "\n";
}

// Lays kernel_max and build.prop into the fixture root.
void lay_device(const std::string& kernel_max, const std::string& board,
                const std::string& chip = "") {
    shared_root().write(kKernelMaxNode, kernel_max);
    shared_root().write(kBuildProp, build_prop(board, chip));
}

// The ids must always be the ones the strings give.
void expect_ids_match_strings() {
    platform_profile derived = g_profile;
    platform_classify(&derived);
    EXPECT_EQ(g_profile.board, derived.board);
    EXPECT_EQ(g_profile.chip, derived.chip);
    EXPECT_EQ(g_profile.kind, derived.kind);
}

void expect_no_gpu_nodes() {
    EXPECT_STREQ(g_profile.gpu_load_path, "");
    EXPECT_STREQ(g_profile.gpu_clock_path, "");
    EXPECT_EQ(g_profile.gpu_clock_floor, 600u);
}

void expect_same_profile(const platform_profile& a, const platform_profile& b) {
    EXPECT_EQ(0, memcmp(a.board_platform, b.board_platform, sizeof(a.board_platform)));
    EXPECT_EQ(0, memcmp(a.chip_name, b.chip_name, sizeof(a.chip_name)));
    EXPECT_EQ(a.kernel_max, b.kernel_max);
    EXPECT_EQ(0, memcmp(a.cpufreq_path, b.cpufreq_path, sizeof(a.cpufreq_path)));
    EXPECT_EQ(0, memcmp(a.gpu_load_path, b.gpu_load_path, sizeof(a.gpu_load_path)));
    EXPECT_EQ(0, memcmp(a.gpu_clock_path, b.gpu_clock_path, sizeof(a.gpu_clock_path)));
    EXPECT_EQ(a.gpu_clock_floor, b.gpu_clock_floor);
    EXPECT_EQ(a.board, b.board);
    EXPECT_EQ(a.chip, b.chip);
    EXPECT_EQ(a.kind, b.kind);
}

std::string test_name(std::string s) {
    for (char& c : s) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return s.empty() ? "empty" : s;
}

class PlatformIdentify : public ::testing::Test {
  protected:
    void SetUp() override { reset_library_state(); }
};

// ---- kgsl platforms

struct kgsl_case {
    const char* board;
    const char* kernel_max;
    board_id id;
    platform_kind kind;
    uint32_t floor;
    int cpu;  // whose scaling_cur_freq is read
};

class KgslPlatform : public PlatformIdentify, public ::testing::WithParamInterface<kgsl_case> {};

TEST_P(KgslPlatform, SelectsKgslNodesFloorAndCpuNode) {
    const kgsl_case& c = GetParam();
    // ro.chipname is set, but only the chip family reads it.
    lay_device(c.kernel_max, c.board, "zorvex1100");
    platform_identify();

    EXPECT_STREQ(g_profile.board_platform, c.board);
    EXPECT_STREQ(g_profile.chip_name, "");
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(c.cpu));
    EXPECT_STREQ(g_profile.gpu_load_path, kKgslBusy);
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClock);
    EXPECT_EQ(g_profile.gpu_clock_floor, c.floor);
    EXPECT_EQ(g_profile.board, c.id);
    EXPECT_EQ(g_profile.kind, c.kind);
    EXPECT_TRUE(is_kgsl_platform(g_profile));
    expect_ids_match_strings();
}

INSTANTIATE_TEST_SUITE_P(
        Boards, KgslPlatform,
        ::testing::Values(
                kgsl_case{"msm8974", "3\n", BOARD_MSM8974, PLATFORM_FOUR_CPU, 389, 0},
                kgsl_case{"msm8974", "4\n", BOARD_MSM8974, PLATFORM_FOUR_CPU, 389, 0},
                kgsl_case{"apq8084", "3\n", BOARD_APQ8084, PLATFORM_FOUR_CPU, 500, 0},
                kgsl_case{"msm8996", "3\n", BOARD_MSM8996, PLATFORM_FOUR_CPU, 400, 2},
                kgsl_case{"msm8996", "4\n", BOARD_MSM8996, PLATFORM_FOUR_CPU, 400, 2},
                kgsl_case{"msm8996", "7\n", BOARD_MSM8996, PLATFORM_FOUR_CPU, 400, 4},
                kgsl_case{"msm8976", "7\n", BOARD_MSM8976, PLATFORM_EIGHT_CPU, 480, 4},
                kgsl_case{"msm8952", "7\n", BOARD_MSM8952, PLATFORM_EIGHT_CPU, 480, 4},
                kgsl_case{"msm8998", "7\n", BOARD_MSM8998, PLATFORM_EIGHT_CPU, 414, 4},
                kgsl_case{"sdm660", "7\n", BOARD_SDM660, PLATFORM_EIGHT_CPU, 465, 4},
                kgsl_case{"sdm845", "7\n", BOARD_SDM845, PLATFORM_EIGHT_CPU, 520, 4},
                kgsl_case{"sdm845", "5\n", BOARD_SDM845, PLATFORM_EIGHT_CPU, 520, 4},
                kgsl_case{"sdm845", "3\n", BOARD_SDM845, PLATFORM_EIGHT_CPU, 520, 0}),
        [](const ::testing::TestParamInfo<kgsl_case>& info) {
            return test_name(std::string(info.param.board) + "_kernel_max_" +
                             info.param.kernel_max);
        });

// ---- the chip family

struct chip_case {
    const char* chip;
    const char* load_path;
    const char* clock_path;
    uint32_t floor;
    chip_id id;
};

class ChipFamily : public PlatformIdentify, public ::testing::WithParamInterface<chip_case> {};

TEST_P(ChipFamily, SelectsTheRowOfTheChipName) {
    const chip_case& c = GetParam();
    lay_device("7\n", "zorvex", c.chip);
    platform_identify();

    EXPECT_STREQ(g_profile.board_platform, "zorvex");
    EXPECT_STREQ(g_profile.chip_name, c.chip);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));
    EXPECT_STREQ(g_profile.gpu_load_path, c.load_path);
    EXPECT_STREQ(g_profile.gpu_clock_path, c.clock_path);
    EXPECT_EQ(g_profile.gpu_clock_floor, c.floor);
    EXPECT_EQ(g_profile.board, BOARD_ZORVEX);
    EXPECT_EQ(g_profile.kind, PLATFORM_CHIP_FAMILY);
    EXPECT_EQ(g_profile.chip, c.id);
    EXPECT_FALSE(is_kgsl_platform(g_profile));
    expect_ids_match_strings();
}

constexpr char k118Load[] = "/sys/devices/11800000.mali/utilization";
constexpr char k118Clock[] = "/sys/devices/11800000.mali/clock";
constexpr char k14aLoad[] = "/sys/devices/14ac0000.mali/utilization";
constexpr char k14aClock[] = "/sys/devices/14ac0000.mali/clock";
constexpr char k139Load[] = "/sys/devices/platform/13900000.mali/utilization";
constexpr char k139Clock[] = "/sys/devices/platform/13900000.mali/clock";
constexpr char k175Load[] = "/sys/devices/platform/17500000.mali/utilization";
constexpr char k175Clock[] = "/sys/devices/platform/17500000.mali/clock";

INSTANTIATE_TEST_SUITE_P(
        Chips, ChipFamily,
        ::testing::Values(chip_case{"zorvex1100", k118Load, k118Clock, 480, CHIP_OTHER},
                          chip_case{"tarn1100", k118Load, k118Clock, 480, CHIP_OTHER},
                          chip_case{"zorvex1200", k14aLoad, k14aClock, 500, CHIP_OTHER},
                          chip_case{"tarn1200", k14aLoad, k14aClock, 500, CHIP_OTHER},
                          chip_case{"zorvex1210", k14aLoad, k14aClock, 500, CHIP_OTHER},
                          chip_case{"tarn1210", k14aLoad, k14aClock, 500, CHIP_OTHER},
                          chip_case{"zorvex2100", k14aLoad, k14aClock, 420, CHIP_OTHER},
                          chip_case{"tarn2100", k14aLoad, k14aClock, 420, CHIP_OTHER},
                          chip_case{"zorvex3100", k14aLoad, k14aClock, 419, CHIP_ZORVEX3100},
                          // The alias shares the row but none of the chip's own rules.
                          chip_case{"tarn3100", k14aLoad, k14aClock, 419, CHIP_OTHER},
                          chip_case{"zorvex3200", k139Load, k139Clock, 455, CHIP_ZORVEX3200},
                          chip_case{"tarn3200", k139Load, k139Clock, 455, CHIP_OTHER},
                          chip_case{"zorvex4100", k175Load, k175Clock, 455, CHIP_ZORVEX4100}),
        [](const ::testing::TestParamInfo<chip_case>& info) { return test_name(info.param.chip); });

class UnknownChip : public PlatformIdentify, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnknownChip, LeavesTheDetectorInert) {
    lay_device("3\n", "zorvex", GetParam());
    platform_identify();

    EXPECT_STREQ(g_profile.chip_name, GetParam());
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(0));
    expect_no_gpu_nodes();
    EXPECT_EQ(g_profile.board, BOARD_ZORVEX);
    EXPECT_EQ(g_profile.kind, PLATFORM_CHIP_FAMILY);
    EXPECT_EQ(g_profile.chip, CHIP_OTHER);
    expect_ids_match_strings();
}

// "tarn4100": the one chip without a board alias.
INSTANTIATE_TEST_SUITE_P(Names, UnknownChip,
                         ::testing::Values("tarn4100", "zorvex9999", "", "Zorvex1100",
                                           "zorvex1100 ", "zorvex110"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return test_name(info.param);
                         });

// ---- boards that are not recognised

class UnknownBoard : public PlatformIdentify, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnknownBoard, LeavesTheDetectorInertAndReadsNoChipName) {
    lay_device("3\n", GetParam(), "zorvex1100");
    platform_identify();

    EXPECT_STREQ(g_profile.board_platform, GetParam());
    EXPECT_STREQ(g_profile.chip_name, "");
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(0));
    expect_no_gpu_nodes();
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_EQ(g_profile.kind, PLATFORM_OTHER);
    expect_ids_match_strings();
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownBoard,
                         ::testing::Values("msm8953", "", "MSM8996", "msm899", "sdm845 ",
                                           "zorvex1100", "tarn"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return test_name(info.param);
                         });

TEST_F(PlatformIdentify, MissingOrUnreadableBuildPropReadsEmptyProperties) {
    shared_root().write(kKernelMaxNode, "7\n");
    shared_root().remove(kBuildProp);
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "");
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));
    expect_no_gpu_nodes();

    reset_library_state();
    shared_root().make_dir(kBuildProp);
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "");
    EXPECT_EQ(g_profile.kernel_max, 7);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));
    expect_no_gpu_nodes();
    expect_ids_match_strings();
}

// ---- kernel_max

TEST_F(PlatformIdentify, UnreadableKernelMaxOnFirstInitialisationChangesNothing) {
    shared_root().write(kBuildProp, build_prop("msm8996", ""));
    for (bool dangling : {false, true}) {
        reset_library_state();
        if (dangling) {
            shared_root().symlink("/nonexistent/kernel_max", kKernelMaxNode);
        } else {
            shared_root().remove(kKernelMaxNode);
        }
        platform_identify();
        expect_same_profile(g_profile, platform_profile{});
    }
}

TEST_F(PlatformIdentify, UnreadableKernelMaxKeepsTheEarlierProfile) {
    lay_device("7\n", "zorvex", "zorvex3100");
    platform_identify();
    const platform_profile before = g_profile;
    ASSERT_STREQ(before.gpu_clock_path, k14aClock);

    shared_root().remove(kKernelMaxNode);
    shared_root().write(kBuildProp, build_prop("msm8996", "tarn1100"));
    platform_identify();
    expect_same_profile(g_profile, before);
}

// A directory opens but reads nothing: the scan converts nothing and the rest goes on.
TEST_F(PlatformIdentify, KernelMaxDirectoryKeepsKernelMaxAndGoesOn) {
    shared_root().make_dir(kKernelMaxNode);
    shared_root().write(kBuildProp, build_prop("msm8996", ""));
    g_profile.kernel_max = 6;
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, 6);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 400u);
}

struct kernel_max_case {
    std::string content;
    std::optional<int32_t> value;  // nullopt: nothing converts
};

void PrintTo(const kernel_max_case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.content.substr(0, 24))
        << (c.content.size() > 24 ? "... (" + std::to_string(c.content.size()) + " bytes)" : "")
        << " -> "
        << (c.value ? std::to_string(*c.value) : std::string("unchanged"));
}

class KernelMaxContent : public PlatformIdentify,
                         public ::testing::WithParamInterface<kernel_max_case> {};

// What the C library's own fscanf makes of the same file.
std::optional<int32_t> fscanf_oracle(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return std::nullopt;
    int value = 0;
    int n = fscanf(f, "%02d", &value);
    fclose(f);
    if (n != 1) return std::nullopt;
    return value;
}

TEST_P(KernelMaxContent, ScansAsFscanfTwoDigitField) {
    const kernel_max_case& c = GetParam();
    lay_device(c.content, "msm8996");
    ASSERT_EQ(fscanf_oracle(shared_root().path() + kKernelMaxNode), c.value);

    constexpr int32_t kUnset = 42;
    g_profile.kernel_max = kUnset;
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, c.value.value_or(kUnset));
    EXPECT_STREQ(g_profile.board_platform, "msm8996");
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(c.value.value_or(kUnset) >= 5 ? 4 : 2));

    int32_t parsed = kUnset;
    EXPECT_EQ(scan_kernel_max(c.content.data(), c.content.size(), &parsed), c.value.has_value());
    EXPECT_EQ(parsed, c.value.value_or(kUnset));
}

using std::string_literals::operator""s;

INSTANTIATE_TEST_SUITE_P(
        Contents, KernelMaxContent,
        ::testing::Values(kernel_max_case{"3\n", 3}, kernel_max_case{"7", 7},
                          kernel_max_case{"123", 12}, kernel_max_case{"", std::nullopt},
                          kernel_max_case{" 5", 5}, kernel_max_case{"-1", -1},
                          kernel_max_case{"-12\n", -1}, kernel_max_case{"+7", 7},
                          kernel_max_case{"-", std::nullopt}, kernel_max_case{"- 5", std::nullopt},
                          kernel_max_case{"x", std::nullopt}, kernel_max_case{"9x", 9},
                          kernel_max_case{"1 2", 1}, kernel_max_case{"007", 0},
                          kernel_max_case{"0x1f", 0}, kernel_max_case{"\r\n\t\v\f8", 8},
                          kernel_max_case{"  \n", std::nullopt},
                          kernel_max_case{"\0"s, std::nullopt}, kernel_max_case{"7\0"s, 7},
                          kernel_max_case{"\0" "7"s, std::nullopt},
                          kernel_max_case{"-\0" "5"s, std::nullopt},
                          // White space runs longer than any read buffer.
                          kernel_max_case{std::string(14, ' ') + "42", 42},
                          kernel_max_case{std::string(15, ' ') + "42", 42},
                          kernel_max_case{std::string(16, '\n') + "6", 6},
                          kernel_max_case{std::string(5000, ' ') + "-6", -6},
                          kernel_max_case{std::string(5000, ' '), std::nullopt}));

// ---- repeated initialisation

TEST_F(PlatformIdentify, UnconvertibleKernelMaxKeepsTheEarlierValue) {
    lay_device("7\n", "msm8996");
    platform_identify();
    ASSERT_EQ(g_profile.cpufreq_path, cpu_node(4));

    lay_device("x\n", "msm8996");
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, 7);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));

    lay_device("3\n", "msm8996");
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(2));
}

TEST_F(PlatformIdentify, UnknownBoardKeepsGpuNodesFloorAndChipName) {
    lay_device("7\n", "zorvex", "zorvex3100");
    platform_identify();

    lay_device("3\n", "msm8953", "tarn1100");
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "msm8953");
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(0));
    EXPECT_STREQ(g_profile.chip_name, "zorvex3100");
    EXPECT_STREQ(g_profile.gpu_load_path, k14aLoad);
    EXPECT_STREQ(g_profile.gpu_clock_path, k14aClock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 419u);
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_EQ(g_profile.kind, PLATFORM_OTHER);
    EXPECT_EQ(g_profile.chip, CHIP_ZORVEX3100);
    expect_ids_match_strings();
}

TEST_F(PlatformIdentify, MissingBuildPropOnSecondInitialisationKeepsGpuNodes) {
    lay_device("7\n", "msm8976");
    platform_identify();

    shared_root().remove(kBuildProp);
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "");
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 480u);
    expect_ids_match_strings();
}

TEST_F(PlatformIdentify, UnknownChipKeepsGpuNodesAndFloor) {
    lay_device("7\n", "zorvex", "zorvex3200");
    platform_identify();

    lay_device("7\n", "zorvex", "zorvex9999");
    platform_identify();
    EXPECT_STREQ(g_profile.chip_name, "zorvex9999");
    EXPECT_EQ(g_profile.chip, CHIP_OTHER);
    EXPECT_STREQ(g_profile.gpu_load_path, k139Load);
    EXPECT_STREQ(g_profile.gpu_clock_path, k139Clock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 455u);
    expect_ids_match_strings();
}

TEST_F(PlatformIdentify, KgslAfterChipFamilyKeepsTheChipName) {
    lay_device("7\n", "zorvex", "zorvex3200");
    platform_identify();

    lay_device("7\n", "msm8976", "zorvex1100");
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "msm8976");
    EXPECT_STREQ(g_profile.chip_name, "zorvex3200");
    EXPECT_STREQ(g_profile.gpu_load_path, kKgslBusy);
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 480u);
    EXPECT_EQ(g_profile.board, BOARD_MSM8976);
    EXPECT_EQ(g_profile.chip, CHIP_ZORVEX3200);
    expect_ids_match_strings();
}

TEST_F(PlatformIdentify, LaterRecognisedPlatformOverwritesNodesAndFloor) {
    lay_device("3\n", "msm8996");
    platform_identify();
    lay_device("7\n", "sdm845");
    platform_identify();
    EXPECT_EQ(g_profile.gpu_clock_floor, 520u);
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));

    lay_device("7\n", "zorvex", "zorvex4100");
    platform_identify();
    EXPECT_STREQ(g_profile.gpu_load_path, k175Load);
    EXPECT_STREQ(g_profile.gpu_clock_path, k175Clock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 455u);

    lay_device("7\n", "zorvex", "zorvex1100");
    platform_identify();
    EXPECT_STREQ(g_profile.gpu_load_path, k118Load);
    EXPECT_STREQ(g_profile.gpu_clock_path, k118Clock);
    EXPECT_EQ(g_profile.gpu_clock_floor, 480u);
    EXPECT_EQ(g_profile.chip, CHIP_OTHER);
    expect_ids_match_strings();
}

// ---- property values longer than the buffers

TEST_F(PlatformIdentify, OverlongBoardValueIsCutAndMatchesNothing) {
    const std::string board = "msm8996" + std::string(193, 'a');
    lay_device("3\n", board, "zorvex1100");
    strcpy(g_profile.chip_name, "sentinel");
    platform_identify();

    EXPECT_EQ(std::string(g_profile.board_platform), board.substr(0, 91));
    EXPECT_EQ(g_profile.board_platform[91], '\0');
    EXPECT_STREQ(g_profile.chip_name, "sentinel");
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    expect_no_gpu_nodes();
}

TEST_F(PlatformIdentify, OverlongChipNameIsCutAndMatchesNothing) {
    const std::string chip = "zorvex1100" + std::string(190, 'b');
    lay_device("7\n", "zorvex", chip);
    platform_identify();

    EXPECT_EQ(std::string(g_profile.chip_name), chip.substr(0, 91));
    EXPECT_EQ(g_profile.chip_name[91], '\0');
    EXPECT_STREQ(g_profile.board_platform, "zorvex");
    EXPECT_EQ(g_profile.kernel_max, 7);  // the field right after chip_name
    EXPECT_EQ(g_profile.cpufreq_path, cpu_node(4));
    expect_no_gpu_nodes();
}

TEST_F(PlatformIdentify, BoardValueOfExactlyTheLimitIsKept) {
    const std::string board(91, 'q');
    lay_device("3\n", board);
    platform_identify();
    EXPECT_EQ(std::string(g_profile.board_platform), board);
}

// ---- descriptors: every file that initialisation opens is closed again

// The descriptors open in this process, each with what it points at.
std::map<int, std::string> open_descriptors() {
    std::map<int, std::string> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        ADD_FAILURE() << "cannot list /proc/self/fd";
        return fds;
    }
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const int fd = atoi(e->d_name);
        if (fd == dirfd(dir)) continue;
        char target[PATH_MAX];
        const ssize_t n = readlinkat(dirfd(dir), e->d_name, target, sizeof(target) - 1);
        fds[fd] = n >= 0 ? std::string(target, static_cast<size_t>(n)) : "?";
    }
    closedir(dir);
    return fds;
}

struct descriptor_case {
    const char* what;
    std::function<void()> lay;
};

TEST_F(PlatformIdentify, InitialisationAndPropertyReadsLeaveNoDescriptorOpen) {
    const descriptor_case cases[] = {
        {"kgsl platform", [] { lay_device("7\n", "msm8998"); }},
        {"chip family", [] { lay_device("7\n", "zorvex", "zorvex3100"); }},
        {"unknown chip", [] { lay_device("7\n", "zorvex", "zorvex9"); }},
        {"unknown board", [] { lay_device("7\n", "msm8953"); }},
        {"kernel_max missing", [] {
             lay_device("7\n", "msm8996");
             shared_root().remove(kKernelMaxNode);
         }},
        {"kernel_max a directory", [] {
             lay_device("7\n", "msm8996");
             shared_root().make_dir(kKernelMaxNode);
         }},
        {"kernel_max unconvertible", [] { lay_device("x\n", "msm8996"); }},
        {"build.prop missing", [] {
             shared_root().write(kKernelMaxNode, "7\n");
             shared_root().remove(kBuildProp);
         }},
        {"build.prop a directory", [] {
             shared_root().write(kKernelMaxNode, "7\n");
             shared_root().make_dir(kBuildProp);
         }},
        {"build.prop longer than any buffer", [] {
             shared_root().write(kKernelMaxNode, "7\n");
             shared_root().write(kBuildProp, std::string(100000, '#') + "\nro.board.platform=zorvex\n" +
                                                 "ro.chipname=zorvex1100\n");
         }},
    };
    for (const descriptor_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_library_state();
        c.lay();
        const std::map<int, std::string> before = open_descriptors();
        platform_identify();
        EXPECT_EQ(open_descriptors(), before) << "platform_identify";
        char value[PROP_VALUE_MAX];
        for (const char* name : {"ro.board.platform", "ro.chipname", "ro.unset"}) {
            const std::map<int, std::string> open = open_descriptors();
            __system_property_get(name, value);
            EXPECT_EQ(open_descriptors(), open) << "__system_property_get(" << name << ")";
        }
    }
    shared_root().remove(kBuildProp);
}

// ---- tables

TEST(CpufreqNodeTable, RowsAreZeroPaddedScalingCurFreqNodes) {
    for (int cpu = 0; cpu < 8; ++cpu) {
        const std::string want = cpu_node(cpu);
        EXPECT_EQ(std::string(cpufreq_node_table[cpu]), want);
        for (size_t i = want.size(); i < kPathBufferSize; ++i) {
            ASSERT_EQ(cpufreq_node_table[cpu][i], '\0') << "row " << cpu << " byte " << i;
        }
    }
}

TEST(PlatformGroups, KgslPlatformsAreTheFourAndEightCpuGroups) {
    for (const char* board : four_cpu_platforms) {
        platform_profile p;
        strcpy(p.board_platform, board);
        platform_classify(&p);
        EXPECT_EQ(p.kind, PLATFORM_FOUR_CPU) << board;
    }
    for (const char* board : eight_cpu_platforms) {
        platform_profile p;
        strcpy(p.board_platform, board);
        platform_classify(&p);
        EXPECT_EQ(p.kind, PLATFORM_EIGHT_CPU) << board;
    }
    for (const char* board : kgsl_platforms) {
        platform_profile p;
        strcpy(p.board_platform, board);
        platform_classify(&p);
        EXPECT_TRUE(is_kgsl_platform(p)) << board;
    }
}

}  // namespace
}  // namespace android
