// The in-memory side of the OS seam: the contract the library's readers see
// on the host side (absent nodes, short reads, directories, FIFOs, build.prop
// properties), its own descriptors and their counts, and the library's
// unchanged reading code over it.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "os/memory/memory_nodes.h"
#include "os/node_file.h"
#include "os/zelm_os.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/node_reader.h"
#include "sampling/sampling.h"
#include "tests/support/recording_report_sink.h"

namespace android {
namespace {

// Puts nodes into the in-memory table and reads them back at each level the library uses: raw
// descriptors, node_file, line_reader, the property call and at last whole ticks. The table and
// its counters are shared by the whole process, so the fixture empties them before a test, and a
// test that counts one step resets the counters just before it. Descriptors have to be closed by
// the test that opened them, which the fixture checks at the end.
constexpr char kNode[] = "/sys/test/node";

class MemorySeam : public ::testing::Test {
  protected:
    void SetUp() override {
        memory_nodes_clear();
        memory_nodes_reset_counts();
    }
    void TearDown() override {
        // Checked before the table is cleared, so that the clearing cannot affect the count. An
        // ASSERT that leaves a test early, between an open and its close, adds this failure to its
        // own.
        EXPECT_EQ(memory_nodes_counts().open_now, 0) << "a test left a descriptor open";
        memory_nodes_clear();
    }

