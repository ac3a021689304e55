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
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "os/zelm_os.h"
#include "platform/platform_profile.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using namespace testing::nodes;

using testing::reset_library_state;
using testing::shared_root;

// An empty board or chip still gives a line with nothing after the equals sign, which reads as an
// empty property.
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
    // The copy brings the strings along and has its ids and rules derived again. An id left over
    // from an earlier initialisation would therefore differ from g_profile.
    platform_classify(&derived);
    EXPECT_EQ(g_profile.board, derived.board);
    EXPECT_EQ(g_profile.chip, derived.chip);
    EXPECT_EQ(g_profile.kind, derived.kind);
    EXPECT_TRUE(g_profile.rules == derived.rules);
}

// 600 is the floor of a fresh profile. This helper fits only after a reset, because an
// unrecognised platform keeps the nodes and floor of an earlier one.
void expect_no_gpu_nodes() {
    EXPECT_STREQ(g_profile.gpu_load_path, "");
    EXPECT_STREQ(g_profile.gpu_clock_path, "");
    EXPECT_EQ(g_profile.gpu_clock_floor, 600u);
}

// The text fields are compared over their full size, so leftovers behind the terminator count as a
// difference. Going field by field keeps padding between fields out of the comparison.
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
    EXPECT_TRUE(a.rules == b.rules);
}

// GoogleTest accepts only letters, digits and underscores in the names of parameterised tests, and
// no empty name. "sdm845 " becomes "sdm845_" and the empty string becomes "empty".
std::string test_name(std::string s) {
    for (char& c : s) {
        // The cast is needed because isalnum() is undefined for negative values other than EOF,
        // which a plain char can hold.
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

// For these boards the kgsl nodes are fixed, the floor depends on the board, and the frequency
// node depends on the board together with kernel_max.
TEST_P(KgslPlatform, SelectsKgslNodesFloorAndCpuNode) {
    const kgsl_case& c = GetParam();
    // ro.chipname is set, but only the chip family reads it.
    lay_device(c.kernel_max, c.board, "zorvex1100");
    platform_identify();

    EXPECT_STREQ(g_profile.board_platform, c.board);
    EXPECT_STREQ(g_profile.chip_name, "");
    // Compared by content: cpufreq_node() builds the expected path as a string from the CPU
    // number.
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(c.cpu));
    EXPECT_STREQ(g_profile.gpu_load_path, kKgslBusyNode);
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, c.floor);
    EXPECT_EQ(g_profile.board, c.id);
    EXPECT_EQ(g_profile.kind, c.kind);
    EXPECT_TRUE(is_kgsl_platform(g_profile));
    expect_ids_match_strings();
}

// From kernel_max 5 upwards the node of CPU 4 is taken; below that it is CPU 0, or CPU 2 on
// msm8996. The two sdm845 rows with 5 and 3 lie on either side of that limit. The kind follows the
// board name alone: msm8996 stays a four-cpu platform even with kernel_max 7.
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
            // The newline in the kernel_max text becomes an underscore, giving names such as
            // msm8974_kernel_max_3_.
            return test_name(std::string(info.param.board) + "_kernel_max_" +
                             info.param.kernel_max);
        });

// ---- the chip family

struct chip_case {
    // A chip name with the nodes, floor and id it must lead to.
    const char* chip;
    const char* load_path;
    const char* clock_path;
    uint32_t floor;
    chip_id id;
};

class ChipFamily : public PlatformIdentify, public ::testing::WithParamInterface<chip_case> {};

// On this board the GPU nodes and the floor come from the chip name, while the frequency node
// still follows kernel_max, here 7 and so CPU 4.
TEST_P(ChipFamily, SelectsTheRowOfTheChipName) {
    const chip_case& c = GetParam();
    lay_device("7\n", "zorvex", c.chip);
    platform_identify();

    EXPECT_STREQ(g_profile.board_platform, "zorvex");
    EXPECT_STREQ(g_profile.chip_name, c.chip);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));
    EXPECT_STREQ(g_profile.gpu_load_path, c.load_path);
    EXPECT_STREQ(g_profile.gpu_clock_path, c.clock_path);
    EXPECT_EQ(g_profile.gpu_clock_floor, c.floor);
    EXPECT_EQ(g_profile.board, BOARD_ZORVEX);
    EXPECT_EQ(g_profile.kind, PLATFORM_CHIP_FAMILY);
    EXPECT_EQ(g_profile.chip, c.id);
    EXPECT_FALSE(is_kgsl_platform(g_profile));
    expect_ids_match_strings();
}

