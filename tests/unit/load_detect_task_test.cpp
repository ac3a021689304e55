// The tick: its order, its early exits and the sample it hands to the detector.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using namespace testing::nodes;

using testing::g_reports;
using testing::reset_library_state;
using testing::schedstat;
using testing::set_platform;
using testing::shared_root;

// Loads since boot of 100, 90, 60 and 50 (max 100, sum 300) on CPUs first..first+3.
std::string proc_stat(int first, int scale = 1) {
    const int busy[4] = {100, 90, 60, 50};
    std::string lines;
    for (int cpu = 0; cpu < 8; ++cpu) {
        // CPUs outside the four slots get load 10, so a reader that samples the wrong cluster
        // yields a maximum of 10 instead of 100.
        int b = cpu >= first && cpu < first + 4 ? busy[cpu - first] : 10;
        // Busy and idle always add up to 100 per scale step, which keeps the load the same at any
        // scale. For load 90, scale 1 gives 90 busy and 10 idle, scale 2 gives 180 and 20, and the
        // difference between them is again 90 of 100.
        lines += testing::proc_stat_cpu_line(cpu, static_cast<uint64_t>(b * scale),
                                             static_cast<uint64_t>((100 - b) * scale));
    }
    return testing::proc_stat(lines);
}

const core_sample kSentinel = {0x1111, 0x2222};

// Drives load_detect_task() against files in the shared fixture root. The /sys and /proc trees are
// removed before each test, because a node left behind by one test would be read by the next.
class Tick : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_library_state();
        shared_root().remove("/sys");
        shared_root().remove("/proc");
    }

    // A kgsl device whose every node reads well: GPU saturated at 600 MHz,
    // cpu4 at 1.7 GHz, loads 100/90/60/50 in the upper cluster, 8 CPUs
    // online, the heavy task on CPU 7.
    void kgsl_device(const char* board, int first_slot_cpu = 4) {
        // The node paths are written into g_profile directly, without platform_identify(), and
        // after set_platform() so that they stand whatever it stores there.
        set_platform(board);
        strcpy(g_profile.gpu_clock_path, kKgslClockNode);
        strcpy(g_profile.gpu_load_path, kKgslBusyNode);
        strcpy(g_profile.cpufreq_path, kCpu4FreqNode);
        // The same floor of 520 is used for whichever board is passed. The 600000000 Hz written
        // below scales to 600 MHz, which lies above it.
        g_profile.gpu_clock_floor = 520;
        shared_root().write(kKgslClockNode, "600000000\n");
        // Busy time and total time: 990 of 1000 is the 99% that the tests expect.
        shared_root().write(kKgslBusyNode, "990 1000\n");
        shared_root().write(kCpu4FreqNode, "1700000\n");
        shared_root().write(kProcStat, proc_stat(first_slot_cpu));
        shared_root().write(kSchedstat, schedstat(8));
        shared_root().write(kHeavyTaskNode, "7\n");
    }

    // Gives each slot values of its own, 1 and 100 for slot 0 up to 4 and 400 for slot 3, so that
    // a tick which rolls, clears or swaps even one slot before it ends is noticed.
    void preset_samples() {
        for (int i = 0; i < 4; ++i) {
            g_cur_samples[i] = kSentinel;
            g_prev_samples[i] = {i + 1u, 100u * (i + 1)};
        }
    }

    // True when the tick reached the detector (every complete tick writes
    // one history slot); an ended tick must leave detector and samples as they were.
    bool run_tick() {
        // The whole detector is copied as raw bytes, so a field added to detector_state later is
        // covered without a change here. The sample arrays are globals outside that struct and
        // need their own copies.
        unsigned char before[sizeof(detector_state)];
        memcpy(before, &g_detector, sizeof(before));
        const int32_t history_pos = g_detector.history_pos;
        core_sample cur[4], prev[4];
        for (int i = 0; i < 4; ++i) {
            cur[i] = g_cur_samples[i];
            prev[i] = g_prev_samples[i];
        }
        const size_t reports = g_reports.size();
        load_detect_task();
        // The position runs round a ring, so a completed tick is recognised by a different value,
        // not by a larger one.
        const bool completed = g_detector.history_pos != history_pos;
        if (!completed) {
            EXPECT_EQ(memcmp(before, &g_detector, sizeof(before)), 0) << "an ended tick moved state";
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(g_cur_samples[i].total, cur[i].total);
                EXPECT_EQ(g_cur_samples[i].idle, cur[i].idle);
                EXPECT_EQ(g_prev_samples[i].total, prev[i].total);
                EXPECT_EQ(g_prev_samples[i].idle, prev[i].idle);
            }
            // An ended tick must not have sent a report either.
            EXPECT_EQ(g_reports.size(), reports);
        }
        return completed;
    }

    // history_pos names the slot to be written next, so the newest entry is the one before it.
    // Adding kHistorySize before subtracting 1 keeps the index from going negative: position 1
    // gives slot 0, position 0 gives the last slot.
    int32_t last_history() const {
        return g_detector.load_history[(g_detector.history_pos + kHistorySize - 1) % kHistorySize];
    }
    // Same ring arithmetic as last_history(), on the load window.
    int32_t last_window() const {
        return g_detector.load_window[(g_detector.load_window_pos + kLoadWindowSize - 1) %
                                      kLoadWindowSize];
    }
};