    // The whole node as node_read gives it, in reads of `chunk` bytes.
    static std::string read_all(const char* path, size_t cap = 1 << 20, size_t chunk = 4096) {
        node_file f;
        // A marker that differs from the empty string, so that callers can tell a node that did
        // not open from one that opened and gave nothing.
        if (!node_open(&f, path, cap)) return "<absent>";
        std::string out;
        char buf[4096];
        size_t n;
        // The request is held to the size of buf, so a larger chunk cannot overrun it. The loop
        // ends on 0, which node_read gives for a read error as well as for the end.
        while ((n = node_read(&f, buf, chunk < sizeof(buf) ? chunk : sizeof(buf))) > 0) {
            out.append(buf, n);
        }
        node_close(&f);
        return out;
    }
};

TEST_F(MemorySeam, AbsentNodesFailToOpen) {
    // Near misses of the node put below: no leading slash, a trailing slash, and its parent
    // directory. A path has to match as a whole, and putting a node does not create the
    // directories above it.
    const char* const absent[] = {"/sys/test/missing", "", "sys/test/node", "/sys/test/node/",
                                  "/sys/test"};
    ASSERT_TRUE(memory_node_put(kNode, "1\n", 2));
    for (const char* path : absent) {
        // Cleared before the call, so that the ENOENT checked after it must come from this open
        // and not from an earlier one.
        errno = 0;
        EXPECT_EQ(open_node(path), -1) << '"' << path << '"';
        EXPECT_EQ(errno, ENOENT) << path;
    }
    memory_node_remove(kNode);
    EXPECT_EQ(open_node(kNode), -1) << "removed";
    const memory_node_counts c = memory_nodes_counts();
    // Five paths from the list and the one open after the removal.
    EXPECT_EQ(c.failed_opens, 6);
    EXPECT_EQ(c.opens, 0);
}

TEST_F(MemorySeam, FileReadsItsBytesFromTheStartOnEveryOpen) {
    // The length is given because the text holds a zero byte, at which a plain string constructor
    // would stop. The 20 bytes are 11 for the first line, the zero, 7 for the second line and the
    // literal's own terminator.
    const std::string bytes = std::string("cpu0 1 2 3\n\0cpu1 4\n", 20);
    ASSERT_TRUE(memory_node_put(kNode, bytes.data(), bytes.size()));
    EXPECT_EQ(read_all(kNode), bytes);
    EXPECT_EQ(read_all(kNode), bytes) << "a second open starts again";
    EXPECT_EQ(read_all(kNode, 1 << 20, 3), bytes) << "in reads of 3 bytes";
    EXPECT_EQ(read_all(kNode, 5), "cpu0 ") << "the reader's cap still holds";
    ASSERT_TRUE(memory_node_put(kNode, "", 0));
    EXPECT_EQ(read_all(kNode), "") << "an empty file";
}

// Short reads as the kernel gives them: a node marked to give at most N bytes
// a read. A whole-value reading takes a short read for the end, as a sysfs
// attribute gives its value in one read; a line reading reads on.
TEST_F(MemorySeam, ShortReads) {
    const std::string value = "1234567\n";
    // The last argument is the limit of 3 bytes a read. The 8 bytes then come as 3, 2 and 3 in the
    // reads below, and the fourth read finds the end.
    ASSERT_TRUE(memory_node_put(kNode, value.data(), value.size(), 3));
    node_file f;
    ASSERT_TRUE(node_open(&f, kNode, 1 << 20));
    char buf[64];
    EXPECT_EQ(node_read(&f, buf, sizeof(buf)), 3u);
    EXPECT_EQ(node_read(&f, buf, 2), 2u) << "less than the limit when less is asked";
    EXPECT_EQ(node_read(&f, buf, sizeof(buf)), 3u);
    EXPECT_EQ(node_read(&f, buf, sizeof(buf)), 0u) << "the end";
    node_close(&f);

    char text[kNodeTextSize];
    ASSERT_TRUE(read_node_text(kNode, text));
    EXPECT_STREQ(text, "123") << "one short read is the whole value";

    line_reader reader;
    ASSERT_TRUE(line_reader_open(&reader, kNode, 1 << 20));
    char line[64];
    // The line is put together from reads of 3, 3 and 2 bytes, up to its newline.
    ASSERT_GT(read_line_piece(&reader, line, sizeof(line)), 0u);
    EXPECT_STREQ(line, value.c_str()) << "a line reading reads on past short reads";
    line_reader_close(&reader);

    // Opened afresh, since the reads above had used up the earlier descriptor.
    ASSERT_TRUE(node_open(&f, kNode, 1 << 20));
    errno = 0;
    EXPECT_EQ(node_read_head(&f, buf, sizeof(buf)), 3) << "pread keeps the limit";
    node_close(&f);
}

TEST_F(MemorySeam, DirectoryOpensButDoesNotRead) {
    ASSERT_TRUE(memory_node_put_directory(kNode));
    // The open succeeds, as a read-only open of a directory does on Linux; only the reads fail.
    // Readers therefore cannot take a successful open as proof of a file.
    const int fd = open_node(kNode);
    ASSERT_GE(fd, 0);
    char buf[16];
    errno = 0;
    EXPECT_EQ(read_node_fd(fd, buf, sizeof(buf)), -1);
    EXPECT_EQ(errno, EISDIR);
    errno = 0;
    EXPECT_EQ(pread_node_fd(fd, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(close_node_fd(fd), 0);
    EXPECT_EQ(read_all(kNode), "") << "node_read: a read error is the end";
    char text[kNodeTextSize];
    // True only says that the node opened. The failed read leaves an empty, terminated text, so a
    // caller has to deal with an empty value as well as with false.
    EXPECT_TRUE(read_node_text(kNode, text));
    EXPECT_STREQ(text, "");
}

TEST_F(MemorySeam, FifoWithoutDataReadsAsEnded) {
    ASSERT_TRUE(memory_node_put_fifo(kNode));
    const int fd = open_node(kNode);
    ASSERT_GE(fd, 0) << "opening never waits";
    char buf[16];
    errno = 0;
    // EAGAIN is what a non-blocking read gives where a blocking one would wait. node_read turns it
    // into the end, which is why read_all below gives an empty string and does not hang.
    EXPECT_EQ(read_node_fd(fd, buf, sizeof(buf)), -1);
    EXPECT_EQ(errno, EAGAIN);
    errno = 0;
    EXPECT_EQ(pread_node_fd(fd, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(errno, ESPIPE) << "a FIFO cannot seek";
    EXPECT_EQ(close_node_fd(fd), 0);
    EXPECT_EQ(read_all(kNode), "");
}

TEST_F(MemorySeam, FifoDataIsReadOnce) {
    ASSERT_TRUE(memory_node_put_fifo(kNode, "abc", 3));
    node_file f;
    ASSERT_TRUE(node_open(&f, kNode, 100));
    char buf[16];
    EXPECT_EQ(node_read(&f, buf, sizeof(buf)), 3u);
    EXPECT_EQ(node_read(&f, buf, sizeof(buf)), 0u);
    node_close(&f);
    // The bytes belong to the FIFO and not to the descriptor, so what one reader took is gone for
    // the next. A regular file starts again at each open.
    EXPECT_EQ(read_all(kNode), "") << "another descriptor finds it emptied";
    ASSERT_TRUE(memory_node_put_fifo(kNode, "xy", 2));
    EXPECT_EQ(read_all(kNode), "xy") << "set again, it holds new data";
}

TEST_F(MemorySeam, DescriptorsAreItsOwnAndCounted) {
    ASSERT_TRUE(memory_node_put(kNode, "1\n", 2));
    const int a = open_node(kNode);
    const int b = open_node(kNode);
    // Numbers from kMemoryFdBase up keep these descriptors apart from small ones such as 0, which
    // is_memory_fd has to reject.
    ASSERT_GE(a, kMemoryFdBase);
    ASSERT_GE(b, kMemoryFdBase);
    EXPECT_NE(a, b);
    EXPECT_TRUE(is_memory_fd(a));
    EXPECT_FALSE(is_memory_fd(0));
    EXPECT_FALSE(is_memory_fd(-1));
    EXPECT_EQ(memory_nodes_counts().open_now, 2);
    EXPECT_EQ(close_node_fd(a), 0);
    EXPECT_EQ(close_node_fd(b), 0);

    // A second close, a descriptor whose slot was reused, and one of the
    // kernel's: refused (EBADF) and counted, never passed to the kernel.
    const int c = open_node(kNode);
    ASSERT_GE(c, 0);
    char buf[4];
    errno = 0;
    EXPECT_EQ(close_node_fd(a), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(read_node_fd(a, buf, sizeof(buf)), -1) << "a descriptor used after its close";
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(read_node_fd(0, buf, sizeof(buf)), -1) << "standard input is not a node here";
    EXPECT_EQ(close_node_fd(c), 0);

    const memory_node_counts counts = memory_nodes_counts();
    EXPECT_EQ(counts.opens, 3);
    EXPECT_EQ(counts.closes, 3);
    EXPECT_EQ(counts.open_now, 0);
    // The second close of a, the read of a and the read of 0. The refused close is not among the
    // closes, which stay at 3 for a, b and c.
    EXPECT_EQ(counts.bad_calls, 3);
    memory_nodes_reset_counts();
    EXPECT_EQ(memory_nodes_counts().bad_calls, 0);
}

TEST_F(MemorySeam, OpenDescriptorsKeepWhatTheyOpened) {
    const std::string before = "before\n";
    const std::string after = "after\n";
    ASSERT_TRUE(memory_node_put(kNode, before.data(), before.size()));
    node_file f;
    ASSERT_TRUE(node_open(&f, kNode, 100));
    // The node is replaced and then removed while f is open, and f is read only after both. The
    // old bytes must therefore be kept from the open on.
    ASSERT_TRUE(memory_node_put(kNode, after.data(), after.size()));
    EXPECT_EQ(read_all(kNode), after);
    memory_node_remove(kNode);
    char buf[32];
    const size_t n = node_read(&f, buf, sizeof(buf));
    EXPECT_EQ(std::string(buf, n), before) << "as an unlinked file keeps its data";
    node_close(&f);
}

TEST_F(MemorySeam, FixedCapacity) {
    std::string paths[kMemoryMaxNodes + 1];
    // One path more than the table holds, to have a name ready that does not fit.
    for (size_t i = 0; i <= kMemoryMaxNodes; ++i) paths[i] = "/sys/test/n" + std::to_string(i);
    for (size_t i = 0; i < kMemoryMaxNodes; ++i) {
        // The fixture left the table empty, so these puts fill it exactly.
        ASSERT_TRUE(memory_node_put(paths[i].c_str(), "1", 1)) << i;
    }
    EXPECT_FALSE(memory_node_put(paths[kMemoryMaxNodes].c_str(), "1", 1)) << "the table is full";
    EXPECT_TRUE(memory_node_put(paths[3].c_str(), "2", 1)) << "replacing takes no new entry";
    memory_node_remove(paths[5].c_str());
    EXPECT_TRUE(memory_node_put(paths[kMemoryMaxNodes].c_str(), "1", 1)) << "a removed entry is reused";
    EXPECT_EQ(read_all(paths[kMemoryMaxNodes].c_str()), "1");
    EXPECT_EQ(read_all(paths[5].c_str()), "<absent>");

    // With its slash the path is one character longer than kMemoryMaxPath. It is refused and not
    // cut short, so the open after it finds nothing.
    const std::string long_path = "/" + std::string(kMemoryMaxPath, 'x');
    EXPECT_FALSE(memory_node_put(long_path.c_str(), "1", 1));
    EXPECT_EQ(open_node(long_path.c_str()), -1);

    // Takes all the descriptors there are, so the next open has to fail with EMFILE although the
    // node exists. They are closed again at the end, or TearDown would report them.
    int fds[kMemoryMaxOpen];
    for (int& fd : fds) {
        fd = open_node(paths[0].c_str());
        ASSERT_GE(fd, 0);
    }
    errno = 0;
    EXPECT_EQ(open_node(paths[0].c_str()), -1) << "every descriptor in use";
    EXPECT_EQ(errno, EMFILE);
    for (const int fd : fds) EXPECT_EQ(close_node_fd(fd), 0);
}

TEST_F(MemorySeam, PropertiesComeFromTheInMemoryBuildProp) {
    char value[PROP_VALUE_MAX];
    EXPECT_EQ(__system_property_get("ro.board.platform", value), 0) << "no build.prop";
    EXPECT_STREQ(value, "");

    const std::string long_value(120, 'v');
    // One text with the awkward cases together: a comment, lines ending in \r\n, a value too long
    // for the buffer, a key defined twice and a line without an equals sign.
    const std::string prop = "# comment\r\nro.board.platform=sdm845\r\nro.chipname=" +
                             long_value + "\nro.board.platform=msm8996\nno equals\n";
    // Reads of 7 bytes split keys and values, so the lookup has to join them across reads.
    ASSERT_TRUE(memory_node_put("/system/build.prop", prop.data(), prop.size(), 7));
    EXPECT_EQ(__system_property_get("ro.board.platform", value), 6);
    EXPECT_STREQ(value, "sdm845") << "first definition, \\r dropped, over 7-byte reads";
    // The 120 characters are cut to 91, and the returned length is that of the cut value. This
    // leaves room in the buffer for the terminator.
    EXPECT_EQ(__system_property_get("ro.chipname", value), 91);
    EXPECT_EQ(std::string(value), long_value.substr(0, 91));
    // The buffer still holds the long value from the call before, so the empty string checked next
    // shows that a missing property clears it.
    EXPECT_EQ(__system_property_get("ro.unset", value), 0);
    EXPECT_STREQ(value, "");

    ASSERT_TRUE(memory_node_put_directory("/system/build.prop"));
    EXPECT_EQ(__system_property_get("ro.board.platform", value), 0) << "a directory reads empty";
}

// The library's own initialisation and ticks over the table: the platform
// identified from the in-memory build.prop, ticks that read their nodes and
// report, every descriptor closed within its step.
TEST_F(MemorySeam, LibraryRunsOverIt) {
    // The fixture clears only the nodes, so the library's own state from earlier tests has to be
    // reset here.
    reset_library_state();
    struct node {
        const char* path;
        std::string bytes;
    };
    std::string proc_stat = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (int cpu = 0; cpu < 8; ++cpu) {
        proc_stat += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 0 0 0 0\n";
    }
    std::string schedstat = "version 15\ntimestamp 1\n";
    for (int cpu = 0; cpu < 8; ++cpu) schedstat += "cpu" + std::to_string(cpu) + " 0 0 0\n";
    // The GPU is made to look saturated: 990 busy of 1000 total gives 990 * 100 / 1000 = 99
    // percent in scan_gpu_load.
    const node nodes[] = {
        {"/system/build.prop", "ro.board.platform=sdm845\n"},
        {"/sys/devices/system/cpu/kernel_max", "7\n"},
        {"/sys/class/kgsl/kgsl-3d0/gpuclk", "710000000\n"},
        {"/sys/class/kgsl/kgsl-3d0/gpubusy", "990 1000\n"},
        {"/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "2649600\n"},
        {"/proc/stat", proc_stat},
        {"/proc/schedstat", schedstat},
        {"/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu", "7\n"},
    };
    for (const node& n : nodes) ASSERT_TRUE(memory_node_put(n.path, n.bytes.data(), n.bytes.size()));

    // Has to come after the puts, since it reads the board name and kernel_max from these nodes
    // and sets the paths the ticks use.
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "sdm845");
    EXPECT_EQ(g_profile.kernel_max, 7);
    EXPECT_STREQ(g_profile.gpu_clock_path, "/sys/class/kgsl/kgsl-3d0/gpuclk");
    // Leaves the opens made during identification out of the tick counts.
    memory_nodes_reset_counts();
    for (int i = 0; i < 20; ++i) load_detect_task();
    const memory_node_counts c = memory_nodes_counts();
    // 20 ticks with more than five opens each on average, so above 100 in all.
    EXPECT_GT(c.opens, 20 * 5) << "every tick opens its nodes";
    EXPECT_EQ(c.closes, c.opens);
    EXPECT_EQ(c.bad_calls, 0);
    EXPECT_EQ(c.stdout_writes, 0);
    // An ASSERT, because front() on the next line must not be called on an empty list.
    ASSERT_FALSE(testing::g_reports.empty()) << "a saturated GPU reports";
    EXPECT_EQ(testing::g_reports.front().state, GPU_HEAVY);

    // Without /proc/schedstat every complete tick says so on standard output:
    // the message is kept, not written.
    memory_node_remove("/proc/schedstat");
    memory_nodes_reset_counts();
    ::testing::internal::CaptureStdout();
    load_detect_task();
    load_detect_task();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // One message for each of the two ticks, while the capture above shows that nothing reached
    // the real standard output.
    EXPECT_EQ(memory_nodes_counts().stdout_writes, 2);
    EXPECT_STREQ(memory_stdout_last(), "open schedstat fail!\n");
    memory_nodes_reset_counts();
    EXPECT_STREQ(memory_stdout_last(), "");

    memory_node_remove("/sys/class/kgsl/kgsl-3d0/gpuclk");
    memory_nodes_reset_counts();
    // A copy from before the tick, to show that a tick without a clock reading neither raises nor
    // resets the streak.
    const detector_state before = g_detector;
    load_detect_task();
    EXPECT_EQ(memory_nodes_counts().opens, 0) << "the tick ends at its first reading";
    EXPECT_EQ(memory_nodes_counts().failed_opens, 1);
    EXPECT_EQ(g_detector.gpu_heavy_streak, before.gpu_heavy_streak);
}

}  // namespace
}  // namespace android