// Most names differ only in nodes and floor and share the id CHIP_OTHER. The three chips with an
// id of their own are the ones that the rule lists mention by name.
INSTANTIATE_TEST_SUITE_P(
        Chips, ChipFamily,
        ::testing::Values(
                chip_case{"zorvex1100", kMali118LoadNode, kMali118ClockNode, 480,
                          CHIP_OTHER},
                chip_case{"tarn1100", kMali118LoadNode, kMali118ClockNode, 480,
                          CHIP_OTHER},
                chip_case{"zorvex1200", kMali14acLoadNode, kMali14acClockNode, 500,
                          CHIP_OTHER},
                chip_case{"tarn1200", kMali14acLoadNode, kMali14acClockNode, 500,
                          CHIP_OTHER},
                chip_case{"zorvex1210", kMali14acLoadNode, kMali14acClockNode, 500,
                          CHIP_OTHER},
                chip_case{"tarn1210", kMali14acLoadNode, kMali14acClockNode, 500,
                          CHIP_OTHER},
                chip_case{"zorvex2100", kMali14acLoadNode, kMali14acClockNode, 420,
                          CHIP_OTHER},
                chip_case{"tarn2100", kMali14acLoadNode, kMali14acClockNode, 420,
                          CHIP_OTHER},
                chip_case{"zorvex3100", kMali14acLoadNode, kMali14acClockNode, 419,
                          CHIP_ZORVEX3100},
                // The alias shares the row but none of the chip's own rules.
                chip_case{"tarn3100", kMali14acLoadNode, kMali14acClockNode, 419,
                          CHIP_OTHER},
                chip_case{"zorvex3200", kMali139LoadNode, kMali139ClockNode, 455,
                          CHIP_ZORVEX3200},
                chip_case{"tarn3200", kMali139LoadNode, kMali139ClockNode, 455,
                          CHIP_OTHER},
                chip_case{"zorvex4100", kMali175LoadNode, kMali175ClockNode, 455,
                          CHIP_ZORVEX4100}),
        [](const ::testing::TestParamInfo<chip_case>& info) { return test_name(info.param.chip); });

class UnknownChip : public PlatformIdentify, public ::testing::WithParamInterface<const char*> {};

// The board is recognised, so the kind is that of the chip family, but without a chip row the GPU
// paths stay empty. The frequency node is chosen all the same.
TEST_P(UnknownChip, LeavesTheDetectorInert) {
    lay_device("3\n", "zorvex", GetParam());
    platform_identify();

    EXPECT_STREQ(g_profile.chip_name, GetParam());
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(0));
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
                             // Among these names are one in another case, one with a trailing
                             // blank and one that is a character short: only the whole, exact name
                             // matches.
                             return test_name(info.param);
                         });

// ---- boards that are not recognised

class UnknownBoard : public PlatformIdentify, public ::testing::WithParamInterface<const char*> {};

// ro.chipname holds a known chip here, yet chip_name stays empty, because the second property is
// read for the chip family board only.
TEST_P(UnknownBoard, LeavesTheDetectorInertAndReadsNoChipName) {
    lay_device("3\n", GetParam(), "zorvex1100");
    platform_identify();

    EXPECT_STREQ(g_profile.board_platform, GetParam());
    EXPECT_STREQ(g_profile.chip_name, "");
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(0));
    expect_no_gpu_nodes();
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_EQ(g_profile.kind, PLATFORM_OTHER);
    expect_ids_match_strings();
}

