// GPU clock, GPU load and CPU frequency readings: the parsers over bytes and
// the readings over fixture nodes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"
#include "tests/support/library_state.h"
#include "tests/support/stderr_capture.h"

namespace android {
namespace {

using namespace testing::nodes;
// The fixture's names for the node paths: sampling/readings.h brings the
// library's constants of the same names into scope as well.
using testing::nodes::kOnlineNode;
using testing::nodes::kProcStat;

using std::string_literals::operator""s;
using testing::reset_library_state;
using testing::set_platform;
using testing::shared_root;

// What "-1" becomes when read as an unsigned 64-bit number. "-2" becomes kAllOnes - 1, an ordinary
// value.
constexpr uint64_t kAllOnes = ~uint64_t{0};

// Longer than the ten characters a GPU or CPU frequency number may take, so those parsers see
// 1234567890 and leave the rest unread.
const std::string k50Digits = "12345678901234567890123456789012345678901234567890";

// No length is passed, so the field must have room for the path and its terminating NUL.
void set_path(char* field, const char* path) { strcpy(field, path); }

// ---- parsers over bytes

struct clock_case {
    const char* what;
    platform_kind kind;
    // Held as a std::string because the parsers take a pointer and a length, and some rows contain
    // NULs. Those literals need the s suffix, or they would end at the first NUL.
    std::string bytes;
    bool ok;
    int64_t clock;  // when ok
};

// On the kgsl kinds the number is divided by 1000000, truncating toward zero, and only then
// compared with the end value -1. So "-1" gives 0 and succeeds, while "-1000000" and "-1999999"
// both give -1 and fail. The chip family is not scaled, so there "-1" itself fails. Empty or blank
// input fails too, but text that is not a number succeeds with 0.
TEST(ParseGpuClock, ScalesAndEndsAsTheNodeSays) {
    const platform_kind K = PLATFORM_EIGHT_CPU, C = PLATFORM_CHIP_FAMILY;
    const clock_case cases[] = {
        {"kgsl Hz to MHz", K, "600000000\n", true, 600},
        {"four-cpu kgsl scales too", PLATFORM_FOUR_CPU, "389000000\n", true, 389},
        {"chip family reports MHz", C, "600\n", true, 600},
        {"truncated toward zero", K, "599999999", true, 599},
        {"kgsl -1 scales to 0", K, "-1\n", true, 0},
        {"kgsl -1000000 scales to -1", K, "-1000000\n", false, 0},
        {"kgsl -1999999 truncates to -1", K, "-1999999\n", false, 0},
        {"kgsl -2000000 is -2", K, "-2000000\n", true, -2},
        {"chip family -1", C, "-1\n", false, 0},
        {"chip family -2", C, "-2", true, -2},
        {"empty", K, "", false, 0},
        {"blank", K, " \t\n \n", false, 0},
        {"empty, chip family", C, "", false, 0},
        {"first word not a number", K, "abc 600000000\n", true, 0},
        {"first word not a number, chip family", C, "x600\n", true, 0},
        {"lone sign", C, "-\n", true, 0},
        {"NUL is a character, not the end", C, "\0" "600\n"s, true, 0},
        {"NUL after blanks", C, "  \0"s, true, 0},
        {"NUL after the number", C, "480\0" "999"s, true, 480},
        {"binary", K, "\xff\xfe\x80\x01"s, true, 0},
        {"ten characters at most", C, "12345678901\n", true, 1234567890},
        {"the sign counts in the ten", C, "-12345678901\n", true, -123456789},
        {"fifty digits", K, k50Digits, true, 1234},
        {"fifty digits, chip family", C, k50Digits + "\n", true, 1234567890},
        {"no newline", C, "455", true, 455},
        {"leading blanks", C, "\n\n   455\n", true, 455},
        {"hex is not read", C, "0x1f4", true, 0},
    };
    for (const clock_case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects 12345, so a store made by a failing parse would show.
        int64_t clock = 12345;
        EXPECT_EQ(parse_gpu_clock(c.bytes.data(), c.bytes.size(), c.kind, &clock), c.ok);
        EXPECT_EQ(clock, c.ok ? c.clock : 12345) << "a failed reading stores nothing";
    }
}

// There is no ok flag as in clock_case: parse_gpu_load reports failure through its return value,
// gpu_load_marker.
struct load_case {
    const char* what;
    platform_kind kind;
    std::string bytes;
    uint64_t load;
};

// The kgsl load is busy * 100 / total in unsigned 64-bit arithmetic. A total of 0 gives 0, even
// with a busy count above it, and otherwise a busy count at or above the total gives 100. A
// missing or unreadable total counts as 0. Only empty or blank input gives the marker on kgsl.
TEST(ParseGpuLoad, KgslBusyOverTotalAndMaliPercent) {
    const platform_kind K = PLATFORM_EIGHT_CPU, C = PLATFORM_CHIP_FAMILY;
    // Each number takes at most ten characters, and the next starts where it stopped: "12345678901
    // 5" is read as busy 1234567890 and total 1, hence 100. For "-1 -1" the product would wrap and
    // divide to 0, so the 100 must come from comparing before multiplying. For "-3 -1" the
    // comparison does not apply, the product wraps to 2^64 - 300, and the load is 0, not 99.
    const load_case cases[] = {
        {"quarter", K, "250 1000\n", 25},
        {"busy equals total", K, "1000 1000\n", 100},
        {"busy above total", K, "1200 1000\n", 100},
        {"total 0", K, "5 0\n", 0},
        {"both 0", K, "0 0\n", 0},
        {"remainder dropped", K, "2 3\n", 66},
        {"four-cpu kgsl", PLATFORM_FOUR_CPU, "990 1000", 99},
        {"kgsl busy only: total stays 0", K, "250\n", 0},
        {"kgsl total not a number", K, "250 x\n", 0},
        {"kgsl first word not a number", K, "abc 1000\n", 0},
        {"kgsl empty", K, "", gpu_load_marker},
        {"kgsl blank", K, "  \n\t", gpu_load_marker},
        {"kgsl NUL", K, "\0 250 1000"s, 0},
        {"kgsl busy width splits into total", K, "12345678901 5\n", 100},
        {"kgsl total width", K, "1 12345678901\n", 0},
        {"kgsl -1 -1 is all ones", K, "-1 -1\n", 100},
        {"kgsl wraps in 64 bits", K, "-3 -1\n", (kAllOnes - 2) * 100 / kAllOnes},
        {"kgsl fifty digits", K, k50Digits, 100},
        {"mali percent", C, "95\n", 95},
        {"mali 333 is the marker", C, "333\n", gpu_load_marker},
        {"mali not a number", C, "idle\n", 0},
        {"mali empty", C, "", gpu_load_marker},
        {"mali blank", C, "\n", gpu_load_marker},
        {"mali ten digits at most", C, "4294967296000\n", 4294967296},
        {"mali only the first number", C, "40 60\n", 40},
        {"mali binary", C, "\x01\x02"s, 0},
        {"no load rule off the two kinds", PLATFORM_OTHER, "50 100\n", gpu_load_marker},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_gpu_load(c.bytes.data(), c.bytes.size(), c.kind), c.load);
    }
}

// The two results are separate because 0 is a valid frequency and must not be confused with a
// failed parse.
struct freq_case {
    const char* what;
    std::string bytes;
    bool ok;
    uint64_t freq;
};

// The value is stored unscaled. All ones is the end value, so "-1" fails just as empty input does.
// The decimal spelling of the same number does not fail, because the ten-character limit cuts it
// to 1844674407.
TEST(ParseCpuFreq, KhzAndTheEndMarkers) {
    const freq_case cases[] = {
        {"plain", "1300000\n", true, 1300000},
        {"no newline", "1459200", true, 1459200},
        {"zero", "0\n", true, 0},
        {"empty", "", false, 0},
        {"blank", "\n \n", false, 0},
        {"-1 is all ones", "-1\n", false, 0},
        {"-2 is not", "-2\n", true, kAllOnes - 1},
        {"ten digits at most", "18446744073709551615\n", true, 1844674407},
        {"fifty digits", k50Digits, true, 1234567890},
        {"not a number", "<unknown>\n", true, 0},
        {"NUL first", "\0" "1300000"s, true, 0},
        {"binary", "\x7f\x80"s, true, 0},
    };
    for (const freq_case& c : cases) {
        SCOPED_TRACE(c.what);
        // No row expects 777, so it can only survive a parse that stored nothing.
        uint64_t freq = 777;
        EXPECT_EQ(parse_cpu_freq(c.bytes.data(), c.bytes.size(), &freq), c.ok);
        EXPECT_EQ(freq, c.ok ? c.freq : 777u);
    }
}

// A node longer than a page is scanned as fscanf scans a stream: white space
// of any length is skipped and a number is never cut, up to the attribute
// cap, past which the node has ended.
TEST(ParseNodes, LongNodesAreScannedAsAStream) {
    const platform_kind K = PLATFORM_EIGHT_CPU, C = PLATFORM_CHIP_FAMILY;
    // The last three rows place "455" around the cap. With kAttributeReadCap - 4 blanks the number
    // and its newline just fit; with two blanks more only "45" is inside; with the whole cap blank
    // nothing is left to read and the parse fails. In the row of zeros the ten-character limit is
    // used up by zeros, so the result is 0 and the 455 is not reached.
    struct long_clock_case {
        const char* what;
        platform_kind kind;
        std::string bytes;
        bool ok;
        int64_t clock;
    } const clocks[] = {
        {"5000 spaces before the Hz", K, std::string(5000, ' ') + "465000000\n", true, 465},
        {"a number across the first page's end", C, std::string(kNodePageSize - 2, ' ') + "480\n",
         true, 480},
        {"blank past a page", K, std::string(3 * kNodePageSize, ' ') + "\n\t\n", false, 0},
        {"mixed white space past a page", C, std::string(6000, '\n') + std::string(6000, '\t') + "7",
         true, 7},
        {"a page of zeros then digits: the width counts the zeros", C,
         std::string(kNodePageSize, '0') + "455", true, 0},
        {"a sign after a page of blanks", C, std::string(5000, ' ') + "-1\n", false, 0},
        {"the number just inside the cap", C,
         std::string(kAttributeReadCap - 4, ' ') + "455\n", true, 455},
        {"the number past the cap: blank", C, std::string(kAttributeReadCap, ' ') + "455\n", false,
         0},
        {"the number cut by the cap", C, std::string(kAttributeReadCap - 2, ' ') + "455\n", true, 45},
    };
    for (const long_clock_case& c : clocks) {
        SCOPED_TRACE(c.what);
        int64_t clock = 12345;
        EXPECT_EQ(parse_gpu_clock(c.bytes.data(), c.bytes.size(), c.kind, &clock), c.ok);
        EXPECT_EQ(clock, c.ok ? c.clock : 12345);
    }

    uint64_t freq = 0;
    // The digits start at offset 4090, so a cut at 4096 bytes would leave 130000. The final 1
    // makes such a cut visible.
    const std::string padded_freq = std::string(4090, ' ') + "1300001\n";
    EXPECT_TRUE(parse_cpu_freq(padded_freq.data(), padded_freq.size(), &freq));
    EXPECT_EQ(freq, 1300001u) << "not cut at the page's end";
    // Only ten of the sevens are taken, and the result is already too large for 32 bits.
    const std::string digits(100000, '7');
    EXPECT_TRUE(parse_cpu_freq(digits.data(), digits.size(), &freq));
    EXPECT_EQ(freq, 7777777777u);

    // kgsl's pair: the second number after any run of white space.
    const std::string pair = std::string(5000, ' ') + "250" + std::string(9000, ' ') + "1000\n";
    // 250 * 100 / 1000 is 25. If the scan gave up in the 9000 blanks, the total would stay 0 and
    // so would the load.
    EXPECT_EQ(parse_gpu_load(pair.data(), pair.size(), K), 25u);

    // "%d" takes the whole run of digits, however many leading zeros it has.
    const std::string zeros = std::string(5000, '0') + "6\n";
    // This parser has no ten-character limit. With one, it would stop among the zeros and return 0
    // instead of 6.
    EXPECT_EQ(parse_heavy_task_cpu(zeros.data(), zeros.size()), 6);
    // The sign must still apply after 5000 zeros, and the blanks before it must be skipped, to
    // arrive at -2.
    const std::string negative = std::string(5000, ' ') + "-" + std::string(5000, '0') + "2";
    EXPECT_EQ(parse_heavy_task_cpu(negative.data(), negative.size()), -2);
}

// ---- readings over nodes

class Readings : public ::testing::Test {
  protected:
    // The tests write paths into the global g_profile, and the first one relies on the GPU paths
    // starting out empty, so none may inherit the state of the test before it.
    void SetUp() override { reset_library_state(); }
};

// For the GPU an unopenable node is a failed reading, whether the path is empty, the node is
// missing or its link dangles. The CPU frequency differs: there a missing node reads as 0 and
// succeeds.
TEST_F(Readings, UnopenableGpuNodesEndTheTick) {
    set_platform("sdm845");
    int64_t clock = 0;
    uint64_t load = 0;
    // Nothing selected yet: the empty path of an unrecognised platform.
    EXPECT_FALSE(read_gpu_clock(&clock));
    EXPECT_FALSE(read_gpu_load(&load));

    // The paths are set by hand, so the readings run without any node selection having taken
    // place.
    set_path(g_profile.gpu_clock_path, kKgslClockNode);
    set_path(g_profile.gpu_load_path, kKgslBusyNode);
    shared_root().remove(kKgslClockNode);
    shared_root().remove(kKgslBusyNode);
    EXPECT_FALSE(read_gpu_clock(&clock));
    EXPECT_FALSE(read_gpu_load(&load));

    // The links exist but their targets do not, so it is the open that fails, as it does for a
    // missing node.
    shared_root().symlink("/nonexistent/gpuclk", kKgslClockNode);
    shared_root().symlink("/nonexistent/gpubusy", kKgslBusyNode);
    EXPECT_FALSE(read_gpu_clock(&clock));
    EXPECT_FALSE(read_gpu_load(&load));

    // A directory opens but cannot be read: an empty input.
    shared_root().make_dir(kKgslClockNode);
    shared_root().make_dir(kKgslBusyNode);
    EXPECT_FALSE(read_gpu_clock(&clock));
    EXPECT_FALSE(read_gpu_load(&load));
}

// The clock goes from Hz to MHz, 414000000 to 414. The load skips the leading blanks and drops the
// remainder: 7463 * 100 / 10000 is 74.63, reported as 74.
TEST_F(Readings, KgslNodes) {
    set_platform("msm8998");
    set_path(g_profile.gpu_clock_path, kKgslClockNode);
    set_path(g_profile.gpu_load_path, kKgslBusyNode);
    shared_root().write(kKgslClockNode, "414000000\n");
    shared_root().write(kKgslBusyNode, "   7463   10000\n");
    int64_t clock = 0;
    uint64_t load = 0;
    ASSERT_TRUE(read_gpu_clock(&clock));
    EXPECT_EQ(clock, 414);
    ASSERT_TRUE(read_gpu_load(&load));
    EXPECT_EQ(load, 74u);
}

TEST_F(Readings, MaliNodes) {
    set_platform("zorvex", "zorvex1200");
    set_path(g_profile.gpu_clock_path, kMali14acClockNode);
    set_path(g_profile.gpu_load_path, kMali14acLoadNode);
    shared_root().write(kMali14acClockNode, "500\n");
    shared_root().write(kMali14acLoadNode, "97\n");
    int64_t clock = 0;
    uint64_t load = 0;
    ASSERT_TRUE(read_gpu_clock(&clock));
    EXPECT_EQ(clock, 500);
    ASSERT_TRUE(read_gpu_load(&load));
    EXPECT_EQ(load, 97u);
    // 333 equals the marker that parse_gpu_load returns for empty input, so the reading fails
    // although the node holds a number.
    shared_root().write(kMali14acLoadNode, "333\n");
    EXPECT_FALSE(read_gpu_load(&load));
}

TEST_F(Readings, LeftoverNodesOfAnUnknownBoardGiveNoLoad) {
    // A later initialisation on an unknown board keeps the GPU nodes of an
    // earlier one; there is no load rule for it.
    set_platform("msm8998");
    set_path(g_profile.gpu_clock_path, kKgslClockNode);
    set_path(g_profile.gpu_load_path, kKgslBusyNode);
    shared_root().write(kKgslClockNode, "414000000\n");
    shared_root().write(kKgslBusyNode, "50 100\n");
    // Only the platform changes here; the two node paths stay in g_profile. The clock still reads
    // 414, so its scaling from Hz also applies on the unknown board, while "50 100", which would
    // be 50 on kgsl, gives no load.
    set_platform("unknown");
    int64_t clock = 0;
    uint64_t load = 0;
    EXPECT_TRUE(read_gpu_clock(&clock));
    EXPECT_EQ(clock, 414);
    EXPECT_FALSE(read_gpu_load(&load));
}

// A node that cannot be opened counts as frequency 0 and the reading succeeds. A node that opens
// but yields no bytes, only blanks or all ones makes it fail.
TEST_F(Readings, CpuFreqFailureTable) {
    set_platform("sdm845");
    set_path(g_profile.cpufreq_path, kCpu4FreqNode);
    struct node_case {
        const char* what;
        // How the node is set up before the reading. content matters only for FILE.
        enum { FILE, MISSING, DANGLING, DIRECTORY, FIFO, ZERO } node;
        std::string content;
        bool ok;
        uint64_t freq;
    } const cases[] = {
        {"value", node_case::FILE, "1766400\n", true, 1766400},
        {"not a number", node_case::FILE, "offline\n", true, 0},
        {"empty", node_case::FILE, "", false, 0},
        {"blank", node_case::FILE, "\n", false, 0},
        {"all ones", node_case::FILE, "-1\n", false, 0},
        {"missing: frequency 0", node_case::MISSING, "", true, 0},
        {"dangling link: frequency 0", node_case::DANGLING, "", true, 0},
        {"directory: empty input", node_case::DIRECTORY, "", false, 0},
        {"FIFO without a writer: empty input", node_case::FIFO, "", false, 0},
        {"endless NULs: not a number", node_case::ZERO, "", true, 0},
    };
    for (const node_case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.node) {
            case node_case::FILE: shared_root().write(kCpu4FreqNode, c.content); break;
            case node_case::MISSING: shared_root().remove(kCpu4FreqNode); break;
            case node_case::DANGLING:
                shared_root().symlink("/nonexistent/freq", kCpu4FreqNode);
                break;
            case node_case::DIRECTORY: shared_root().make_dir(kCpu4FreqNode); break;
            // mkfifo fails if the name exists, so what the previous row left is removed first. The
            // library opens without blocking; a blocking open would wait here for a writer that
            // never comes.
            case node_case::FIFO:
                shared_root().remove(kCpu4FreqNode);
                ASSERT_EQ(mkfifo((shared_root().path() + kCpu4FreqNode).c_str(), 0600), 0);
                break;
            // This input has no end, so the reading can return only because it stops at a limit. A
            // NUL is neither white space nor a digit, which makes the input a non-number and the
            // result 0.
            case node_case::ZERO: shared_root().symlink("/dev/zero", kCpu4FreqNode); break;
        }
        uint64_t freq = 777;
        EXPECT_EQ(read_cpu_freq(&freq), c.ok);
        if (c.ok) {
            EXPECT_EQ(freq, c.freq);
        }
    }
    EXPECT_STREQ(g_profile.cpufreq_path, kCpu4FreqNode)
            << "only the probing boards change the node";
}

