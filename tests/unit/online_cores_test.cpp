// Online CPU count from /proc/schedstat and the heavy-task CPU with its floor.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "os/node_file.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using namespace testing::nodes;
// The fixture's names for the node paths: sampling/readings.h brings the
// library's constants of the same names into scope as well.
using testing::nodes::kHeavyTaskNode;
using testing::nodes::kSchedstat;

using std::string_literals::operator""s;
using testing::reset_library_state;
using testing::schedstat;
using testing::set_platform;
using testing::shared_root;

// One input for the parser. The bytes are a std::string passed with its size, because some inputs
// contain NUL characters.
struct count_case {
    const char* what;
    platform_kind kind;
    std::string bytes;
    int32_t count;
};

TEST(ParseSchedstat, CountsOnlineCpus) {
    const platform_kind F = PLATFORM_FOUR_CPU, E = PLATFORM_EIGHT_CPU;
    // The parser works on pieces, not on lines: a piece ends at a newline or after nine
    // characters, and its first word, cut to five characters, decides. That is why nine leading x
    // let "cpu1" begin the second piece, while ten make that piece start with "xcpu1". In the
    // 5000-character line only the first piece starts with cpu; the rest are digits.
    const count_case cases[] = {
        {"four-cpu, all online", F, schedstat(4), 4},
        {"four-cpu, CPU 3 offline", F, schedstat(4, 3), 3},
        {"four-cpu stops at 4", F, schedstat(8), 4},
        {"eight-cpu, all online", E, schedstat(8), 8},
        {"eight-cpu, CPU 5 offline", E, schedstat(8, 5), 7},
        {"eight-cpu stops at 8", E, schedstat(16), 8},
        {"eight-cpu, only 4 CPUs", E, schedstat(4), 4},
        {"eight-cpu counts digits 0 to 7 only", E, "cpu8 1\ncpu9 1\ncpux 1\ncpu 1\ncpu7 1\n", 1},
        {"four-cpu counts any word beginning with cpu", F, "cpu8 1\ncpux 1\ncpu\ncpus\n", 4},
        // A piece without a word keeps the word before it.
        {"a lone newline repeats the word", F, "cpu0 1 2\n\n", 2},
        {"blanks repeat the word", E, "cpu3 1 2\n      \n", 2},
        {"a NUL piece repeats the word", E, "cpu3 1 2\n\0cpu4\n"s, 2},
        {"the piece starts the word", F, "xxxxxxxxxcpu1 0\n", 1},
        {"one byte later it does not", F, "xxxxxxxxxxcpu1 0\n", 0},
        {"the word is five characters", E, "  cpu7abc 1\n", 1},
        {"the word is what the piece holds", E, "cp\n", 0},
        {"empty", F, "", 0},
        {"binary", E, "\x7f" "ELF\0\0cpu0\xff"s, 0},
        {"a 5000-character line", E, "cpu0" + std::string(5000, '1') + "\ncpu1 0\n", 2},
        {"no rule off the kgsl kinds", PLATFORM_CHIP_FAMILY, schedstat(8), 0},
        {"no rule for another kind", PLATFORM_OTHER, schedstat(8), 0},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_schedstat(c.bytes.data(), c.bytes.size(), c.kind), c.count);
    }
}

class OnlineCores : public ::testing::Test {
  protected:
    void SetUp() override { reset_library_state(); }
};