INSTANTIATE_TEST_SUITE_P(Names, UnknownBoard,
                         ::testing::Values("msm8953", "", "MSM8996", "msm899", "sdm845 ",
                                           "zorvex1100", "tarn"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The list includes a prefix of a known board, a chip name used as a
                             // board, and a name in upper case; none may match.
                             return test_name(info.param);
                         });

// Properties that cannot be read count as empty, which is an unknown board. kernel_max comes from
// another file and still selects the node of CPU 4.
TEST_F(PlatformIdentify, MissingOrUnreadableBuildPropReadsEmptyProperties) {
    shared_root().write(kKernelMaxNode, "7\n");
    shared_root().remove(kBuildProp);
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "");
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));
    expect_no_gpu_nodes();

    reset_library_state();
    // The directory case needs the reset above, since a second initialisation could otherwise pass
    // on values kept from the first.
    shared_root().make_dir(kBuildProp);
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "");
    EXPECT_EQ(g_profile.kernel_max, 7);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));
    expect_no_gpu_nodes();
    expect_ids_match_strings();
}

// ---- kernel_max

TEST_F(PlatformIdentify, UnreadableKernelMaxOnFirstInitialisationChangesNothing) {
    // The board is a known one, so a run that went on past the unreadable kernel_max would fill in
    // its nodes and be noticed.
    shared_root().write(kBuildProp, build_prop("msm8996", ""));
    // Covers both a missing name and a link whose target does not exist; in either case the open
    // fails.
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

// Failing to open kernel_max stops the initialisation before anything is stored, so an earlier
// profile stays in force as a whole.
TEST_F(PlatformIdentify, UnreadableKernelMaxKeepsTheEarlierProfile) {
    lay_device("7\n", "zorvex", "zorvex3100");
    platform_identify();
    const platform_profile before = g_profile;
    ASSERT_STREQ(before.gpu_clock_path, kMali14acClockNode);

    shared_root().remove(kKernelMaxNode);
    // The properties now name other platforms. If they were read despite the failure,
    // board_platform or chip_name would differ from the saved copy.
    shared_root().write(kBuildProp, build_prop("msm8996", "tarn1100"));
    platform_identify();
    expect_same_profile(g_profile, before);
}

// A directory opens but reads nothing: the scan converts nothing and the rest goes on.
TEST_F(PlatformIdentify, KernelMaxDirectoryKeepsKernelMaxAndGoesOn) {
    shared_root().make_dir(kKernelMaxNode);
    shared_root().write(kBuildProp, build_prop("msm8996", ""));
    // Set by hand to a value no file supplies. Since 6 is at least 5, it leads to CPU 4, which
    // shows that the kept number is used for the choice as well.
    g_profile.kernel_max = 6;
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, 6);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClockNode);
    // The floor belongs to msm8996, so the properties were read after the failed conversion.
    EXPECT_EQ(g_profile.gpu_clock_floor, 400u);
}

struct kernel_max_case {
    std::string content;
    std::optional<int32_t> value;  // nullopt: nothing converts
};

// GoogleTest finds this by name and uses it to print parameters. Only the first 24 characters
// appear, followed by the size, since some contents run to 5000 bytes.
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
    // The format takes at most two characters, the sign included; leading white space is skipped
    // and does not count towards them.
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr) return std::nullopt;
    int value = 0;
    int n = fscanf(f, "%02d", &value);
    fclose(f);
    // Anything but 1 means that no number was stored: 0 for text that does not match, EOF for a
    // file that ends first.
    if (n != 1) return std::nullopt;
    return value;
}

