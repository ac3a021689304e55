// The online-CPU probe: which CPU's frequency node "msm8976" and "msm8952" read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_profile.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"
#include "tests/support/library_state.h"
#include "tests/support/stderr_capture.h"

namespace android {
namespace {

using namespace testing::nodes;

using std::string_literals::operator""s;
using testing::reset_library_state;
using testing::shared_root;

constexpr char kTag[] = "LoadDetectMonitor";
constexpr char kOpenError[] = "Error opening test_file \n";
constexpr char kSeekError[] = "Error in seek operation: errno \n";

std::string out_of_range(int value) {
    return "cpu online index out of range: " + std::to_string(value) + "\n";
}

void set_board(const char* board) {
    reset_library_state();
    strcpy(g_profile.board_platform, board);
    platform_classify(&g_profile);
}

int lowest_free_fd() {
    int fd = dup(0);
    close(fd);
    return fd;
}

struct probe_outcome {
    int index;
    std::vector<std::string> messages;  // logged under the monitor's tag
    std::vector<testing::log_record> records;
};

// Runs the probe with stderr captured and checks that it closed what it opened.
probe_outcome run_probe() {
    testing::stderr_capture capture;
    int free_before = lowest_free_fd();
    int index = get_cpufreq_path();
    EXPECT_EQ(lowest_free_fd(), free_before) << "the online node was left open";
    std::string text = capture.finish();
    return {index, testing::log_messages(text, kTag), testing::parse_log_records(text)};
}

std::string test_name(std::string s) {
    const size_t full = s.size();
    if (full > 24) s = s.substr(0, 24);
    std::string out = full > 24 ? "len" + std::to_string(full) + "_" : "";
    for (char c : s) {
        if (isalnum(static_cast<unsigned char>(c))) {
            out += c;
        } else if (c == '-') {
            out += "to";
        } else if (c == ',') {
            out += "_";
        } else if (c == '\n') {
            out += "_nl";
        } else {
            out += "_x" + std::to_string(static_cast<unsigned char>(c));
        }
    }
    return out.empty() ? "empty" : out;
}

struct online_case {
    std::string online;
    int index;
    std::vector<std::string> messages;
};

void PrintTo(const online_case& c, std::ostream* os) {
    // Long padded lists stay readable in test listings.
    *os << ::testing::PrintToString(c.online.substr(0, 24))
        << (c.online.size() > 24 ? "... (" + std::to_string(c.online.size()) + " bytes)" : "")
        << " -> " << c.index;
}

// ---- the two platforms that read the upper cluster's first online CPU

class UpperClusterProbe
    : public ::testing::TestWithParam<std::tuple<const char*, online_case>> {};

TEST_P(UpperClusterProbe, PicksTheFirstOnlineCpuAfterTheLowerCluster) {
    const auto& [board, c] = GetParam();
    set_board(board);
    shared_root().write(kOnlineNode, c.online);

    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, c.index);
    EXPECT_EQ(got.messages, c.messages);
    EXPECT_EQ(got.records.size(), c.messages.size()) << "a message under another tag";
    for (const testing::log_record& r : got.records) EXPECT_EQ(r.priority, 'E');
}

INSTANTIATE_TEST_SUITE_P(
        OnlineLists, UpperClusterProbe,
        ::testing::Combine(
                ::testing::Values("msm8976", "msm8952"),
                ::testing::Values(
                        online_case{"0-7\n", 7, {}}, online_case{"0-3,6-7\n", 6, {}},
                        online_case{"0-3,4-7\n", 4, {}}, online_case{"0-3,5\n", 5, {}},
                        online_case{"0-3\n", 0, {out_of_range(0)}},
                        online_case{"0-3", 0, {out_of_range(0)}},
                        online_case{"0-5\n", 5, {}},
                        // Only byte 2 is looked at when it is not 3.
                        online_case{"0-2,4-7\n", 2, {}}, online_case{"0\n", 0, {}},
                        online_case{"", 0, {}}, online_case{"0,2-3\n", 2, {}},
                        online_case{"0-3,8-9\n", 0, {out_of_range(8)}},
                        online_case{"0-3,1-2\n", 0, {out_of_range(1)}},
                        online_case{"0-3,x\n", 0, {out_of_range(0)}},
                        online_case{"0-3,\0"s, 0, {out_of_range(0)}},
                        online_case{"0-\0" "7"s, 0, {}},
                        // Digits above 7 at byte 2 are returned as they are.
                        online_case{"0-9\n", 9, {}}, online_case{"0-8\n", 8, {}},
                        online_case{"0-3,6-7\n" + std::string(5000, ' '), 6, {}})),
        [](const ::testing::TestParamInfo<std::tuple<const char*, online_case>>& info) {
            return std::string(std::get<0>(info.param)) + "_" +
                   test_name(std::get<1>(info.param).online);
        });

// ---- every other platform returns byte 2 as it stands

struct other_board_case {
    const char* board;
    std::string online;
    int index;
};

class OtherBoardProbe : public ::testing::TestWithParam<other_board_case> {};

TEST_P(OtherBoardProbe, ReturnsTheDigitAtByteTwo) {
    const other_board_case& c = GetParam();
    set_board(c.board);
    shared_root().write(kOnlineNode, c.online);

    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, c.index);
    EXPECT_TRUE(got.records.empty());
}

