// The two line-structured readings over the in-memory seam, read for read:
// the common path reads a node exactly as the exact piece form does, as far
// as the piece that ends the reading (the kind's last CPU, the count's cap)
// or to the node's end and its read of nothing, never further and never a
// byte twice, whatever it gave up on and scanned again.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/memory/memory_nodes.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/node_reader.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "tests/support/kernel_nodes.h"

namespace android {
namespace {

constexpr size_t kNoStop = static_cast<size_t>(-1);

// Where the piece form's reading ends: the offset just past the piece after
// which it stops, or kNoStop when it reads to the node's end. Pieces of at
// most `size` - 1 bytes ending after a newline, each taken with its first
// word as sscanf gives it; a piece without one keeps the word before.
template <typename Stops>
size_t stop_offset(const std::string& data, size_t size, const char* format, Stops stops) {
    char word[8] = {};
    size_t pos = 0;
    while (pos < data.size()) {
        size_t take = std::min(size - 1, data.size() - pos);
        const size_t nl = data.find('\n', pos);
        if (nl != std::string::npos && nl < pos + take) take = nl - pos + 1;
        sscanf(data.substr(pos, take).c_str(), format, word);
        pos += take;
        if (stops(word)) return pos;
    }
    return kNoStop;
}

size_t proc_stat_stop(const std::string& data, platform_kind kind) {
    const char last = kind == PLATFORM_FOUR_CPU ? '3' : '7';
    return stop_offset(data, 100, "%4s", [last](const char* w) {
        return w[0] == 'c' && w[1] == 'p' && w[2] == 'u' && w[3] == last;
    });
}

size_t schedstat_stop(const std::string& data, platform_kind kind) {
    const int cap = kind == PLATFORM_FOUR_CPU ? 4 : 8;
    int count = 0;
    return stop_offset(data, 10, "%05s", [&](const char* w) {
        const bool counts = w[0] == 'c' && w[1] == 'p' && w[2] == 'u' &&
                            (kind != PLATFORM_EIGHT_CPU || (w[3] >= '0' && w[3] <= '7'));
        if (counts) ++count;
        return count == cap;
    });
}

// The reads that reach `stop` in reads of at most `per_read` bytes, or the
// whole node and the read of nothing that shows its end.
long expected_reads(size_t length, size_t stop, size_t per_read) {
    const size_t r = std::min(per_read, kLineChunkSize);
    if (stop != kNoStop) return static_cast<long>((stop + r - 1) / r);
    return static_cast<long>((length + r - 1) / r) + 1;
}

std::string without_line(std::string s, const std::string& start) {
    const size_t at = s.find(start);
    if (at != std::string::npos) s.erase(at, s.find('\n', at) - at + 1);
    return s;
}

// Lines before the CPUs' that put the last CPU's line around the first
// chunk's end, at every offset from 40 bytes before it to 40 after.
std::vector<std::string> around_the_chunk_end(const std::string& node, const std::string& last) {
    std::vector<std::string> out;
    const size_t at = node.find(last);
    for (size_t want = kLineChunkSize - 40; want <= kLineChunkSize + 40; want += 3) {
        std::string pad;
        while (at + pad.size() + 12 < want) pad += "ctxt 812437\n";
        pad += std::string(want - at - pad.size() - 1, 'x') + "\n";
        out.push_back(pad + node);
    }
    return out;
}

class LineReads : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_library_state();
        memory_nodes_clear();
    }
    void TearDown() override {
        memory_nodes_clear();
        reset_library_state();
    }
};

const size_t kPerRead[] = {4096, 1, 9, 10, 99, 100, 1000, 4095, 4097};

TEST_F(LineReads, ProcStatReadsAsFarAsTheExactFormNeeds) {
    std::vector<std::string> nodes;
    for (int cpus : {4, 8}) {
        const std::string stat = testing::device_proc_stat(cpus);
        nodes.push_back(stat);
        nodes.push_back(without_line(stat, "cpu7"));  // to the end: past the first chunk
        nodes.push_back(without_line(stat, "cpu3"));
        for (const std::string& n : around_the_chunk_end(stat, cpus == 8 ? "cpu7" : "cpu3")) {
            nodes.push_back(n);
        }
    }
    nodes.push_back("cpu4\n" + testing::device_proc_stat(8));  // a line the fast scan leaves
    for (const std::string& data : nodes) {
        for (platform_kind kind : {PLATFORM_FOUR_CPU, PLATFORM_EIGHT_CPU, PLATFORM_CHIP_FAMILY}) {
            for (size_t per_read : kPerRead) {
                SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << ", "
                                                  << data.size() << " bytes in reads of "
                                                  << per_read << ": " << data.substr(0, 40));
                ASSERT_TRUE(memory_node_put("/proc/stat", data.data(), data.size(), per_read));
                g_profile.kind = kind;
                for (core_sample& s : g_cur_samples) s = core_sample{};
                memory_nodes_reset_counts();
                read_proc_stat();
                const memory_node_counts c = memory_nodes_counts();
                EXPECT_EQ(c.opens, 1);
                EXPECT_EQ(c.closes, 1);
                ASSERT_EQ(c.reads,
                          expected_reads(data.size(), proc_stat_stop(data, kind), per_read));
                core_sample exact[4] = {};
                parse_proc_stat_exact(data.data(), data.size(), kind, exact);
                for (int s = 0; s < 4; ++s) {
                    ASSERT_EQ(g_cur_samples[s].idle, exact[s].idle) << "slot " << s;
                    ASSERT_EQ(g_cur_samples[s].total, exact[s].total) << "slot " << s;
                }
            }
        }
    }
}

TEST_F(LineReads, SchedstatReadsAsFarAsTheExactFormNeeds) {
    std::vector<std::string> nodes;
    for (int cpus : {2, 4, 8}) {
        const std::string sched = testing::device_schedstat(cpus);
        nodes.push_back(sched);
        for (const std::string& n : around_the_chunk_end(sched, "cpu" + std::to_string(cpus - 1))) {
            nodes.push_back(n);
        }
    }
    nodes.push_back(testing::device_schedstat(8) + testing::device_schedstat(8));
    for (const std::string& data : nodes) {
        for (platform_kind kind : {PLATFORM_FOUR_CPU, PLATFORM_EIGHT_CPU}) {
            for (size_t per_read : kPerRead) {
                SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << ", "
                                                  << data.size() << " bytes in reads of "
                                                  << per_read);
                ASSERT_TRUE(memory_node_put("/proc/schedstat", data.data(), data.size(), per_read));
                g_profile.kind = kind;
                memory_nodes_reset_counts();
                const int32_t count = count_online_cores();
                const memory_node_counts c = memory_nodes_counts();
                EXPECT_EQ(c.opens, 1);
                EXPECT_EQ(c.closes, 1);
                ASSERT_EQ(c.reads,
                          expected_reads(data.size(), schedstat_stop(data, kind), per_read));
                ASSERT_EQ(count, parse_schedstat_exact(data.data(), data.size(), kind));
            }
        }
    }
}

}  // namespace
}  // namespace android