// On these boards read_cpu_freq probes again at each call and stores the chosen node in
// g_profile.cpufreq_path. The test takes the expected row from its own call of get_cpufreq_path,
// so it checks that the two agree, not which CPU a given online list selects.
TEST_F(Readings, ProbingBoardsReadTheProbedCpu) {
    for (const char* board : {"msm8976", "msm8952"}) {
        set_platform(board);
        // Each CPU's node holds its own value, so the frequency shows which node was read: 1000005
        // can only come from CPU 5.
        for (int cpu = 0; cpu < 8; ++cpu) {
            shared_root().write(cpufreq_node_table[cpu], std::to_string(1000000 + cpu) + "\n");
        }
        struct online_case {
            const char* list;
        } const cases[] = {{"0-7\n"}, {"0-3,6-7\n"}, {"0-3,4-7\n"}, {"0-5\n"}, {"0-3\n"}};
        for (const online_case& c : cases) {
            SCOPED_TRACE(std::string(board) + " online " + c.list);
            shared_root().write(kOnlineNode, c.list);
            testing::stderr_capture quiet;  // "0-3" is logged as out of range
            const int row = get_cpufreq_path();
            ASSERT_GE(row, 0);
            ASSERT_LE(row, 7);
            // Overwritten after the test's own probe, so that the path checked below must have
            // been stored by read_cpu_freq.
            strcpy(g_profile.cpufreq_path, "/stale");
            uint64_t freq = 0;
            ASSERT_TRUE(read_cpu_freq(&freq));
            quiet.finish();
            EXPECT_STREQ(g_profile.cpufreq_path, cpufreq_node_table[row]);
            EXPECT_EQ(freq, 1000000u + static_cast<uint64_t>(row));
        }
    }
}

