// What a tick costs the process: no heap allocation and no descriptor left
// open, on every platform kind, for complete ticks and for ticks that end
// early or meet bad node contents. This binary counts every allocation the
// process makes, so it holds nothing but these tests.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "os/node_file.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/sampling.h"
#include "tests/support/counting_allocator.h"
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

// One descriptor or allocation lost per tick shows up as a difference of 200 over a run. The
// report reserve in the main test is derived from this number as well.
constexpr int kTicks = 200;

// Counts the entries of /proc/self/fd, or gives -1 if it cannot be opened. The number is only good
// for comparing with another call. opendir takes heap memory of its own, so a call must stay
// outside the stretch in which allocations are counted.
int open_descriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;  // includes ".", ".." and the directory's own descriptor, both times
}

// Eight CPU lines whose two counters add up to 1000 for each CPU: CPU 0 gets 900 and 100, CPU 7
// gets 907 and 93. It builds strings on the heap, so it has to run before the counting starts.
std::string proc_stat() {
    std::string lines;
    for (int cpu = 0; cpu < 8; ++cpu) {
        lines += testing::proc_stat_cpu_line(cpu, static_cast<uint64_t>(900 + cpu),
                                             static_cast<uint64_t>(100 - cpu));
    }
    return testing::proc_stat(lines);
}

// One kind of board as lay_device sets it up: the names it is classified by, the node paths a tick
// will use and the text put in those nodes.
struct platform_setup {
    const char* name;
    const char* board;
    const char* chip;
    const char* clock_node;
    const char* load_node;
    const char* cpufreq_node;  // as initialisation would select it
    const char* clock;         // a saturated GPU
    const char* load;
    const char* online;        // for the probing boards
    bool completes;            // with every node well formed
};