// Checks the same content three ways: with the C library, through platform_identify() and with
// scan_kernel_max() on the bytes.
TEST_P(KernelMaxContent, ScansAsFscanfTwoDigitField) {
    const kernel_max_case& c = GetParam();
    lay_device(c.content, "msm8996");
    // Confirms the expected value itself against the C library before the library under test is
    // held to it.
    ASSERT_EQ(fscanf_oracle(shared_root().path() + kKernelMaxNode), c.value);

    constexpr int32_t kUnset = 42;
    // Stands in the field beforehand, so a file without a number must leave it there.
    g_profile.kernel_max = kUnset;
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, c.value.value_or(kUnset));
    EXPECT_STREQ(g_profile.board_platform, "msm8996");
    // The limit is 5 here too: content "3" leads to CPU 2, and so does a negative number. With
    // nothing converted, the 42 in the field leads to CPU 4.
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(c.value.value_or(kUnset) >= 5 ? 4 : 2));

    int32_t parsed = kUnset;
    // The return value tells whether a number was found; if not, the output must be left
    // untouched.
    EXPECT_EQ(scan_kernel_max(c.content.data(), c.content.size(), &parsed), c.value.has_value());
    EXPECT_EQ(parsed, c.value.value_or(kUnset));
}

using std::string_literals::operator""s;

// The two-character width explains most rows: "123" gives 12, "-12" gives -1 because the sign uses
// up one place, and "007" gives 0. "0x1f" gives 0 since the scan is decimal and stops at the x. A
// NUL is not white space, so one in front of the digit prevents the conversion.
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
    // The number 7 is kept through the unreadable text and still selects CPU 4; only the 3 laid
    // afterwards replaces it and moves msm8996 to CPU 2.
    lay_device("7\n", "msm8996");
    platform_identify();
    ASSERT_EQ(g_profile.cpufreq_path, cpufreq_node(4));

    lay_device("x\n", "msm8996");
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, 7);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));

    lay_device("3\n", "msm8996");
    platform_identify();
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(2));
}

// An unrecognised board replaces only what every initialisation sets: the board name, kernel_max,
// the frequency node and the ids derived from the names. Everything that comes from a matching
// platform is left from the time before.
TEST_F(PlatformIdentify, UnknownBoardKeepsGpuNodesFloorAndChipName) {
    lay_device("7\n", "zorvex", "zorvex3100");
    platform_identify();

    // The new chip property is not read, since this board is not the chip family. chip_name must
    // therefore still show zorvex3100 and not tarn1100.
    lay_device("3\n", "msm8953", "tarn1100");
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "msm8953");
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(0));
    EXPECT_STREQ(g_profile.chip_name, "zorvex3100");
    EXPECT_STREQ(g_profile.gpu_load_path, kMali14acLoadNode);
    EXPECT_STREQ(g_profile.gpu_clock_path, kMali14acClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, 419u);
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_EQ(g_profile.kind, PLATFORM_OTHER);
    // The id follows the string that was kept, so chip rules can still apply beside a board that
    // never had that chip.
    EXPECT_EQ(g_profile.chip, CHIP_ZORVEX3100);
    expect_ids_match_strings();
}

// With the file gone the board name is overwritten with an empty string, so the kind changes,
// while the GPU nodes and floor of msm8976 remain.
TEST_F(PlatformIdentify, MissingBuildPropOnSecondInitialisationKeepsGpuNodes) {
    lay_device("7\n", "msm8976");
    platform_identify();

    shared_root().remove(kBuildProp);
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "");
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, 480u);
    expect_ids_match_strings();
}

// Unlike with an unknown board, the chip name is read and replaced here, and its id drops to
// CHIP_OTHER. The nodes and the floor are still those of zorvex3200, because no row exists to
// overwrite them.
TEST_F(PlatformIdentify, UnknownChipKeepsGpuNodesAndFloor) {
    lay_device("7\n", "zorvex", "zorvex3200");
    platform_identify();

    lay_device("7\n", "zorvex", "zorvex9999");
    platform_identify();
    EXPECT_STREQ(g_profile.chip_name, "zorvex9999");
    EXPECT_EQ(g_profile.chip, CHIP_OTHER);
    EXPECT_STREQ(g_profile.gpu_load_path, kMali139LoadNode);
    EXPECT_STREQ(g_profile.gpu_clock_path, kMali139ClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, 455u);
    expect_ids_match_strings();
}