// These online lists lead the probe past CPU 7, the last row. The reading must fall back to row 0
// instead of indexing beyond the table, and 800000 is a value the test above gives to no CPU.
TEST_F(Readings, ProbedCpuBeyondTheTableReadsCpu0) {
    set_platform("msm8976");
    shared_root().write(cpufreq_node_table[0], "800000\n");
    for (const char* list : {"0-8\n", "0-9\n"}) {
        SCOPED_TRACE(list);
        shared_root().write(kOnlineNode, list);
        strcpy(g_profile.cpufreq_path, "/stale");
        uint64_t freq = 0;
        ASSERT_TRUE(read_cpu_freq(&freq));
        EXPECT_STREQ(g_profile.cpufreq_path, cpufreq_node_table[0]);
        EXPECT_EQ(freq, 800000u);
    }
}

// Whatever a node holds, reading it gives what the parser gives for its bytes.
TEST_F(Readings, NodeReadsAgreeWithTheParsers) {
    // Each entry is written to all three nodes, whatever format it suits, and the parsers supply
    // the expected results. "250 1000", for example, is a clock of 0, a load of 25 and a frequency
    // of 250 on kgsl, but a clock and a load of 250 on the chip family.
    const std::string contents[] = {
        "",
        "\n",
        "600000000",
        "600000000\n",
        "250 1000\n",
        "-1\n",
        "-1000000\n",
        "\0\0\0"s,
        "12\0" "34\n"s,
        "\xff\xfe\xfd\n"s,
        k50Digits,
        std::string(5000, 'x') + " 12\n",
        std::string(3000, ' ') + "5 10\n",
        std::string(kNodePageSize + 100, '9'),
    };
    for (const platform_kind kind : {PLATFORM_EIGHT_CPU, PLATFORM_CHIP_FAMILY}) {
        // The board names must produce the same kind that is passed to the parsers below, or the
        // two sides would follow different rules.
        if (kind == PLATFORM_EIGHT_CPU) set_platform("sdm660");
        else set_platform("zorvex", "zorvex2100");
        set_path(g_profile.gpu_clock_path, kKgslClockNode);
        set_path(g_profile.gpu_load_path, kKgslBusyNode);
        set_path(g_profile.cpufreq_path, kCpu4FreqNode);
        for (const std::string& bytes : contents) {
            // Only the first 40 bytes go into the trace, as some entries are thousands of bytes
            // long.
            SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 40)));
            shared_root().write(kKgslClockNode, bytes);
            shared_root().write(kKgslBusyNode, bytes);
            shared_root().write(kCpu4FreqNode, bytes);

            // Both start at the same value, so after a failure they match only if neither side
            // stored anything.
            int64_t clock = -7, parsed_clock = -7;
            EXPECT_EQ(read_gpu_clock(&clock),
                      parse_gpu_clock(bytes.data(), bytes.size(), kind, &parsed_clock));
            EXPECT_EQ(clock, parsed_clock);

            uint64_t load = 7;
            const uint64_t parsed_load = parse_gpu_load(bytes.data(), bytes.size(), kind);
            // The parser signals failure with the marker and the reading with false, so the marker
            // has to be translated before the two can be compared.
            EXPECT_EQ(read_gpu_load(&load), parsed_load != gpu_load_marker);
            if (parsed_load != gpu_load_marker) {
                EXPECT_EQ(load, parsed_load);
            }

            uint64_t freq = 7, parsed_freq = 7;
            EXPECT_EQ(read_cpu_freq(&freq), parse_cpu_freq(bytes.data(), bytes.size(), &parsed_freq));
            EXPECT_EQ(freq, parsed_freq);
        }
    }
}