// No platform is set after the reset. /proc/stat is readable, so the tick has counters it could
// take, and the preset samples would show it if it did.
TEST_F(Tick, BeforeInitialisationEveryTickEnds) {
    preset_samples();
    shared_root().write(kProcStat, proc_stat(4));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(run_tick());
    EXPECT_TRUE(g_reports.empty());
}

// Follows one set of readings through to the detector: the GPU pair, the CPU frequency, the four
// slot loads and the online count each leave a trace in a different field.
TEST_F(Tick, ACompleteTickHandsItsReadingsToTheDetector) {
    kgsl_device("sdm845");
    ASSERT_TRUE(run_tick());
    const detector_state& d = g_detector;
    EXPECT_EQ(d.history_pos, 1);
    EXPECT_EQ(d.load_history[0], 100) << "max_load";
    // 100 + 90 + 60 + 50. The sum is stored because 1700000 kHz is above the load window floor of
    // this board, 1459200; below the floor the entry would be -1.
    EXPECT_EQ(d.load_window[0], 300) << "sum_load at 1.7 GHz";
    EXPECT_EQ(d.gpu_heavy_streak, 1) << "99% at 600 MHz";
    // This board asks for more than 4 cores and a frequency above 1600000 kHz; 8 and 1700000 meet
    // both.
    EXPECT_EQ(d.cpu_heavy_streak, 1) << "8 online, 1.7 GHz";
    // The samples rolled: this tick's counters are the next one's previous.
    EXPECT_EQ(g_prev_samples[0].total, 100u);
    // Slot 0 is CPU 4, with 100 busy and 0 idle; slot 3 is CPU 7, with 50 and 50.
    EXPECT_EQ(g_prev_samples[0].idle, 0u);
    EXPECT_EQ(g_prev_samples[3].total, 100u);
    EXPECT_EQ(g_prev_samples[3].idle, 50u);
    // Once rolled, the current samples are back at zero, ready to be filled by the next tick.
    for (const core_sample& cur : g_cur_samples) EXPECT_EQ(cur.total, 0u);
}

// One disturbed input. The change is applied on top of a device that reads well, so the outcome
// depends on that input alone.
struct exit_case {
    const char* what;
    std::function<void()> change;
    bool completes;
    // Called only after a completed tick; nullptr where the completion itself is the whole
    // expectation.
    std::function<void(const detector_state&)> check;
};