// The kgsl board replaces the nodes and the floor but never touches chip_name.
TEST_F(PlatformIdentify, KgslAfterChipFamilyKeepsTheChipName) {
    lay_device("7\n", "zorvex", "zorvex3200");
    platform_identify();

    lay_device("7\n", "msm8976", "zorvex1100");
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "msm8976");
    EXPECT_STREQ(g_profile.chip_name, "zorvex3200");
    EXPECT_STREQ(g_profile.gpu_load_path, kKgslBusyNode);
    EXPECT_STREQ(g_profile.gpu_clock_path, kKgslClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, 480u);
    EXPECT_EQ(g_profile.board, BOARD_MSM8976);
    // The kept chip has an effect: by the rule lists below, zorvex3200 beside msm8976 gives
    // heavy-task floor 3, whereas msm8976 alone gives 0.
    EXPECT_EQ(g_profile.chip, CHIP_ZORVEX3200);
    expect_ids_match_strings();
}

// Walks from one kgsl board to another, then to the chip family and to a second chip. Each
// recognised platform must replace the paths and the floor completely.
TEST_F(PlatformIdentify, LaterRecognisedPlatformOverwritesNodesAndFloor) {
    lay_device("3\n", "msm8996");
    platform_identify();
    lay_device("7\n", "sdm845");
    platform_identify();
    EXPECT_EQ(g_profile.gpu_clock_floor, 520u);
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));

    lay_device("7\n", "zorvex", "zorvex4100");
    platform_identify();
    EXPECT_STREQ(g_profile.gpu_load_path, kMali175LoadNode);
    EXPECT_STREQ(g_profile.gpu_clock_path, kMali175ClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, 455u);

    lay_device("7\n", "zorvex", "zorvex1100");
    platform_identify();
    EXPECT_STREQ(g_profile.gpu_load_path, kMali118LoadNode);
    EXPECT_STREQ(g_profile.gpu_clock_path, kMali118ClockNode);
    EXPECT_EQ(g_profile.gpu_clock_floor, 480u);
    // zorvex1100 has no id of its own, so the id of zorvex4100 must not survive.
    EXPECT_EQ(g_profile.chip, CHIP_OTHER);
    expect_ids_match_strings();
}

// ---- property values longer than the buffers

TEST_F(PlatformIdentify, OverlongBoardValueIsCutAndMatchesNothing) {
    // 7 + 193 = 200 characters, of which 91 fit beside the terminator. The value begins with a
    // known board name, which must not be enough for a match.
    const std::string board = "msm8996" + std::string(193, 'a');
    lay_device("3\n", board, "zorvex1100");
    // Still there at the end only if the chip name was never read, as is right for a board that
    // matches nothing.
    strcpy(g_profile.chip_name, "sentinel");
    platform_identify();

    EXPECT_EQ(std::string(g_profile.board_platform), board.substr(0, 91));
    EXPECT_EQ(g_profile.board_platform[91], '\0');
    EXPECT_STREQ(g_profile.chip_name, "sentinel");
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    expect_no_gpu_nodes();
}

TEST_F(PlatformIdentify, OverlongChipNameIsCutAndMatchesNothing) {
    // 10 + 190 = 200 characters, again beginning with a known name and again cut to 91.
    const std::string chip = "zorvex1100" + std::string(190, 'b');
    lay_device("7\n", "zorvex", chip);
    platform_identify();

    EXPECT_EQ(std::string(g_profile.chip_name), chip.substr(0, 91));
    EXPECT_EQ(g_profile.chip_name[91], '\0');
    EXPECT_STREQ(g_profile.board_platform, "zorvex");
    EXPECT_EQ(g_profile.kernel_max, 7);  // the field right after chip_name
    EXPECT_EQ(g_profile.cpufreq_path, cpufreq_node(4));
    expect_no_gpu_nodes();
}

// The largest value that fits beside its terminator must come through without losing a character.
TEST_F(PlatformIdentify, BoardValueOfExactlyTheLimitIsKept) {
    const std::string board(91, 'q');
    lay_device("3\n", board);
    platform_identify();
    EXPECT_EQ(std::string(g_profile.board_platform), board);
}

// ---- descriptors: every file that initialisation opens is closed again