// ---- the reading layer

TEST(ReadNode, ReadsWholeNodesUpToTheBuffer) {
    shared_root().write("/sys/test/whole", "abc\0def"s);
    char buf[16];
    // The count includes the NUL in the middle, so the contents have to be compared by length and
    // not as a C string.
    EXPECT_EQ(read_node("/sys/test/whole", buf, sizeof(buf)), 7);
    EXPECT_EQ(std::string(buf, 7), "abc\0def"s);
    shared_root().write("/sys/test/whole", std::string(100, 'z'));
    // The buffer is filled to its last byte and the rest of the node is dropped. No room is kept
    // for a terminating NUL, so callers must go by the returned count.
    EXPECT_EQ(read_node("/sys/test/whole", buf, sizeof(buf)), 16);
    shared_root().write("/sys/test/whole", "");
    EXPECT_EQ(read_node("/sys/test/whole", buf, sizeof(buf)), 0);
    // A directory can be opened but its read fails, and that gives 0 like an empty node. The -1
    // below is for a node that cannot be opened.
    shared_root().make_dir("/sys/test/whole");
    EXPECT_EQ(read_node("/sys/test/whole", buf, sizeof(buf)), 0);
    shared_root().remove("/sys/test/whole");
    EXPECT_EQ(read_node("/sys/test/whole", buf, sizeof(buf)), -1);
}