TEST_F(Tick, EarlyExitsAndFallbacks) {
    auto root = [] { return &shared_root(); };
    // A GPU value that is missing, empty or negative after scaling ends the tick, while text that
    // is not a number reads as 0 and lets it go on. Scaling truncates towards zero: -1000000 Hz
    // becomes -1 and ends the tick, -1 Hz becomes 0 and does not. The CPU frequency differs in one
    // point: a missing node reads as 0 and the tick completes, but an empty node ends it.
    const exit_case cases[] = {
        {"GPU clock node missing", [&] { root()->remove(kKgslClockNode); }, false, nullptr},
        {"GPU clock node a directory", [&] { root()->make_dir(kKgslClockNode); }, false, nullptr},
        {"GPU clock empty", [&] { root()->write(kKgslClockNode, ""); }, false, nullptr},
        {"GPU clock -1 MHz", [&] { root()->write(kKgslClockNode, "-1000000\n"); }, false, nullptr},
        {"GPU clock -1 Hz scales to 0", [&] { root()->write(kKgslClockNode, "-1\n"); }, true,
         [](const detector_state& d) { EXPECT_EQ(d.gpu_heavy_streak, 0); }},
        {"GPU clock not a number", [&] { root()->write(kKgslClockNode, "on\n"); }, true,
         [](const detector_state& d) { EXPECT_EQ(d.gpu_heavy_streak, 0); }},
        {"GPU load node missing", [&] { root()->remove(kKgslBusyNode); }, false, nullptr},
        {"GPU load blank", [&] { root()->write(kKgslBusyNode, " \n"); }, false, nullptr},
        {"GPU load not a number", [&] { root()->write(kKgslBusyNode, "busy\n"); }, true,
         [](const detector_state& d) { EXPECT_EQ(d.gpu_heavy_streak, 0); }},
        {"GPU total 0", [&] { root()->write(kKgslBusyNode, "5 0\n"); }, true, nullptr},
        {"CPU frequency empty", [&] { root()->write(kCpu4FreqNode, ""); }, false, nullptr},
        {"CPU frequency all ones", [&] { root()->write(kCpu4FreqNode, "-1\n"); }, false, nullptr},
        {"CPU frequency node a directory", [&] { root()->make_dir(kCpu4FreqNode); }, false,
         nullptr},
        {"CPU frequency node missing: 0", [&] { root()->remove(kCpu4FreqNode); }, true,
         [](const detector_state& d) {
             // A frequency of 0 is under the window floor, so -1 is stored in place of the sum,
             // although the loads themselves were read.
             EXPECT_EQ(d.load_window[0], -1);
             EXPECT_EQ(d.cpu_heavy_streak, 0);
         }},
        {"CPU frequency not a number: 0", [&] { root()->write(kCpu4FreqNode, "n/a\n"); }, true,
         [](const detector_state& d) { EXPECT_EQ(d.load_window[0], -1); }},
        {"/proc/stat missing: loads 0", [&] { root()->remove(kProcStat); }, true,
         [](const detector_state& d) {
             EXPECT_EQ(d.load_history[0], 0);
             // The sum here is a real 0 and not -1, because the frequency is still 1.7 GHz and
             // passes the window floor.
             EXPECT_EQ(d.load_window[0], 0);
         }},
        {"/proc/stat garbage", [&] { root()->write(kProcStat, std::string(10000, '\xff')); }, true,
         [](const detector_state& d) { EXPECT_EQ(d.load_history[0], 0); }},
        {"4 CPUs online", [&] { root()->write(kSchedstat, schedstat(4)); }, true,
         [](const detector_state& d) { EXPECT_EQ(d.cpu_heavy_streak, 0); }},
        {"heavy-task node missing", [&] { root()->remove(kHeavyTaskNode); }, true, nullptr},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from a cleared detector and from all six nodes written anew, which
        // brings back whatever the previous case removed or replaced.
        reset_library_state();
        kgsl_device("sdm845");
        c.change();
        EXPECT_EQ(run_tick(), c.completes);
        if (c.completes && c.check) c.check(g_detector);
    }
}