// LongDigitRunsInAnyNodeAllocateNothing picks rows 0, 1 and 4 by index, so a row added or moved
// before those changes which boards it covers. The list "0-9" names CPUs 8 and 9, for which
// lay_device writes no frequency node.
const platform_setup kPlatforms[] = {
    {"four-cpu", "msm8996", "", kKgslClockNode, kKgslBusyNode,
     "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq", "500000000\n", "990 1000\n", "", true},
    {"eight-cpu", "sdm845", "", kKgslClockNode, kKgslBusyNode,
     "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "600000000\n", "990 1000\n", "", true},
    {"eight-cpu probing", "msm8976", "", kKgslClockNode, kKgslBusyNode,
     "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "600000000\n", "990 1000\n",
     "0-3,6-7\n", true},
    {"eight-cpu probing past the table", "msm8952", "", kKgslClockNode, kKgslBusyNode,
     "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "600000000\n", "990 1000\n",
     "0-9\n", true},
    {"chip family", "zorvex", "zorvex3200", kMali139ClockNode, kMali139LoadNode,
     "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "500\n", "99\n", "", true},
    {"another board after an initialisation", "unknown", "", kKgslClockNode, kKgslBusyNode,
     "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "600000000\n", "990 1000\n", "", false},
};

// Puts the library and the fixture tree into a known, well-formed state for one row, filling
// g_profile directly instead of running platform_identify. Each case calls it first and then
// applies its own change, which would otherwise be overwritten here.
void lay_device(const platform_setup& p) {
    reset_library_state();
    // Whole trees go, so that a directory, link or FIFO a previous case put in place of a node
    // cannot leak into this one.
    shared_root().remove("/sys");
    shared_root().remove("/proc");
    strcpy(g_profile.board_platform, p.board);
    strcpy(g_profile.chip_name, p.chip);
    // Classification needs the board and chip names already copied in. The paths are set after it,
    // so the row's own paths are the ones in force when the ticks run.
    platform_classify(&g_profile);
    strcpy(g_profile.gpu_clock_path, p.clock_node);
    strcpy(g_profile.gpu_load_path, p.load_node);
    strcpy(g_profile.cpufreq_path, p.cpufreq_node);
    shared_root().write(p.clock_node, p.clock);
    shared_root().write(p.load_node, p.load);
    for (int cpu = 0; cpu < 8; ++cpu) {
        // Every CPU gets a frequency of its own, 1800000 for CPU 0 up to 1800007 for CPU 7.
        shared_root().write(cpufreq_node_table[cpu], std::to_string(1800000 + cpu) + "\n");
    }
    // A row with an empty list gets no online node at all, rather than an empty one.
    if (p.online[0] != '\0') shared_root().write(kOnlineNode, p.online);
    shared_root().write(kProcStat, proc_stat());
    shared_root().write(kSchedstat, testing::schedstat(8));
    shared_root().write(kHeavyTaskNode, "7\n");
}

// One departure from the well-formed device. The change runs after lay_device and before any
// counting, so it may allocate freely.
struct variant {
    const char* what;
    std::function<void(const platform_setup&)> change;
    bool ends;  // the tick ends early whatever the platform
};

// The literal is split after \x7f because E is a hex digit and would otherwise be read as part of
// the escape. The s suffix keeps the embedded NULs; a plain const char* conversion would stop at
// the first one.
const std::string kBinary = "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\xff\xfe\n\0\0"s;
// 9,010 bytes: a 6,010-byte line with a 6,000-digit field, then 3,000 spaces with no newline, so
// whatever is appended continues that last line.
const std::string kLongLine = "cpu4 " + std::string(6000, '1') + " 2 3\n" + std::string(3000, ' ');
// Far more than the 20 digits the largest 64-bit value needs, so no integer type of that width can
// hold it.
const std::string k50Digits(50, '9');

// Replaces each node lay_device writes except the online list, which keeps the row's text so that
// the probing boards still have a CPU list to follow.
void write_everywhere(const platform_setup& p, const std::string& bytes) {
    for (const char* node : {p.clock_node, p.load_node, p.cpufreq_node, kProcStat, kSchedstat,
                             kHeavyTaskNode}) {
        shared_root().write(node, bytes);
    }
    for (int cpu = 0; cpu < 8; ++cpu) shared_root().write(cpufreq_node_table[cpu], bytes);
}

// The first row changes nothing and serves as the control: with it, whether a tick completes
// depends on the platform alone.
const variant kVariants[] = {
    {"all nodes well formed", [](const platform_setup&) {}, false},
    {"GPU clock node missing", [](const platform_setup& p) { shared_root().remove(p.clock_node); },
     true},
    {"GPU clock node a directory",
     [](const platform_setup& p) { shared_root().make_dir(p.clock_node); }, true},
    {"GPU load empty", [](const platform_setup& p) { shared_root().write(p.load_node, ""); }, true},
    {"GPU load a dangling link",
     [](const platform_setup& p) { shared_root().symlink("/nonexistent/load", p.load_node); },
     true},
    {"CPU frequency all ones",
     [](const platform_setup& p) {
         // Both the selected node and the whole table are changed, so the tick meets this value
         // whichever it reads. It is expected to end the tick, while the missing nodes of the next
         // row are not.
         shared_root().write(p.cpufreq_node, "-1\n");
         for (int cpu = 0; cpu < 8; ++cpu) shared_root().write(cpufreq_node_table[cpu], "-1\n");
     },
     true},
    {"CPU frequency node missing",
     [](const platform_setup& p) {
         shared_root().remove(p.cpufreq_node);
         for (int cpu = 0; cpu < 8; ++cpu) shared_root().remove(cpufreq_node_table[cpu]);
     },
     false},
    {"/proc/stat a directory", [](const platform_setup&) { shared_root().make_dir(kProcStat); },
     false},
    {"/proc/stat long lines and NULs",
     [](const platform_setup&) {
         // The cpu5 text continues the 3,000 spaces that end kLongLine, and its s suffix keeps the
         // NUL in mid-line. After it the normal CPU lines follow twice, so each CPU also appears
         // as a duplicate.
         shared_root().write(kProcStat, kLongLine + "cpu5 1\0 2 3\n"s + proc_stat() + proc_stat());
     },
     false},
    {"/proc/schedstat missing", [](const platform_setup&) { shared_root().remove(kSchedstat); },
     false},
    {"heavy-task node a directory",
     [](const platform_setup&) { shared_root().make_dir(kHeavyTaskNode); }, false},
    {"binary everywhere", [](const platform_setup& p) { write_everywhere(p, kBinary); }, false},
    {"fifty digits everywhere",
     [](const platform_setup& p) { write_everywhere(p, k50Digits + " " + k50Digits + "\n"); },
     false},
    {"long lines everywhere", [](const platform_setup& p) { write_everywhere(p, kLongLine); },
     false},
};

// Standard output goes to /dev/null while the ticks run ("open schedstat fail!").
struct quiet_stdout {
    int saved;
    quiet_stdout() {
        // Text already buffered has to go out before the switch, or it would end up in /dev/null.
        fflush(stdout);
        saved = dup(STDOUT_FILENO);
        int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    ~quiet_stdout() {
        // Flushing before the real output is restored discards what the ticks printed; the other
        // way round it would appear in the test log.
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
};

// The other tests expect a count of zero, which would also come from hooks that count nothing.
// This one shows that they do count.
TEST(TickResources, TheCountingHooksSeeAllocations) {
    const long before = testing::allocation_count();
    // Through volatile pointers, so the compiler cannot drop the pairs.
    int* volatile object = new int(1);
    delete object;
    void* volatile block = malloc(8);
    free(block);
    // An allocation made inside the C library, for the FILE object, not by code in this test. With
    // the new and the malloc above, that makes the minimum of three checked below.
    FILE* f = fopen("/proc/self/stat", "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_GE(testing::allocation_count() - before, 3) << "the hooks do not see the process's allocations";
}

// Runs 200 ticks for each pairing of the 6 platforms with the 14 variants, each on a freshly laid
// device.
TEST(TickResources, NoAllocationAndNoDescriptorLeftOnAnyTick) {
    shared_root();
    testing::g_reports.reserve(4 * kTicks);  // the recording sink must not grow meanwhile
    for (const platform_setup& p : kPlatforms) {
        for (const variant& v : kVariants) {
            SCOPED_TRACE(std::string(p.name) + ": " + v.what);
            lay_device(p);
            v.change(p);
            // If the recording sink grew during the ticks, its allocation would be counted against
            // them. An unchanged capacity rules that out as the source of a count.
            const size_t capacity = testing::g_reports.capacity();
            const int32_t history_pos = g_detector.history_pos;
            long allocations;
            int fds_before, fds_after;
            {
                // The block ends before the checks, so that their failure messages reach the real
                // standard output. The saved descriptor is open at both descriptor counts and
                // cancels out.
                quiet_stdout quiet;
                fds_before = open_descriptors();
                // The allocation count is the inner pair and the descriptor count the outer one,
                // since counting descriptors allocates.
                const long before = testing::allocation_count();
                for (int i = 0; i < kTicks; ++i) load_detect_task();
                allocations = testing::allocation_count() - before;
                fds_after = open_descriptors();
            }
            EXPECT_EQ(allocations, 0) << "heap allocations over " << kTicks << " ticks";
            EXPECT_EQ(fds_after, fds_before) << "descriptors left open";
            EXPECT_EQ(testing::g_reports.capacity(), capacity);
            // Both the platform and the variant must allow it: an empty GPU load ends the tick
            // even on sdm845, and the unknown board never completes, even with all nodes well
            // formed. Completion shows as a move of history_pos.
            const bool completes = p.completes && !v.ends;
            EXPECT_EQ(g_detector.history_pos != history_pos, completes);
        }
    }
}

// ---- digit runs of any length, with or without a sign, in every numeric
// node: glibc's scanf would gather a run of a thousand characters or more in
// a buffer on the heap; the library's scans keep no copy of a run.

const std::string k1023Digits(1023, '7');

struct digit_run {
    const char* what;
    std::string bytes;
};

// These rows copy k1023Digits during static initialisation, so that string must stay defined above
// them in this file. The zeros row is a run of 1,101 digits whose value is only -6.
const digit_run kDigitRuns[] = {
    {"1,023 digits", k1023Digits + "\n"},
    {"minus and 1,023 digits", "-" + k1023Digits + "\n"},
    {"plus and 1,023 digits", "+" + k1023Digits + "\n"},
    {"minus, 1,100 zeros and a CPU", "-" + std::string(1100, '0') + "6\n"},
    {"1,024 digits", k1023Digits + "7\n"},
    // The longest node taken as it stands; a page or more is shortened first.
    {"a page less one of digits", std::string(kNodePageSize - 1, '9')},
    {"a sign and a page less two of digits", "-" + std::string(kNodePageSize - 2, '3')},
    {"past a page", "-" + std::string(3 * kNodePageSize, '8') + "\n"},
};

TEST(TickResources, LongDigitRunsInAnyNodeAllocateNothing) {
    shared_root();
    testing::g_reports.reserve(64);
    // Boards that read the heavy-task node: an eight-CPU one, the chip family
    // and a four-CPU one.
    const platform_setup* boards[] = {&kPlatforms[1], &kPlatforms[4], &kPlatforms[0]};
    for (const platform_setup* p : boards) {
        for (const digit_run& run : kDigitRuns) {
            // Runs parallel to the names in where: index i selects both, and the loop bound comes
            // from where, so an entry added to one needs its partner in the other.
            const std::function<void(const platform_setup&)> changes[] = {
                [&run](const platform_setup&) { shared_root().write(kHeavyTaskNode, run.bytes); },
                [&run](const platform_setup& b) { shared_root().write(b.clock_node, run.bytes); },
                [&run](const platform_setup& b) {
                    // The run is written twice because the load node of some boards holds two
                    // numbers, as in "990 1000"; both fields get the long run.
                    shared_root().write(b.load_node, run.bytes + " " + run.bytes);
                },
                [&run](const platform_setup& b) { shared_root().write(b.cpufreq_node, run.bytes); },
                [&run](const platform_setup&) {
                    shared_root().write(kProcStat, "cpu4 " + run.bytes + " " + proc_stat());
                },
                [&run](const platform_setup&) {
                    // Nothing separates the run from the schedstat text. Runs ending in a newline
                    // let it start a line of its own; the two page-sized runs without one are
                    // joined to its first characters.
                    shared_root().write(kSchedstat, "cpu0 " + run.bytes + testing::schedstat(8));
                },
                [&run](const platform_setup& b) { write_everywhere(b, run.bytes); },
            };
            const char* const where[] = {"heavy-task node", "GPU clock", "GPU load",
                                         "CPU frequency", "/proc/stat", "/proc/schedstat",
                                         "every node"};
            for (size_t i = 0; i < sizeof(where) / sizeof(where[0]); ++i) {
                SCOPED_TRACE(std::string(p->name) + ": " + run.what + " in " + where[i]);
                lay_device(*p);
                changes[i](*p);
                const int32_t history_pos = g_detector.history_pos;
                long allocations;
                {
                    quiet_stdout quiet;
                    const long before = testing::allocation_count();
                    for (int tick = 0; tick < 20; ++tick) load_detect_task();
                    allocations = testing::allocation_count() - before;
                }
                EXPECT_EQ(allocations, 0) << "heap allocations over 20 ticks";
                // Only for the heavy-task node is completion checked, and exactly: 20 ticks must
                // move the position by 20. For the other nodes just the allocation count matters
                // here.
                if (i == 0) {
                    EXPECT_EQ(g_detector.history_pos, history_pos + 20) << "every tick completes";
                }
            }
        }
    }
}

// ---- nodes that never end or never answer: every tick and every
// initialisation returns, with what an empty or a truncated file gives, and
// leaves nothing open

void make_fifo(const char* node) {
    // mkfifo fails if the path already exists, so the file written to get the directory made is
    // removed again. Nobody ever opens the FIFO for writing, so an ordinary blocking open for
    // reading would hang the test.
    shared_root().write(node, "");  // its directory
    shared_root().remove(node);
    ASSERT_EQ(mkfifo((shared_root().path() + node).c_str(), 0600), 0);
}

void fifo_at_cpufreq_nodes(const platform_setup& p) {
    make_fifo(p.cpufreq_node);
    for (int cpu = 0; cpu < 8; ++cpu) make_fifo(cpufreq_node_table[cpu]);
}

// Like variant, with one more expectation: where loads_zero is set, a completed tick must record a
// maximum load of 0.
struct hostile_case {
    const char* what;
    std::function<void(const platform_setup&)> change;
    bool ends;         // the tick ends early whatever the platform
    bool loads_zero;   // a complete tick finds no per-core counters
};

const hostile_case kHostileNodes[] = {
    {"FIFO at the GPU clock node", [](const platform_setup& p) { make_fifo(p.clock_node); }, true,
     false},
    {"FIFO at the GPU load node", [](const platform_setup& p) { make_fifo(p.load_node); }, true,
     false},
    {"FIFO at the CPU frequency nodes", fifo_at_cpufreq_nodes, true, false},
    {"FIFO at /proc/stat", [](const platform_setup&) { make_fifo(kProcStat); }, false, true},
    {"FIFO at /proc/schedstat", [](const platform_setup&) { make_fifo(kSchedstat); }, false, false},
    {"FIFO at the heavy-task node", [](const platform_setup&) { make_fifo(kHeavyTaskNode); }, false,
     false},
    {"FIFO at the online list", [](const platform_setup&) { make_fifo(kOnlineNode); }, false, false},
    {"/dev/zero behind /proc/stat and /proc/schedstat",
     [](const platform_setup&) {
         shared_root().symlink("/dev/zero", kProcStat);
         shared_root().symlink("/dev/zero", kSchedstat);
     },
     false, true},
    {"/dev/urandom behind /proc/stat and /proc/schedstat",
     [](const platform_setup&) {
         // Random bytes differ from run to run, so this row expects the tick to complete but says
         // nothing about the load it records.
         shared_root().symlink("/dev/urandom", kProcStat);
         shared_root().symlink("/dev/urandom", kSchedstat);
     },
     false, false},
    {"/dev/zero behind every whole-value node",
     [](const platform_setup& p) {
         // A node full of NULs is not expected to act like an empty one: these ticks complete,
         // while the empty GPU load among kVariants ends them.
         for (const char* node : {p.clock_node, p.load_node, p.cpufreq_node, kHeavyTaskNode, kOnlineNode}) {
             shared_root().symlink("/dev/zero", node);
         }
         for (int cpu = 0; cpu < 8; ++cpu) shared_root().symlink("/dev/zero", cpufreq_node_table[cpu]);
     },
     false, false},
    {"/proc/stat past its cap",
     [](const platform_setup&) {
         // The filler alone uses up the cap, so a read that stops there sees none of the CPU lines
         // behind it, and the load must come out as 0.
         shared_root().write(kProcStat, std::string(kProcStatReadCap, '\n') + proc_stat());
     },
     false, true},
    {"/proc/schedstat past its cap",
     [](const platform_setup&) {
         shared_root().write(kSchedstat, std::string(kSchedstatReadCap, ' ') + testing::schedstat(8));
     },
     false, false},
    {"GPU clock past the attribute cap",
     [](const platform_setup& p) {
         // The valid clock text starts just past the cap. A capped read finds only spaces, and the
         // tick ends as it does without a clock.
         shared_root().write(p.clock_node, std::string(kAttributeReadCap, ' ') + p.clock);
     },
     true, false},
};

TEST(TickResources, NodesThatNeverEndOrNeverAnswer) {
    shared_root();
    testing::g_reports.reserve(64);
    for (const platform_setup& p : kPlatforms) {
        for (const hostile_case& h : kHostileNodes) {
            SCOPED_TRACE(std::string(p.name) + ": " + h.what);
            lay_device(p);
            h.change(p);
            const int32_t history_pos = g_detector.history_pos;
            long allocations;
            int fds_before, fds_after;
            {
                quiet_stdout quiet;
                testing::stderr_capture quiet_log;  // the probe's seek error on a FIFO
                // One tick first: liblog sets itself up on its first message.
                load_detect_task();
                // Taken after the first tick, so that a descriptor the log keeps open from its
                // first message is in both counts.
                fds_before = open_descriptors();
                const long before = testing::allocation_count();
                for (int i = 0; i < 3; ++i) load_detect_task();
                allocations = testing::allocation_count() - before;
                fds_after = open_descriptors();
                quiet_log.finish();
            }
            EXPECT_EQ(allocations, 0);
            EXPECT_EQ(fds_after, fds_before) << "descriptors left open";
            const bool completes = p.completes && !h.ends;
            // Four, not three: the tick before the counting moves the position too.
            EXPECT_EQ(g_detector.history_pos, completes ? history_pos + 4 : history_pos);
            if (completes && h.loads_zero) {
                // The position is that of the next entry, so the last tick's load is one before
                // it. From a start of 0, four ticks leave it at 4 and slot 3 is checked.
                EXPECT_EQ(g_detector.load_history[g_detector.history_pos - 1], 0)
                    << "the maximum load of a tick without counters";
            }
        }
    }
    // Later tests share this root and must not find the FIFOs and device links of the last case.
    shared_root().remove("/sys");
    shared_root().remove("/proc");
}

// Initialisation over the same kinds of node: kernel_max and build.prop.
TEST(TickResources, InitialisationOverNodesThatNeverEndOrNeverAnswer) {
    const std::string board = "ro.board.platform=sdm845\n";
    struct init_case {
        const char* what;
        std::function<void()> change;
        // A negative value means the result is not checked, as random bytes may give any number.
        // The well-formed node holds 7, so an expected 3 shows that its content was not used.
        int32_t kernel_max;
        const char* board_platform;
    } const cases[] = {
        {"FIFO at kernel_max", [] { make_fifo(kKernelMaxNode); }, 3, "sdm845"},
        {"/dev/zero at kernel_max", [] { shared_root().symlink("/dev/zero", kKernelMaxNode); }, 3,
         "sdm845"},
        {"/dev/urandom at kernel_max",
         [] { shared_root().symlink("/dev/urandom", kKernelMaxNode); }, -1, "sdm845"},
        {"kernel_max past the attribute cap",
         [] { shared_root().write(kKernelMaxNode, std::string(kAttributeReadCap, '\n') + "7\n"); },
         3, "sdm845"},
        {"FIFO at build.prop", [] { make_fifo(kBuildProp); }, 7, ""},
        {"/dev/zero at build.prop", [] { shared_root().symlink("/dev/zero", kBuildProp); }, 7, ""},
        {"/dev/urandom at build.prop", [] { shared_root().symlink("/dev/urandom", kBuildProp); }, 7,
         ""},
        {"build.prop past its cap",
         [&board] {
             // The board line lies wholly behind the cap, so initialisation must end with an empty
             // board name, as with an empty file.
             shared_root().write(kBuildProp, std::string(kBuildPropReadCap, '\n') + board);
         },
         7, ""},
    };
    for (const init_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_library_state();
        // Both files start out well formed and the case then replaces one, so the other's expected
        // value shows that initialisation still read it.
        shared_root().write(kKernelMaxNode, "7\n");
        shared_root().write(kBuildProp, board);
        c.change();
        const int fds_before = open_descriptors();
        platform_identify();
        EXPECT_EQ(open_descriptors(), fds_before) << "descriptors left open";
        if (c.kernel_max >= 0) {
            EXPECT_EQ(g_profile.kernel_max, c.kernel_max);
        }
        EXPECT_STREQ(g_profile.board_platform, c.board_platform);
        if (c.board_platform[0] == '\0') {
            EXPECT_STREQ(g_profile.gpu_clock_path, "") << "an unknown platform";
        }
    }
    shared_root().remove("/sys");
    shared_root().remove("/system");
}

// Ticks run on reset state, with no profile filled in and no node laid out. They must return
// without allocating, leave no descriptor open and record nothing.
TEST(TickResources, BeforeInitialisation) {
    reset_library_state();
    const int fds_before = open_descriptors();
    const long before = testing::allocation_count();
    for (int i = 0; i < kTicks; ++i) load_detect_task();
    // Read before anything else runs, since the descriptor count below allocates.
    const long allocations = testing::allocation_count() - before;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(open_descriptors(), fds_before);
    EXPECT_EQ(g_detector.history_pos, 0);
}

}  // namespace
}  // namespace android