// The second argument takes a CPU out of the listing, so four CPUs without CPU 1 count as 3. A
// successful read prints nothing.
TEST_F(OnlineCores, ReadsSchedstat) {
    set_platform("msm8974");
    shared_root().write(kSchedstat, schedstat(4, 1));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(count_online_cores(), 3);
    set_platform("msm8998");
    shared_root().write(kSchedstat, schedstat(8));
    EXPECT_EQ(count_online_cores(), 8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A file that cannot be opened gives -1 and a message, while one that opens but yields nothing
// gives 0 in silence. Callers can tell the two apart by the value alone.
TEST_F(OnlineCores, MissingSchedstatSaysSoOnStandardOutput) {
    set_platform("sdm660");
    for (const char* how : {"missing", "dangling link"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "missing") shared_root().remove(kSchedstat);
        else shared_root().symlink("/nonexistent/schedstat", kSchedstat);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(count_online_cores(), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "open schedstat fail!\n");
    }
    // A directory opens: an empty input, no message.
    shared_root().make_dir(kSchedstat);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(count_online_cores(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    shared_root().remove(kSchedstat);
}

// Nodes that never end or never answer: the count ends with the input, which
// ends at once for a FIFO without a writer and at the cap for an endless one.
TEST_F(OnlineCores, SchedstatThatNeverEndsOrNeverAnswers) {
    set_platform("msm8998");
    // mkfifo() needs the real path, so the fixture's root is put in front of the node path.
    const std::string fifo = shared_root().path() + kSchedstat;
    shared_root().write(kSchedstat, "");  // its directory
    // Writing the file created its directory; the file itself has to go again, since mkfifo()
    // fails on an existing name.
    shared_root().remove(kSchedstat);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ::testing::internal::CaptureStdout();
    // An ordinary blocking open of such a FIFO would wait for a writer and hang the test.
    EXPECT_EQ(count_online_cores(), 0) << "a FIFO without a writer is an empty file";
    shared_root().symlink("/dev/zero", kSchedstat);
    // Nothing but NUL characters: no piece holds a word, so the count stays 0 however much is
    // read.
    EXPECT_EQ(count_online_cores(), 0);
    shared_root().symlink("/dev/urandom", kSchedstat);
    // Random bytes may spell a matching word by chance, so only the range is fixed.
    const int32_t random = count_online_cores();
    EXPECT_GE(random, 0);
    EXPECT_LE(random, 8);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "every one of them opened";

    // Lines past the cap are never read; up to it they all count.
    const std::string lead = std::string(kSchedstatReadCap - 8, 'x') + "\n";
    // The lead with its newline is kSchedstatReadCap - 7 characters long. The seven of cpu0's line
    // fill the cap exactly, and cpu1's seven lie beyond it.
    const std::string at_cap = lead + "cpu0 0\ncpu1 0\n";
    ASSERT_EQ(at_cap.size(), kSchedstatReadCap + 7);
    EXPECT_EQ(parse_schedstat(at_cap.data(), at_cap.size(), PLATFORM_EIGHT_CPU), 1)
        << "cpu1's line lies past the cap";
    shared_root().write(kSchedstat, at_cap);
    // The same bytes through the file must give the same answer as the parser alone, so reader and
    // parser stop at the same place.
    EXPECT_EQ(count_online_cores(), 1);
    shared_root().remove(kSchedstat);
}

// Reads the listing of the machine that runs the tests. At least one CPU must be online, and the
// four-cpu rule stops at 4 however many the host has.
TEST_F(OnlineCores, HostSchedstat) {
    if (access("/proc/schedstat", R_OK) != 0) GTEST_SKIP() << "the host kernel keeps no schedstat";
    set_platform("msm8996");
    shared_root().symlink("/proc/schedstat", kSchedstat);
    const int32_t n = count_online_cores();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 4);
    shared_root().remove(kSchedstat);
}

// The expected values for numbers beyond the int range depend on the width of long.
constexpr bool kLong64 = sizeof(long) == 8;

// When nothing converts the result is 4, the same value that a platform without a heavy-task rule
// gets.
TEST(ParseHeavyTaskCpu, ScansOneInteger) {
    struct heavy_case {
        const char* what;
        std::string bytes;
        int32_t cpu;
    } const cases[] = {
        {"plain", "6\n", 6},
        {"no newline", "3", 3},
        {"blanks first", "\n  7\n", 7},
        {"negative", "-1\n", -1},
        {"not a number", "none\n", 4},
        {"empty", "", 4},
        {"NUL", "\0" "7"s, 4},
        {"binary", "\xfe\xff"s, 4},
        {"several numbers", "5 6 7\n", 5},
        {"a sign alone", "-\n", 4},
        {"plus", "+5\n", 5},
        {"leading zeros past a thousand", "+" + std::string(1030, '0') + "6\n", 6},
        // "%d" converts as strtol does, in long, and stores that long into the
        // int: held at the int's limits where long is 32 bits wide, its low
        // 32 bits where long is 64 bits wide.
        {"2^31", "2147483648\n", kLong64 ? INT32_MIN : INT32_MAX},
        {"-2^31 - 1", "-2147483649\n", kLong64 ? INT32_MAX : INT32_MIN},
        {"2^32 + 6", "4294967302\n", kLong64 ? 6 : INT32_MAX},
        {"1,023 digits", std::string(1023, '7') + "\n", kLong64 ? -1 : INT32_MAX},
        {"minus and 1,100 digits", "-" + std::string(1100, '3') + "\n", kLong64 ? 0 : INT32_MIN},
        {"a page of digits", std::string(kNodePageSize, '9'), kLong64 ? -1 : INT32_MAX},
    };
    for (const heavy_case& c : cases) {
        SCOPED_TRACE(c.what);
        // With a 64-bit long, 4294967302 keeps its low 32 bits and gives 6. Longer digit runs are
        // first held at the limits of long: the maximum has all low bits set and gives -1, the
        // minimum has none and gives 0.
        EXPECT_EQ(parse_heavy_task_cpu(c.bytes.data(), c.bytes.size()), c.cpu);
    }
}

// The floor depends on both names, and floor 0 goes together with not reading the node. The tarn
// names and the upper-case board get no rule, so the match is on the exact string.
TEST_F(OnlineCores, HeavyTaskFloors) {
    struct floor_case {
        const char* board;
        const char* chip;
        int32_t floor;
        bool reads;
    } const cases[] = {
        {"msm8998", "", 3, true},        {"sdm845", "", 3, true},
        {"zorvex", "zorvex3100", 3, true}, {"zorvex", "zorvex3200", 3, true},
        {"zorvex", "zorvex4100", 3, true}, {"msm8996", "", 2, true},
        {"zorvex", "tarn3100", 0, false},  {"zorvex", "tarn3200", 0, false},
        {"zorvex", "zorvex1200", 0, false}, {"msm8976", "", 0, false},
        {"msm8952", "", 0, false},       {"msm8974", "", 0, false},
        {"apq8084", "", 0, false},       {"sdm660", "", 0, false},
        {"", "", 0, false},              {"MSM8998", "", 0, false},
    };
    // The node holds 1, which differs from the default 4, so the result tells whether the node was
    // read.
    shared_root().write(kHeavyTaskNode, "1\n");
    for (const floor_case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + "/" + c.chip);
        set_platform(c.board, c.chip);
        tick_sample s;
        // Both fields start at 99, a value no case expects, so a field the function failed to set
        // would show.
        s.heavy_task_cpu = 99;
        s.heavy_task_floor = 99;
        read_heavy_task_cpu(&s);
        EXPECT_EQ(s.heavy_task_floor, c.floor);
        EXPECT_EQ(s.heavy_task_cpu, c.reads ? 1 : 4);
    }
}

TEST_F(OnlineCores, HeavyTaskNodeContents) {
    set_platform("msm8996");
    struct node_case {
        const char* what;
        // Selects how the node is laid out below; content matters only for kind 0.
        int kind;  // 0 file, 1 missing, 2 directory, 3 dangling link
        std::string content;
        int32_t cpu;
    } const cases[] = {
        {"2 does not pass floor 2", 0, "2\n", 2},
        {"3 does", 0, "3\n", 3},
        {"not a number", 0, "x\n", 4},
        {"empty", 0, "", 4},
        {"missing", 1, "", 4},
        {"directory", 2, "", 4},
        {"dangling link", 3, "", 4},
    };
    for (const node_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind == 0) shared_root().write(kHeavyTaskNode, c.content);
        if (c.kind == 1) shared_root().remove(kHeavyTaskNode);
        if (c.kind == 2) shared_root().make_dir(kHeavyTaskNode);
        if (c.kind == 3) shared_root().symlink("/nonexistent/heavy", kHeavyTaskNode);
        tick_sample s;
        read_heavy_task_cpu(&s);
        EXPECT_EQ(s.heavy_task_floor, 2);
        // Every way of failing to get a number gives 4, which is above the floor of 2, so a
        // missing node does not keep the trigger closed.
        EXPECT_EQ(s.heavy_task_cpu, c.cpu);
    }
    shared_root().remove(kHeavyTaskNode);
}

}  // namespace
}  // namespace android