// The interval of a tick runs from the last complete tick, not from the last call. If an ended
// tick rolled the samples, the loads computed at the end would no longer match.
TEST_F(Tick, AnEndedTickLeavesTheSamplesForTheNextCompleteOne) {
    kgsl_device("msm8998");
    ASSERT_TRUE(run_tick());
    // Counters doubled: over the interval the loads are again 100/90/60/50.
    shared_root().write(kProcStat, proc_stat(4, 2));
    // An empty busy node ends the tick even though /proc/stat already holds newer counters.
    shared_root().write(kKgslBusyNode, "");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(run_tick());
    shared_root().write(kKgslBusyNode, "990 1000\n");
    ASSERT_TRUE(run_tick());
    // Two complete ticks, two slots; the three ended ones in between wrote none. For CPU 5 the
    // counters moved from 90/10 to 180/20, which is load 90 again.
    EXPECT_EQ(g_detector.history_pos, 2);
    EXPECT_EQ(last_history(), 100);
    EXPECT_EQ(last_window(), 300);
}

// count_online_cores() returns -1 when the node cannot be opened. The tick still completes, and
// the core check lets that value through, so the frequency alone decides the CPU streak.
TEST_F(Tick, MissingSchedstatCountsAsEnoughCores) {
    kgsl_device("sdm845");
    shared_root().remove(kSchedstat);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(run_tick());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "open schedstat fail!\n");
    EXPECT_EQ(g_detector.cpu_heavy_streak, 1) << "active_cores -1 passes the core count";
}

// On this board the slots are CPUs 0 to 3, so the loads are laid from CPU 0. Its rule asks for
// more than 2 cores and a frequency above 1400000 kHz.
TEST_F(Tick, FourCpuPlatform) {
    kgsl_device("msm8996", 0);
    // Replaces the CPU 4 node that kgsl_device() selected, which has no meaning with four CPUs.
    strcpy(g_profile.cpufreq_path, kCpu2FreqNode);
    shared_root().write(kCpu2FreqNode, "1500000\n");
    shared_root().write(kSchedstat, schedstat(4));
    ASSERT_TRUE(run_tick());
    EXPECT_EQ(last_history(), 100);
    EXPECT_EQ(g_detector.cpu_heavy_streak, 1) << "4 online > 2 at 1.5 GHz";
}

// The heavy-task CPU must be strictly above the floor: on msm8996 the floor is 2, so 2 fails and 3
// passes; on msm8998 it is 3, so 3 fails and 4 passes. On sdm660 the written 0 is ignored and the
// default 4 passes floor 0.
TEST_F(Tick, HeavyTaskCpuAndFloorReachTheTrigger) {
    struct trigger_case {
        const char* board;
        const char* heavy;
        bool opens;
    } const cases[] = {
        {"msm8996", "2\n", false}, {"msm8996", "3\n", true}, {"msm8998", "3\n", false},
        {"msm8998", "4\n", true},  {"sdm660", "0\n", true},  // floor 0, node not read: 4
    };
    for (const trigger_case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + " heavy " + c.heavy);
        reset_library_state();
        kgsl_device(c.board, c.board == std::string("msm8996") ? 0 : 4);
        shared_root().write(kHeavyTaskNode, c.heavy);
        // With these parameters one tick is enough to open detection, which leaves the heavy-task
        // CPU as the deciding input.
        change_load_detect_parameter(-1, 1000);
        ASSERT_TRUE(run_tick());
        EXPECT_EQ(g_detector.detecting, c.opens);
        // The emptiness check comes first because back() on an empty list is undefined.
        EXPECT_EQ(!g_reports.empty() && g_reports.back().state == LOAD_HEAVY, c.opens);
    }
}