// The descriptors open in this process, each with what it points at.
std::map<int, std::string> open_descriptors() {
    // Maps each descriptor number to its target. Comparing two such maps finds a descriptor left
    // open, and also one that was closed and whose number now stands for another file.
    std::map<int, std::string> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        // Records a failure and returns an empty map. Without it, two empty maps would compare
        // equal and the test would pass without having looked.
        ADD_FAILURE() << "cannot list /proc/self/fd";
        return fds;
    }
    while (const dirent* e = readdir(dir)) {
        // Skips the entries "." and "..", which are not descriptors.
        if (e->d_name[0] == '.') continue;
        const int fd = atoi(e->d_name);
        // The descriptor used for this listing is closed again before the function returns, so it
        // must not appear in the result.
        if (fd == dirfd(dir)) continue;
        char target[PATH_MAX];
        // readlinkat() writes no terminator, so the string is built from the length it returns.
        // The names in the listing are relative, hence the directory descriptor.
        const ssize_t n = readlinkat(dirfd(dir), e->d_name, target, sizeof(target) - 1);
        fds[fd] = n >= 0 ? std::string(target, static_cast<size_t>(n)) : "?";
    }
    closedir(dir);
    return fds;
}

// A way to lay out the files, chosen so that each makes the initialisation take a different path
// or stop at a different point.
struct descriptor_case {
    const char* what;
    std::function<void()> lay;
};

TEST_F(PlatformIdentify, InitialisationAndPropertyReadsLeaveNoDescriptorOpen) {
    // Covers files that open and read well, files that are missing, and directories that open but
    // cannot be read, where a descriptor is open although no data comes.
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
             // The property lines come only after 100000 characters of comment, so the read has to
             // go far into the file before it finds them.
             shared_root().write(kKernelMaxNode, "7\n");
             shared_root().write(kBuildProp, std::string(100000, '#') + "\nro.board.platform=zorvex\n" +
                                                 "ro.chipname=zorvex1100\n");
         }},
    };
    for (const descriptor_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_library_state();
        c.lay();
        // Taken after the files are laid, so that only descriptors opened by platform_identify()
        // can make a difference.
        const std::map<int, std::string> before = open_descriptors();
        platform_identify();
        EXPECT_EQ(open_descriptors(), before) << "platform_identify";
        char value[PROP_VALUE_MAX];
        // The last name is defined in none of the laid files, so the search runs to the end
        // without a match.
        for (const char* name : {"ro.board.platform", "ro.chipname", "ro.unset"}) {
            // Taken anew for each name, so a failure points at the one read that caused it.
            const std::map<int, std::string> open = open_descriptors();
            __system_property_get(name, value);
            EXPECT_EQ(open_descriptors(), open) << "__system_property_get(" << name << ")";
        }
    }
    // The last case leaves a very large file in the shared root, where later tests would read it.
    shared_root().remove(kBuildProp);
}

// ---- tables

TEST(CpufreqNodeTable, RowsAreZeroPaddedScalingCurFreqNodes) {
    for (int cpu = 0; cpu < 8; ++cpu) {
        const std::string want = cpufreq_node(cpu);
        // Built from the characters up to the first NUL, so this checks the path; the loop below
        // checks the rest of the row.
        EXPECT_EQ(std::string(cpufreq_node_table[cpu]), want);
        for (size_t i = want.size(); i < kPathBufferSize; ++i) {
            // Zeros up to the full buffer size mean that copying a whole row leaves no stray bytes
            // behind the path.
            ASSERT_EQ(cpufreq_node_table[cpu][i], '\0') << "row " << cpu << " byte " << i;
        }
    }
}