INSTANTIATE_TEST_SUITE_P(
        OnlineLists, OtherBoardProbe,
        ::testing::Values(other_board_case{"sdm845", "0-3,6-7\n", 3},
                          other_board_case{"msm8996", "0-3,6-7\n", 3},
                          other_board_case{"zorvex", "0-3\n", 3},
                          other_board_case{"", "0-3,4-7\n", 3},
                          other_board_case{"msm8998", "0-7\n", 7},
                          other_board_case{"sdm660", "0-2\n", 2},
                          other_board_case{"msm8974", "0\n", 0},
                          other_board_case{"apq8084", "0-9\n", 9}),
        [](const ::testing::TestParamInfo<other_board_case>& info) {
            return test_name(std::string(info.param.board) + "_" + info.param.online);
        });

// ---- nodes that cannot be read

class ProbeFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(ProbeFailure, MissingNodeLogsTheOpenError) {
    set_board(GetParam());
    shared_root().remove(kOnlineNode);
    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, 0);
    EXPECT_EQ(got.messages, std::vector<std::string>{kOpenError});
}

// A directory opens and positions like a file but holds no bytes.
TEST_P(ProbeFailure, DirectoryReadsAsAnEmptyList) {
    set_board(GetParam());
    shared_root().make_dir(kOnlineNode);
    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, 0);
    EXPECT_TRUE(got.records.empty());
}

// A pipe cannot be positioned: the probe reports the seek error and reads nothing.
TEST_P(ProbeFailure, UnseekableNodeLogsTheSeekError) {
    set_board(GetParam());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "0-7\n", 4), 4);
    shared_root().symlink("/proc/self/fd/" + std::to_string(fds[0]), kOnlineNode);

    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, 0);
    EXPECT_EQ(got.messages, std::vector<std::string>{kSeekError});
    char left[8];
    fcntl(fds[0], F_SETFL, O_NONBLOCK);  // a probe that drained the pipe must not hang the test
    EXPECT_EQ(read(fds[0], left, sizeof(left)), 4) << "the probe consumed the pipe";
    close(fds[0]);
    close(fds[1]);
    shared_root().remove(kOnlineNode);
}

// A FIFO without a writer: opening it must not wait for one, and it cannot be
// positioned, as a pipe cannot.
TEST_P(ProbeFailure, FifoWithoutWriterLogsTheSeekError) {
    set_board(GetParam());
    shared_root().write(kOnlineNode, "");
    shared_root().remove(kOnlineNode);
    ASSERT_EQ(mkfifo((shared_root().path() + kOnlineNode).c_str(), 0600), 0);
    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, 0);
    EXPECT_EQ(got.messages, std::vector<std::string>{kSeekError});
    shared_root().remove(kOnlineNode);
}

// An endless device: the first bytes are NULs, digits of no CPU.
TEST_P(ProbeFailure, EndlessDeviceReadsAsNoDigits) {
    set_board(GetParam());
    shared_root().symlink("/dev/zero", kOnlineNode);
    probe_outcome got = run_probe();
    EXPECT_EQ(got.index, 0);
    EXPECT_TRUE(got.records.empty());
    shared_root().remove(kOnlineNode);
}

INSTANTIATE_TEST_SUITE_P(Boards, ProbeFailure, ::testing::Values("msm8976", "sdm845"));

// ---- the parser over the first bytes

TEST(CpuIndexFromOnline, LooksOnlyAtBytesTwoAndFour) {
    constexpr bool kProbing = true;  // "msm8976" and "msm8952"
    int rejected = 123;
    EXPECT_EQ(cpu_index_from_online("0-3,6", 5, kProbing, &rejected), 6);
    EXPECT_EQ(rejected, -1);
    // The length bounds what is there: byte 4 beyond it counts as missing.
    EXPECT_EQ(cpu_index_from_online("0-3,6", 4, kProbing, &rejected), 0);
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(cpu_index_from_online("0-3,6", 2, kProbing, &rejected), 0);
    EXPECT_EQ(rejected, -1);
    EXPECT_EQ(cpu_index_from_online("0-3,6", 5, !kProbing, &rejected), 3);
    EXPECT_EQ(rejected, -1);
    EXPECT_EQ(cpu_index_from_online(nullptr, 0, kProbing, &rejected), 0);
}

}  // namespace
}  // namespace android