// This board picks its frequency node from the list of online CPUs on the tick itself, replacing
// the path set by kgsl_device().
TEST_F(Tick, ProbingBoardsReadTheProbedCpu) {
    kgsl_device("msm8976");
    for (int cpu = 0; cpu < 8; ++cpu) shared_root().write(cpufreq_node_table[cpu], "500000\n");
    // Only CPU 6 is above the board's 1100000 kHz threshold. The others stay at 500000, so reading
    // any other node would leave the CPU streak at 0.
    shared_root().write(cpufreq_node_table[6], "1300000\n");
    shared_root().write(kOnlineNode, "0-3,6-7\n");
    ASSERT_TRUE(run_tick());
    EXPECT_STREQ(g_profile.cpufreq_path, cpufreq_node_table[6]);
    EXPECT_EQ(g_detector.cpu_heavy_streak, 1) << "CPU 6 at 1.3 GHz";

    // The probed node is kept even when it ends the tick.
    shared_root().write(kOnlineNode, "0-3,4-7\n");
    shared_root().write(cpufreq_node_table[4], "");
    EXPECT_FALSE(run_tick());
    // run_tick() compares detector and samples but not g_profile, so the path that changed on an
    // ended tick is checked here.
    EXPECT_STREQ(g_profile.cpufreq_path, cpufreq_node_table[4]);
}

// On the chip family the core count comes from the slots that carry load, so it can be 4 at most.
// A rule that needs more than 4 is therefore out of reach.
TEST_F(Tick, ChipFamilyCountsLoadedSlotsAsActiveCores) {
    const std::string three_loaded =
            "cpu4 100 0 0 0 0 0 0\ncpu5 100 0 0 0 0 0 0\ncpu6 100 0 0 0 0 0 0\n"
            "cpu7 0 0 0 100 0 0 0\n";
    struct active_case {
        const char* what;
        const char* chip;
        std::string stat;
        bool schedstat;  // 8 CPUs listed, or no node at all
        int32_t streak;
    } const cases[] = {
        // Other chips need more than 2 active cores.
        {"three loaded slots", "zorvex1200", three_loaded, false, 1},
        {"four loaded slots", "zorvex1200", proc_stat(4), false, 1},
        // zorvex3100 needs more than 4: four slots never pass, whatever
        // /proc/schedstat lists.
        {"four slots are not more than four", "zorvex3100", proc_stat(4), true, 0},
    };
    for (const active_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_library_state();
        set_platform("zorvex", c.chip);
        strcpy(g_profile.gpu_clock_path, kMali14acClockNode);
        strcpy(g_profile.gpu_load_path, kMali14acLoadNode);
        strcpy(g_profile.cpufreq_path, kCpu4FreqNode);
        // Equal to the clock written below, which is already in MHz on this node: a clock exactly
        // at the floor still counts.
        g_profile.gpu_clock_floor = 500;
        shared_root().write(kMali14acClockNode, "500\n");
        shared_root().write(kMali14acLoadNode, "96\n");
        shared_root().write(kCpu4FreqNode, "1600000\n");
        shared_root().write(kHeavyTaskNode, "0\n");
        shared_root().write(kProcStat, c.stat);
        if (c.schedstat) {
            // Were this file used, its 8 CPUs would pass the rule of more than 4 and the streak
            // would be 1 instead of 0.
            shared_root().write(kSchedstat, schedstat(8));
        } else {
            // Without the node, any attempt to open it would print a message, which the captured
            // output would show.
            shared_root().remove(kSchedstat);
        }
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(run_tick());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "schedstat is not read";
        EXPECT_EQ(g_detector.cpu_heavy_streak, c.streak);
        EXPECT_EQ(g_detector.gpu_heavy_streak, 1) << "96% at the floor";
    }
}

// The files laid by kgsl_device() are still in place, but once the board is unknown the tick ends
// each time and leaves the samples alone.
TEST_F(Tick, AnUnknownBoardAfterAnEarlierInitialisationIsInert) {
    kgsl_device("msm8998");
    set_platform("unknown");
    preset_samples();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(run_tick());
}

}  // namespace
}  // namespace android
