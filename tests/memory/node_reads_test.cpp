// What a reading costs in read calls, counted per node through the in-memory
// seam. Every reading reads a node until the node ends or the reading's cap
// is reached; a node that reaches the cap costs only the reads that return
// its bytes: the reading knows the cap, so no further call goes to learn
// that nothing is left. A node that ends before the cap costs one read more,
// the one that finds its end (none where a short read is taken for the end:
// a whole-value node of less than a page).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "os/memory/memory_nodes.h"
#include "os/node_file.h"
#include "os/zelm_os.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/node_reader.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace android {
namespace {

constexpr char kHeavyTaskNode[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";
constexpr char kProcStat[] = "/proc/stat";
constexpr char kSchedstat[] = "/proc/schedstat";
constexpr char kKernelMax[] = "/sys/devices/system/cpu/kernel_max";
constexpr char kBuildProp[] = "/system/build.prop";

// `length` bytes of `line` over and over, the last one cut short.
std::string repeated(const std::string& line, size_t length) {
    std::string s;
    s.reserve(length + line.size());
    while (s.size() < length) s += line;
    s.resize(length);
    return s;
}

struct reading {
    const char* what;
    const char* node;
    size_t cap;
    std::string filler;  // what the node holds: nothing that ends the reading early
    // Reads on after a short read. A whole-value reading takes a short read of
    // less than a page for the end, as a sysfs attribute gives its value.
    bool reads_past_short_reads;
    std::function<void()> read;
};

const reading kReadings[] = {
    {"a whole-value reading (heavy-task node)", kHeavyTaskNode, kAttributeReadCap, " ", false,
     [] {
         tick_sample sample;
         read_heavy_task_cpu(&sample);
     }},
    {"a whole-value reading (heavy-task node), digits", kHeavyTaskNode, kAttributeReadCap, "7",
     false,
     [] {
         tick_sample sample;
         read_heavy_task_cpu(&sample);
     }},
    {"/proc/stat", kProcStat, kProcStatReadCap, "domain0 ff 0 1 2 3 4 5 6\n", true,
     [] { read_proc_stat(); }},
    {"/proc/schedstat", kSchedstat, kSchedstatReadCap, "domain0 ff 0 1 2 3 4 5 6\n", true,
     [] { count_online_cores(); }},
    {"kernel_max (initialisation)", kKernelMax, kAttributeReadCap, " \n", true,
     [] { platform_identify(); }},
    {"build.prop (a property)", kBuildProp, kBuildPropReadCap, "# nothing set here\n", true,
     [] {
         char value[PROP_VALUE_MAX];
         __system_property_get("ro.board.platform", value);
     }},
};

class NodeReads : public ::testing::Test {
  protected:
    void SetUp() override {
        memory_nodes_clear();
        memory_nodes_reset_counts();
        reset_library_state();
        // A board that reads the heavy-task node and counts online CPUs.
        strcpy(g_profile.board_platform, "sdm845");
        platform_classify(&g_profile);
    }
    void TearDown() override {
        EXPECT_EQ(memory_nodes_counts().open_now, 0) << "a test left a descriptor open";
        memory_nodes_clear();
        reset_library_state();
    }
};

TEST_F(NodeReads, AtOrPastTheCapOnlyTheReadsThatReturnBytes) {
    // Whole reads, a sysfs page at a time, odd short reads.
    const size_t max_reads[] = {0, kNodePageSize, 1000, 7};
    for (const reading& r : kReadings) {
        const size_t max_read_count = r.reads_past_short_reads ? 4 : 2;
        // Below the cap, at it, one byte past it, far past it.
        const size_t lengths[] = {r.cap - 1, r.cap, r.cap + 1, r.cap + 3 * kNodePageSize + 5};
        for (const size_t length : lengths) {
            const std::string data = repeated(r.filler, length);
            for (size_t m = 0; m < max_read_count; ++m) {
                const size_t max_read = max_reads[m];
                SCOPED_TRACE(std::string(r.what) + ": " + std::to_string(length) + " bytes, reads of at most " +
                             std::to_string(max_read));
                ASSERT_TRUE(memory_node_put(r.node, data.data(), data.size(), max_read));
                memory_nodes_reset_counts();
                r.read();
                const memory_node_reads reads = memory_node_read_counts(r.node);
                const bool reaches_cap = length >= r.cap;
                EXPECT_EQ(reads.bytes, reaches_cap ? r.cap : length) << "the node read to its end or cap";
                EXPECT_EQ(reads.empty_reads, reaches_cap ? 0 : 1)
                    << reads.reads << " reads, " << reads.empty_reads << " of them giving nothing";
                const memory_node_counts counts = memory_nodes_counts();
                EXPECT_EQ(counts.opens, 1);
                EXPECT_EQ(counts.closes, 1);
                memory_node_remove(r.node);
            }
        }
    }
}

// The line readings read the node in chunks of their buffer's size: a node
// of exactly the cap, given whole, takes cap / chunk reads and no more.
TEST_F(NodeReads, LineReadingsAtTheCapTakeOneReadAChunk) {
    for (const reading& r : kReadings) {
        if (r.node != kProcStat && r.node != kSchedstat) continue;
        SCOPED_TRACE(r.what);
        const std::string data = repeated(r.filler, r.cap);
        ASSERT_TRUE(memory_node_put(r.node, data.data(), data.size()));
        memory_nodes_reset_counts();
        r.read();
        EXPECT_EQ(memory_node_read_counts(r.node).reads, static_cast<long>(r.cap / kLineChunkSize));
        memory_node_remove(r.node);
    }
}

// read_node takes a short read for the end, and stops at its cap.
TEST_F(NodeReads, ReadNodeAtItsCapIsOneRead) {
    static char buf[kAttributeReadCap];
    for (const size_t length : {kAttributeReadCap - 1, kAttributeReadCap, kAttributeReadCap + 10}) {
        SCOPED_TRACE(length);
        const std::string data(length, 'x');
        ASSERT_TRUE(memory_node_put(kHeavyTaskNode, data.data(), data.size()));
        memory_nodes_reset_counts();
        EXPECT_EQ(read_node(kHeavyTaskNode, buf, sizeof(buf)),
                  static_cast<ssize_t>(std::min(length, kAttributeReadCap)));
        const memory_node_reads reads = memory_node_read_counts(kHeavyTaskNode);
        EXPECT_EQ(reads.reads, 1);
        EXPECT_EQ(reads.empty_reads, 0);
        memory_node_remove(kHeavyTaskNode);
    }
}

// A whole-value node of less than a page is read in one call: its short
// read is its end.
TEST_F(NodeReads, AWholeValueNodeOfLessThanAPageIsOneRead) {
    for (const size_t length : {size_t{0}, size_t{2}, kNodePageSize - 1}) {
        SCOPED_TRACE(length);
        const std::string data = repeated("7\n", length);
        ASSERT_TRUE(memory_node_put(kHeavyTaskNode, data.data(), data.size()));
        memory_nodes_reset_counts();
        tick_sample sample;
        read_heavy_task_cpu(&sample);
        const memory_node_reads reads = memory_node_read_counts(kHeavyTaskNode);
        EXPECT_EQ(reads.reads, 1);
        EXPECT_EQ(reads.bytes, length);
        memory_node_remove(kHeavyTaskNode);
    }
}

}  // namespace
}  // namespace android