TEST(ReadNode, ReadsAHostNodeThroughALink) {
    shared_root().symlink("/proc/self/stat", "/sys/test/host_node");
    // A procfs file reports a size of 0, so text arrives here only if the reader reads until the
    // end instead of asking for the size. Unlike read_node, this call leaves a terminated string,
    // which strlen relies on.
    char text[kNodeTextSize];
    ASSERT_TRUE(read_node_text("/sys/test/host_node", text));
    EXPECT_GT(strlen(text), 0u);
}

// fgets(line, size, f) for the sizes the tick uses, over memory and over a node.
TEST(LinePieces, SplitAsFgetsDoes) {
    struct piece_case {
        const char* what;
        std::string input;
        // As with fgets, size includes the terminating NUL, so a piece has at most size - 1
        // characters. With 100, a line of 99 characters fills one piece and its newline comes
        // alone in the next; 250 characters split into 99, 99 and 52 plus the newline.
        int size;
        std::vector<std::string> pieces;
    } const cases[] = {
        {"lines", "ab\ncd\n", 100, {"ab\n", "cd\n"}},
        {"no final newline", "ab\ncd", 100, {"ab\n", "cd"}},
        {"empty", "", 100, {}},
        {"lone newlines", "\n\n", 100, {"\n", "\n"}},
        {"99 characters then the newline alone", std::string(99, 'a') + "\n", 100,
         {std::string(99, 'a'), "\n"}},
        {"98 characters and the newline", std::string(98, 'a') + "\n", 100,
         {std::string(98, 'a') + "\n"}},
        {"long line in 99-byte pieces", std::string(250, 'b') + "\n", 100,
         {std::string(99, 'b'), std::string(99, 'b'), std::string(52, 'b') + "\n"}},
        {"9-byte pieces", "cpu0 1 2 3 4\nx\n", 10, {"cpu0 1 2 ", "3 4\n", "x\n"}},
        {"NULs are copied", "a\0b\nc"s, 10, {"a\0b\n"s, "c"}},
    };
    for (const piece_case& c : cases) {
        SCOPED_TRACE(c.what);
        shared_root().write("/proc/test_lines", c.input);
        line_reader from_node;
        ASSERT_TRUE(line_reader_open(&from_node, "/proc/test_lines", kProcStatReadCap));
        line_reader from_memory;
        line_reader_from_memory(&from_memory, c.input.data(), c.input.size());
        for (line_reader* reader : {&from_memory, &from_node}) {
            std::vector<std::string> got;
            char line[500];
            size_t n;
            // A return of 0 can only mean the end, because an empty line still yields its newline.
            while ((n = read_line_piece(reader, line, c.size)) > 0) {
                EXPECT_EQ(line[n], '\0');
                // Built from the length, since a piece may contain NULs that would cut a C string
                // short.
                got.emplace_back(line, n);
            }
            EXPECT_EQ(got, c.pieces) << (reader == &from_node ? "node" : "memory");
        }
        line_reader_close(&from_node);
    }
}