// The kgsl list is written out separately from the two groups, so a board in one of those groups
// that stopped being a kgsl platform would fail here.
TEST(PlatformGroups, KgslPlatformsAreTheFourAndEightCpuGroups) {
    const char* const four_cpu_platforms[] = {"msm8974", "apq8084", "msm8996"};
    const char* const eight_cpu_platforms[] = {"msm8976", "msm8952", "msm8998", "sdm660", "sdm845"};
    const char* const kgsl_platforms[] = {"msm8974", "apq8084", "msm8976", "msm8952",
                                          "msm8996", "msm8998", "sdm660",  "sdm845"};
    for (const char* board : four_cpu_platforms) {
        // A fresh profile each time, since platform_classify() works from the strings it finds and
        // an earlier chip name would take part.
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

// The detector's rule lists as first-match lists over the two strings, the
// way they read: the resolved rules must give the same for every board beside
// every chip name (a chip name outlives the initialisation that read it).
struct listed_rules {
    // The expected outcome for one pair of names, in the units of the nodes: frequencies are in
    // kHz.
    uint32_t cores;
    int64_t freq;
    int64_t window_floor;
    int32_t heavy_task_floor;  // 0: the node is not read
};

// Holds three independent lists, each with its own order, and the order decides when board and
// chip both match. For msm8996 beside zorvex3100 the first list takes the chip and gives 4 cores
// and 1200000, the second takes the board and gives 1100001, and the third takes the chip again
// and gives 3.
listed_rules rules_by_lists(const std::string& board, const std::string& chip) {
    // Zeroed first, so a pair that matches nothing in the last list ends with floor 0.
    listed_rules r{};
    if (board == "msm8976" || board == "msm8952") {
        r.cores = 4;
        r.freq = 1100000;
    } else if (board == "sdm660") {
        r.cores = 4;
        r.freq = 1300000;
    } else if (chip == "zorvex3100") {
        r.cores = 4;
        r.freq = 1200000;
    } else if (chip == "zorvex3200" || board == "msm8998") {
        r.cores = 4;
        r.freq = 1400000;
    } else if (board == "sdm845") {
        r.cores = 4;
        r.freq = 1600000;
    } else if (chip == "zorvex4100") {
        r.cores = 4;
        r.freq = 1500000;
    } else if (board == "msm8996") {
        r.cores = 2;
        r.freq = 1400000;
    } else {
        r.cores = 2;
        r.freq = 1500000;
    }
    // Boards come before chips in this list, the other way round than for msm8998 and msm8996 in
    // the list above.
    if (board == "msm8976" || board == "msm8952" || board == "msm8996" || board == "msm8998" ||
        board == "sdm660") {
        r.window_floor = 1100001;
    } else if (chip == "zorvex3100" || chip == "zorvex3200") {
        r.window_floor = 1352000;
    } else if (board == "sdm845") {
        r.window_floor = 1459200;
    } else {
        r.window_floor = 1500001;
    }
    // One condition for boards and chips together, tested before msm8996, so one of these chips
    // raises that board's floor from 2 to 3.
    if (board == "msm8998" || board == "sdm845" || chip == "zorvex3100" || chip == "zorvex3200" ||
        chip == "zorvex4100") {
        r.heavy_task_floor = 3;
    } else if (board == "msm8996") {
        r.heavy_task_floor = 2;
    }
    return r;
}

// Goes through all 176 pairs of 11 boards and 16 chip names, including pairs that only arise when
// a chip name is kept from an earlier initialisation. The empty, unknown and upper-case names must
// fall through to the defaults.
TEST(PlatformRules, FirstMatchOfTheRuleListsForEveryBoardAndChip) {
    const char* const boards[] = {"msm8974", "apq8084", "msm8976", "msm8952", "msm8996", "msm8998",
                                  "sdm660",  "sdm845",  "zorvex",  "",        "msm8953"};
    const char* const chips[] = {"zorvex1100", "tarn1100", "zorvex1200", "tarn1200", "zorvex1210",
                                 "tarn1210",   "zorvex2100", "tarn2100", "zorvex3100", "tarn3100",
                                 "zorvex3200", "tarn3200", "zorvex4100", "tarn4100",  "",
                                 "ZORVEX3100"};
    for (const char* board : boards) {
        for (const char* chip : chips) {
            SCOPED_TRACE(std::string(board) + "/" + chip);
            platform_profile p;
            strcpy(p.board_platform, board);
            strcpy(p.chip_name, chip);
            platform_classify(&p);
            const listed_rules want = rules_by_lists(board, chip);
            EXPECT_EQ(p.rules.cpu_heavy.cores, want.cores);
            EXPECT_EQ(p.rules.cpu_heavy.freq, want.freq);
            EXPECT_EQ(p.rules.load_window_floor, want.window_floor);
            EXPECT_EQ(p.rules.heavy_task_floor, want.heavy_task_floor);
            // Whether the node is read is a separate field, which must agree with the floor being
            // other than 0.
            EXPECT_EQ(p.rules.reads_heavy_task, want.heavy_task_floor != 0);
            const std::string b = board;
            // Probing depends on the board alone; no chip name may switch it on or off.
            EXPECT_EQ(p.rules.probes_online, b == "msm8976" || b == "msm8952");
        }
    }
}

// A row added later must keep the table consistent: one row per name, and a
// place in a rule's first-match list that two rows share holds one value.
TEST(PlatformTable, NamesAreUniqueAndSharedPlacesAgree) {
    // Boards and chips are collected apart, since a name has to be unique only among rows with the
    // same key.
    std::set<std::string> boards, chips;
    for (size_t i = 0; i < platform_table_size; ++i) {
        const platform_row& row = platform_table[i];
        for (const char* name : row.names) {
            // A row without an alias has an empty place in its list of names.
            if (name == nullptr) continue;
            // insert() reports false in second when the name is already there, so a duplicate
            // fails at the row that repeats it.
            EXPECT_TRUE((row.key == ROW_BOARD ? boards : chips).insert(name).second) << name;
        }
        // An assertion and not an expectation, because the messages below build strings from this
        // first name.
        ASSERT_NE(row.names[0], nullptr);
        if (row.key == ROW_BOARD) {
            // Only the chip family takes its GPU nodes from a chip row.
            const bool chip_family = row.kind == PLATFORM_CHIP_FAMILY;
            // Both paths must be null for the chip family board and set for every other board.
            EXPECT_EQ(row.gpu_clock_path == nullptr, chip_family) << row.names[0];
            EXPECT_EQ(row.gpu_load_path == nullptr, chip_family) << row.names[0];
        } else {
            EXPECT_NE(row.gpu_clock_path, nullptr) << row.names[0];
            EXPECT_NE(row.gpu_load_path, nullptr) << row.names[0];
            // Probing is a matter of boards, so a chip row that asked for it would contradict the
            // rules checked above.
            EXPECT_FALSE(row.probes_online) << row.names[0];
        }
        // Compares each row with those before it only, which covers every pair once.
        for (size_t j = 0; j < i; ++j) {
            const platform_row& other = platform_table[j];
            SCOPED_TRACE(std::string(row.names[0]) + " and " + other.names[0]);
            // Place 0 means the row has no entry in that rule's list, so two such rows share
            // nothing. Rows may share a place where a list names them in one condition, as
            // zorvex3200 and msm8998 do with 1400000.
            if (row.cpu_heavy.place != 0 && row.cpu_heavy.place == other.cpu_heavy.place) {
                EXPECT_EQ(row.cpu_heavy.value.cores, other.cpu_heavy.value.cores);
                EXPECT_EQ(row.cpu_heavy.value.freq, other.cpu_heavy.value.freq);
            }
            if (row.load_window_floor.place != 0 &&
                row.load_window_floor.place == other.load_window_floor.place) {
                EXPECT_EQ(row.load_window_floor.value, other.load_window_floor.value);
            }
            if (row.heavy_task_floor.place != 0 &&
                row.heavy_task_floor.place == other.heavy_task_floor.place) {
                EXPECT_EQ(row.heavy_task_floor.value, other.heavy_task_floor.value);
            }
        }
    }
    // Eight kgsl boards and the chip family board. A name added to or removed from the table needs
    // a matching change in these two totals.
    EXPECT_EQ(boards.size(), 9u);
    EXPECT_EQ(chips.size(), 13u);
}

}  // namespace
}  // namespace android