// A procfs file of records hands out a few whole records per read: a short
// read is not the end of a line-structured node.
TEST(LinePieces, ShortReadsAreNotTheEnd) {
    const std::string node = "/proc/test_fifo";
    const std::string fifo = shared_root().path() + node;
    shared_root().write(node, "");  // its directory
    shared_root().remove(node);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The eight records come to 184 bytes, delivered one at a time. A reader that took the first
    // short read for the end would return the cpu0 line alone.
    std::string expected;
    for (int cpu = 0; cpu < 8; ++cpu) expected += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 1 2 3\n";
    // A reader that stopped early must fail the test, not kill it.
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    // With SIGPIPE ignored, writing to a FIFO whose reader has gone returns -1 and the writer
    // leaves its loop.
    sigaction(SIGPIPE, &ignore, &saved);
    // Opening a FIFO blocks until the other end is opened too, so the writer needs its own thread
    // and must be started before the test opens the reading end.
    std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        // one record per write, each read sees only what has been written
        for (size_t pos = 0; pos < expected.size();) {
            size_t end = expected.find('\n', pos) + 1;
            if (write(fd, expected.data() + pos, end - pos) < 0) break;
            pos = end;
            // The pause lets the reader take each record before the next is written; otherwise
            // several could arrive in one read and the short reads would not occur.
            usleep(5000);
        }
        close(fd);
    });
    // Opened by the test itself, without O_NONBLOCK, so that each read waits
    // for the next record as a procfs read would give it: the library's own
    // open would make the FIFO's idle moments the end of the input.
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    line_reader reader;
    // The test does not close fd itself; it leaves that to line_reader_close.
    line_reader_from_file(&reader, node_file{fd, kProcStatReadCap});
    std::string joined;
    char line[100];
    size_t n;
    while ((n = read_line_piece(&reader, line, 100)) > 0) joined.append(line, n);
    // The order matters. Closing the reading end first lets a writer that still has records fail
    // and finish, so that join returns. SIGPIPE gets its old handling back only after the join,
    // when no more writes can happen.
    line_reader_close(&reader);
    writer.join();
    sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(joined, expected);
    shared_root().remove(node);
}

TEST(LinePieces, NodeAndMemoryAgreeAcrossReadChunks) {
    std::string input;
    // More than three chunks of input, so that lines run across the points where the node reader
    // has to refill.
    for (int i = 0; input.size() < 3 * kLineChunkSize + 17; ++i) {
        // Line lengths vary from 0 to 229, so pieces end both at newlines and in mid-line for
        // either size. Every fifth line also has a NUL before its newline.
        input += std::string(static_cast<size_t>(i * 37 % 230), static_cast<char>('a' + i % 26));
        input += i % 5 == 0 ? "\0\n"s : "\n"s;
    }
    shared_root().write("/proc/test_lines", input);
    for (int size : {10, 100}) {
        SCOPED_TRACE(size);
        line_reader from_node;
        ASSERT_TRUE(line_reader_open(&from_node, "/proc/test_lines", kProcStatReadCap));
        line_reader from_memory;
        line_reader_from_memory(&from_memory, input.data(), input.size());
        std::string joined;
        char a[500], b[500];
        for (;;) {
            size_t na = read_line_piece(&from_memory, a, size);
            size_t nb = read_line_piece(&from_node, b, size);
            // These checks stop the test at the first difference, because from then on the two
            // readers would be out of step and each later comparison would fail as well.
            ASSERT_EQ(na, nb);
            if (na == 0) break;
            ASSERT_LE(na, static_cast<size_t>(size - 1));
            ASSERT_EQ(std::string(a, na), std::string(b, nb));
            joined.append(a, na);
        }
        // The pieces put together must restore the input, so nothing is lost or repeated at a
        // refill, NULs included.
        EXPECT_EQ(joined, input);
        line_reader_close(&from_node);
    }
    // Opening a directory succeeds and the failure comes only with the first read, which the
    // reader turns into the end of the input. Once the name is removed, the open itself reports
    // false.
    shared_root().make_dir("/proc/test_lines");
    line_reader from_dir;
    ASSERT_TRUE(line_reader_open(&from_dir, "/proc/test_lines", kProcStatReadCap));
    char line[100];
    EXPECT_EQ(read_line_piece(&from_dir, line, 100), 0u) << "a directory reads as empty";
    line_reader_close(&from_dir);
    shared_root().remove("/proc/test_lines");
    line_reader missing;
    EXPECT_FALSE(line_reader_open(&missing, "/proc/test_lines", kProcStatReadCap));
}

}  // namespace
}  // namespace android
