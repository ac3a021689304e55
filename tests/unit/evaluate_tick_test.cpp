// The decision over each complete tick: streaks, history, load window,
// detection windows and the reports they produce.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using report_list = std::vector<std::pair<int, long>>;  // (state, tick)

report_list reports() {
    report_list out;
    for (const auto& r : testing::g_reports) out.emplace_back(r.state, r.tick);
    return out;
}

void set_platform(const char* board, const char* chip, uint32_t gpu_clock_floor) {
    testing::set_platform(board, chip);
    g_profile.gpu_clock_floor = gpu_clock_floor;
}

// Runs n complete ticks of one sample; ticks are numbered from 1 on, so a
// report records the number of the tick that sent it.
void run(int n, const tick_sample& s) {
    for (int i = 0; i < n; ++i) {
        ++testing::g_current_tick;
        evaluate_tick(s);
    }
}

// Every core fully loaded at a high frequency on an eight-CPU board, the
// heaviest task above its floor; the GPU idle.
tick_sample heavy_cpu() {
    tick_sample s;
    s.cpu_freq = 1900000;
    for (uint32_t& l : s.core_load) l = 100;
    s.max_load = 100;
    s.sum_load = 400;
    s.active_cores = 8;
    s.heavy_task_cpu = 5;
    s.heavy_task_floor = 3;
    return s;
}

// The same, but no core is saturated and the sum is low.
tick_sample light_cpu() {
    tick_sample s = heavy_cpu();
    s.core_load[0] = 60;
    s.core_load[1] = 60;
    s.core_load[2] = 40;
    s.core_load[3] = 40;
    s.max_load = 60;
    s.sum_load = 200;
    return s;
}

// A high summed load that never saturates a core: only the load window sees it.
tick_sample busy_unsaturated() {
    tick_sample s = heavy_cpu();
    for (uint32_t& l : s.core_load) l = 95;
    s.max_load = 99;
    s.sum_load = 380;
    return s;
}

class EvaluateTick : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::reset_library_state();
        set_platform("msm8998", "", 414);
    }
    void TearDown() override { testing::g_report_hook = nullptr; }
};

// ---- the whole life of a window

TEST_F(EvaluateTick, WindowOpensHoldsTwiceAndCloses) {
    detector_state& d = g_detector;

    run(3, heavy_cpu());
    EXPECT_TRUE(testing::g_reports.empty()) << "a streak of 3 does not exceed trigger_limit 3";
    run(1, heavy_cpu());  // tick 4 = T opens the window
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}}));
    EXPECT_TRUE(d.detecting);
    EXPECT_EQ(d.window_start, 4);
    EXPECT_EQ(d.eval_counter, 0);
    EXPECT_EQ(d.fluence_state, 1);

    // First evaluation on T+50 = 54 counts ticks 6 to 54 and the slot tick 55
    // will overwrite (never written yet): tick 5 is heavy but not counted.
    run(13, heavy_cpu());  // ticks 5..17: 12 counted
    EXPECT_EQ(d.cpu_heavy_streak, 17) << "the streak keeps growing inside a window";
    run(36, light_cpu());  // ticks 18..53
    EXPECT_EQ(d.eval_counter, 49);
    EXPECT_EQ(d.fluence_state, 1) << "no evaluation before T+50";
    run(1, light_cpu());   // tick 54
    EXPECT_EQ(d.fluence_state, 2);
    EXPECT_EQ(d.fluence_acc, 12u);
    EXPECT_EQ(d.eval_counter, 0);
    EXPECT_EQ(d.window_start, 54);
    EXPECT_EQ(d.window_start, d.history_pos);

    // Second evaluation on tick 104: ticks 56..74 heavy (19), tick 55 not counted.
    run(20, heavy_cpu());  // ticks 55..74
    run(30, light_cpu());  // ticks 75..104
    EXPECT_EQ(d.fluence_state, 3);
    EXPECT_EQ(d.fluence_acc, 25u) << "6 + 19 holds";
    EXPECT_TRUE(d.detecting);
    EXPECT_EQ(d.reported_state, 1);

    // Third evaluation on tick 154: three fully loaded ticks, 12 + 3 ends the
    // window, and closing clears the CPU streak they built.
    run(47, light_cpu());  // ticks 105..151
    run(2, heavy_cpu());   // ticks 152..153
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}}));
    EXPECT_EQ(d.cpu_heavy_streak, 2);
    run(1, heavy_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}, {LOAD_NORMAL, 154}}));
    EXPECT_FALSE(d.detecting);
    EXPECT_EQ(d.reported_state, 0);
    EXPECT_EQ(d.fluence_state, 0);
    EXPECT_EQ(d.fluence_acc, 0u);
    EXPECT_EQ(d.cpu_heavy_streak, 0);
    EXPECT_EQ(d.eval_counter, 0);
    EXPECT_EQ(d.window_start, 154);

    // Quiet from now on: later evaluations send nothing.
    run(200, light_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}, {LOAD_NORMAL, 154}}));
}

TEST_F(EvaluateTick, SummedLoadReopensRightAfterEachClose) {
    // Five hits in the load window but never a saturated core: every
    // evaluation counts 0 and ends the window, and the still-full load window
    // opens the next one on the following tick.
    run(3, busy_unsaturated());
    run(200, busy_unsaturated());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4},
                                      {LOAD_NORMAL, 54},
                                      {LOAD_HEAVY, 55},
                                      {LOAD_NORMAL, 105},
                                      {LOAD_HEAVY, 106},
                                      {LOAD_NORMAL, 156},
                                      {LOAD_HEAVY, 157}}));
    EXPECT_EQ(g_detector.cpu_heavy_streak, 0);
    EXPECT_EQ(g_detector.load_window_hits, 5) << "closing leaves the load window";
}

TEST_F(EvaluateTick, ChipFamilyOpensOnlyThroughTheLoadWindow) {
    set_platform("zorvex", "zorvex3100", 419);
    tick_sample s = heavy_cpu();
    s.active_cores = 4;  // the chip family counts at most its four slots
    run(3, s);
    EXPECT_TRUE(testing::g_reports.empty());
    run(1, s);
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}}));
    EXPECT_EQ(g_detector.cpu_heavy_streak, 0);
    EXPECT_EQ(g_detector.load_window_hits, 4);
}

// ---- which slots an evaluation counts

struct counted_slots_case {
    const char* name;
    std::set<int> light_offsets;  // ticks T+k whose max_load is 99; the others are 100
    int32_t stale_slot;           // what the slot of tick T+51 holds from earlier
    uint32_t count;
};

TEST_F(EvaluateTick, FirstEvaluationCountsTicksTPlus2ToTPlus51) {
    const counted_slots_case cases[] = {
        {"all heavy, stale slot idle", {}, 0, 49},
        {"all heavy, stale slot full", {}, 100, 50},
        {"T+1 is not counted", {1}, 0, 49},
        {"T+2 is counted", {2}, 0, 48},
        {"T+50 is counted", {50}, 0, 48},
        {"stale 100 is the only value that counts", {}, 99, 49},
        {"half of the window", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}, 100, 35},
    };
    for (const counted_slots_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_library_state();
        set_platform("msm8998", "", 414);
        g_detector.load_history[54] = c.stale_slot;  // slot of tick T+51, T = 4
        run(4, heavy_cpu());
        ASSERT_TRUE(g_detector.detecting);
        for (int k = 1; k <= 50; ++k) {
            tick_sample s = heavy_cpu();
            if (c.light_offsets.count(k) != 0) s.max_load = 99;
            run(1, s);
        }
        // Counts above 9 hold the first evaluation, which keeps the count.
        EXPECT_EQ(g_detector.fluence_state, 2);
        EXPECT_EQ(g_detector.fluence_acc, c.count);
        EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}}));
    }
}

struct wrapped_walk_case {
    const char* name;
    std::vector<std::pair<int, int>> full_ranges;  // [first, last] slots set to 100
    uint32_t count;
};

TEST_F(EvaluateTick, CountWalkWrapsBelowSlotZero) {
    // The evaluating tick writes slot 29 and leaves history_pos at 30; the
    // window started at 580: slots 30..0 and 599..581 are visited.
    const wrapped_walk_case cases[] = {
        {"every slot full", {{0, 599}}, 50},
        {"only the slots outside the walk", {{31, 580}}, 0},
        {"the window start itself is not visited", {{580, 580}}, 0},
        {"both ends of the wrap and the first slot", {{0, 0}, {599, 599}, {581, 581}, {30, 30}}, 4},
        {"the tail after the wrap", {{581, 599}}, 19},
    };
    for (const wrapped_walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_library_state();
        set_platform("msm8998", "", 414);
        detector_state& d = g_detector;
        for (const auto& [first, last] : c.full_ranges) {
            for (int i = first; i <= last; ++i) d.load_history[i] = 100;
        }
        d.history_pos = 29;
        d.window_start = 580;
        d.eval_counter = 49;
        d.detecting = true;
        d.reported_state = 1;
        // A large accumulator keeps the window open whatever the count, so
        // the accumulator shows it: 64 / 2 + count.
        d.fluence_state = 3;
        d.fluence_acc = 64;
        tick_sample s = light_cpu();
        s.max_load = d.load_history[29];  // the tick rewrites slot 29 with what it held
        run(1, s);
        EXPECT_EQ(d.fluence_acc, 32 + c.count);
        EXPECT_EQ(d.window_start, 30);
        EXPECT_EQ(d.eval_counter, 0);
        EXPECT_TRUE(testing::g_reports.empty());
    }
}

TEST_F(EvaluateTick, HistoryRingWraps) {
    g_detector.history_pos = 599;
    tick_sample s = light_cpu();
    s.max_load = 77;
    run(1, s);
    EXPECT_EQ(g_detector.load_history[599], 77);
    EXPECT_EQ(g_detector.history_pos, 0);
    s.max_load = 78;
    run(1, s);
    EXPECT_EQ(g_detector.load_history[0], 78);
    EXPECT_EQ(g_detector.history_pos, 1);
}

// ---- platform rules

struct platform_rule_case {
    const char* board;
    const char* chip;
    uint32_t cores;       // active_cores must exceed
    uint64_t freq;        // cpu_freq must exceed
    uint64_t window_floor;
};

TEST_F(EvaluateTick, PlatformRulesAndWindowFloorsAtTheirBoundaries) {
    const platform_rule_case cases[] = {
        {"msm8976", "", 4, 1100000, 1100001},
        {"msm8952", "", 4, 1100000, 1100001},
        {"sdm660", "", 4, 1300000, 1100001},
        {"zorvex", "zorvex3100", 4, 1200000, 1352000},
        {"zorvex", "zorvex3200", 4, 1400000, 1352000},
        {"msm8998", "", 4, 1400000, 1100001},
        {"sdm845", "", 4, 1600000, 1459200},
        {"zorvex", "zorvex4100", 4, 1500000, 1500001},
        {"msm8996", "", 2, 1400000, 1100001},
        {"msm8974", "", 2, 1500000, 1500001},
        {"apq8084", "", 2, 1500000, 1500001},
        {"zorvex", "zorvex1100", 2, 1500000, 1500001},
        {"zorvex", "tarn3100", 2, 1500000, 1500001},  // aliases match no rule
        {"", "", 2, 1500000, 1500001},
        // Earlier rows win where a board and a chip name would both match.
        {"msm8976", "zorvex3100", 4, 1100000, 1100001},
        {"sdm660", "zorvex3100", 4, 1300000, 1100001},
        {"msm8998", "zorvex3100", 4, 1200000, 1100001},
        {"sdm845", "zorvex3200", 4, 1400000, 1352000},
        {"sdm845", "zorvex4100", 4, 1600000, 1459200},
        {"msm8996", "zorvex4100", 4, 1500000, 1100001},
        {"msm8996", "zorvex3200", 4, 1400000, 1100001},
    };
    struct probe {
        const char* name;
        int32_t active_cores;
        int64_t freq_offset;  // from the rule's frequency
        int32_t streak;
    };
    for (const platform_rule_case& c : cases) {
        const probe probes[] = {
            {"above both limits", static_cast<int32_t>(c.cores) + 1, 1, 1},
            {"at the frequency", static_cast<int32_t>(c.cores) + 1, 0, 0},
            {"at the core count", static_cast<int32_t>(c.cores), 1, 0},
            {"unknown core count passes", -1, 1, 1},
        };
        for (const probe& p : probes) {
            SCOPED_TRACE(std::string(c.board) + "/" + c.chip + ": " + p.name);
            testing::reset_library_state();
            set_platform(c.board, c.chip, 600);
            tick_sample s = heavy_cpu();
            s.sum_load = 271;
            s.active_cores = p.active_cores;
            s.cpu_freq = static_cast<uint64_t>(static_cast<int64_t>(c.freq) + p.freq_offset);
            run(1, s);
            EXPECT_EQ(g_detector.cpu_heavy_streak, p.streak);
        }
        SCOPED_TRACE(std::string(c.board) + "/" + c.chip + ": window floor");
        testing::reset_library_state();
        set_platform(c.board, c.chip, 600);
        tick_sample s = heavy_cpu();
        s.sum_load = 333;
        s.cpu_freq = c.window_floor - 1;
        run(1, s);
        EXPECT_EQ(g_detector.load_window[0], -1);
        s.cpu_freq = c.window_floor;
        run(1, s);
        EXPECT_EQ(g_detector.load_window[1], 333);
    }
}

TEST_F(EvaluateTick, CpuHeavyTickConditions) {
    struct condition_case {
        const char* name;
        uint32_t max_load;
        uint32_t sum_load;
        uint64_t cpu_freq;
        int32_t streak;
    };
    const condition_case cases[] = {
        {"all hold", 100, 271, 1400001, 8},
        {"max 99", 99, 400, 1400001, 0},
        {"sum 270", 100, 270, 1400001, 0},
        {"frequency compared as signed", 100, 400, UINT64_C(1) << 63, 0},
        {"frequency above the signed range wraps negative", 100, 400, UINT64_MAX, 0},
    };
    for (const condition_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_library_state();
        set_platform("msm8998", "", 414);
        g_detector.cpu_heavy_streak = 7;
        tick_sample s = heavy_cpu();
        s.max_load = c.max_load;
        s.sum_load = c.sum_load;
        s.cpu_freq = c.cpu_freq;
        run(1, s);
        EXPECT_EQ(g_detector.cpu_heavy_streak, c.streak);
    }
}

TEST_F(EvaluateTick, LoadWindowHitsAndCursor) {
    // msm8998: the floor is 1100001 kHz; hits are slots at 360 or more.
    tick_sample s = busy_unsaturated();
    s.heavy_task_cpu = 0;  // below the floor: no window opens here
    const struct {
        uint32_t sum;
        uint64_t freq;
        int32_t hits;
    } ticks[] = {
        {360, 1100001, 1}, {359, 1900000, 1}, {400, 1900000, 2},
        {400, 1100000, 2},  // below the floor: -1
        {361, 1900000, 3},
        {100, 1900000, 2},  // overwrites slot 0
        {0, 0, 2},          // frequency node unreadable: -1 in slot 1
    };
    for (const auto& t : ticks) {
        s.sum_load = t.sum;
        s.cpu_freq = t.freq;
        run(1, s);
        EXPECT_EQ(g_detector.load_window_hits, t.hits) << "tick " << testing::g_current_tick;
    }
    const int32_t expected[5] = {100, -1, 400, -1, 361};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g_detector.load_window[i], expected[i]) << i;
    EXPECT_EQ(g_detector.load_window_pos, 2);
    EXPECT_TRUE(testing::g_reports.empty());

    // Four hits and one -1 open a window with trigger_limit 3.
    testing::reset_library_state();
    set_platform("msm8998", "", 414);
    s = busy_unsaturated();
    s.cpu_freq = 1000000;
    run(1, s);
    s.cpu_freq = 1900000;
    s.sum_load = 400;
    run(3, s);
    EXPECT_TRUE(testing::g_reports.empty());
    run(1, s);
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 5}}));
    EXPECT_EQ(g_detector.load_window[0], -1);
}

// ---- trigger and parameters

TEST_F(EvaluateTick, TriggerNeedsTheHeavyTaskAboveItsFloor) {
    struct floor_case {
        int32_t heavy_task_cpu;
        int32_t heavy_task_floor;
        bool opens;
    } cases[] = {{5, 4, true}, {4, 4, false}, {0, -1, true}, {-1, -1, false}, {4, 3, true}};
    for (const floor_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heavy_task_cpu) + " over " + std::to_string(c.heavy_task_floor));
        testing::reset_library_state();
        set_platform("msm8998", "", 414);
        change_load_detect_parameter(-1, 5);  // any tick can open
        tick_sample s = light_cpu();
        s.heavy_task_cpu = c.heavy_task_cpu;
        s.heavy_task_floor = c.heavy_task_floor;
        run(1, s);
        EXPECT_EQ(g_detector.detecting, c.opens);
        EXPECT_EQ(reports(), (c.opens ? report_list{{LOAD_HEAVY, 1}} : report_list{}));
    }
}

TEST_F(EvaluateTick, TriggerLimitMinusOneReopensOnTheTickAfterEachClose) {
    change_load_detect_parameter(-1, 5);
    run(120, light_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 1},
                                      {LOAD_NORMAL, 51},
                                      {LOAD_HEAVY, 52},
                                      {LOAD_NORMAL, 102},
                                      {LOAD_HEAVY, 103}}));
}

TEST_F(EvaluateTick, GpuHeavyLimitZeroReportsEveryTick) {
    for (const char* board : {"msm8998", "zorvex", ""}) {
        SCOPED_TRACE(board);
        testing::reset_library_state();
        set_platform(board, "zorvex1200", 500);
        change_load_detect_parameter(3, 0);
        run(3, light_cpu());
        EXPECT_EQ(reports(), (report_list{{GPU_HEAVY, 1}, {GPU_HEAVY, 2}, {GPU_HEAVY, 3}}));
        EXPECT_EQ(g_detector.gpu_heavy_streak, 0);
    }
}

struct report_hook_case {
    const char* name;
    std::function<void()> on_gpu_heavy;
    report_list reports;
    bool detecting;
    int32_t cpu_heavy_streak;
    int32_t load_window_hits;
};

// Tick 4 both sends GPU_HEAVY (limit 4) and, unless the callback interferes,
// opens a window: the steps after the report see what the callback did.
TEST_F(EvaluateTick, CallbackDuringGpuReportAppliesToTheRestOfTheTick) {
    const report_hook_case cases[] = {
        {"no change", [] {}, {{GPU_HEAVY, 4}, {LOAD_HEAVY, 4}}, true, 4, 4},
        {"trigger raised", [] { change_load_detect_parameter(100, 4); }, {{GPU_HEAVY, 4}}, false, 4, 4},
        {"reset", [] { reset_load_detect(); }, {{GPU_HEAVY, 4}}, false, 1, 1},
    };
    for (const report_hook_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_library_state();
        set_platform("msm8998", "", 414);
        change_load_detect_parameter(3, 4);
        testing::g_report_hook = [&c](report_stat state) {
            if (state == GPU_HEAVY) c.on_gpu_heavy();
        };
        tick_sample s = heavy_cpu();
        s.gpu_load = 100;
        s.gpu_clock = 414;
        run(4, s);
        EXPECT_EQ(reports(), c.reports);
        EXPECT_EQ(g_detector.detecting, c.detecting);
        EXPECT_EQ(g_detector.cpu_heavy_streak, c.cpu_heavy_streak);
        EXPECT_EQ(g_detector.load_window_hits, c.load_window_hits);
    }
}

TEST_F(EvaluateTick, TriggerLoweredDuringGpuReportOpensAtOnce) {
    set_platform("zorvex", "zorvex3100", 419);
    change_load_detect_parameter(3, 1);
    testing::g_report_hook = [](report_stat state) {
        if (state == GPU_HEAVY) change_load_detect_parameter(-1, 1);
    };
    tick_sample s = light_cpu();
    s.gpu_load = 96;
    s.gpu_clock = 419;
    run(1, s);
    EXPECT_EQ(reports(), (report_list{{GPU_HEAVY, 1}, {LOAD_HEAVY, 1}}));
}

TEST_F(EvaluateTick, ResetInsideTheHeavyReportClosesTheWindowSilently) {
    bool once = true;
    testing::g_report_hook = [&once](report_stat state) {
        if (state == LOAD_HEAVY && once) {
            once = false;
            reset_load_detect();
        }
    };
    run(4, heavy_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}}));
    EXPECT_FALSE(g_detector.detecting);
    EXPECT_EQ(g_detector.reported_state, 0);
    EXPECT_EQ(g_detector.fluence_state, 0);
    EXPECT_EQ(g_detector.window_start, 4);
    // The reset cleared the streak and the load window: four more heavy ticks
    // are needed, and the new window is evaluated and holds as usual.
    run(4, heavy_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}, {LOAD_HEAVY, 8}}));
    run(50, heavy_cpu());
    EXPECT_EQ(g_detector.fluence_state, 2);
    EXPECT_EQ(g_detector.window_start, 58);
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}, {LOAD_HEAVY, 8}}));
}

TEST_F(EvaluateTick, ResetInsideTheNormalReportEndsTheCloseQuietly) {
    testing::g_report_hook = [](report_stat state) {
        if (state == LOAD_NORMAL) reset_load_detect();
    };
    run(4, heavy_cpu());
    run(50, light_cpu());  // tick 54 ends the window
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}, {LOAD_NORMAL, 54}}));
    EXPECT_FALSE(g_detector.detecting);
    EXPECT_EQ(g_detector.eval_counter, 0);
    EXPECT_EQ(g_detector.window_start, 54);
}

TEST_F(EvaluateTick, ResetOfAnOpenWindowNeverReportsNormal) {
    run(20, heavy_cpu());
    reset_load_detect();
    EXPECT_EQ(g_detector.eval_counter, 16) << "a reset keeps eval_counter";
    run(300, light_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 4}}));
}

// ---- quiet evaluations

// A heavy state left standing outside a window makes quiet evaluations
// visible: each one clears it with a LOAD_NORMAL.
void leave_stale_heavy_state() {
    g_detector.reported_state = 1;
    g_detector.fluence_state = 3;
    g_detector.fluence_acc = 40;
}

TEST_F(EvaluateTick, QuietEvaluationsStartAtOnceAndAgainFiftyTicksAfterAClose) {
    detector_state& d = g_detector;
    leave_stale_heavy_state();
    run(1, light_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_NORMAL, 1}})) << "eval_counter starts at 60";
    EXPECT_EQ(d.eval_counter, 61);
    EXPECT_EQ(d.fluence_state, 0);
    EXPECT_EQ(d.fluence_acc, 0u);
    EXPECT_EQ(d.window_start, 0) << "a quiet evaluation leaves window_start";

    // Open a window on tick 5 and let it close on tick 55.
    testing::clear_reports();
    testing::g_current_tick = 1;
    run(4, heavy_cpu());
    run(50, light_cpu());
    ASSERT_EQ(reports(), (report_list{{LOAD_HEAVY, 5}, {LOAD_NORMAL, 55}}));

    testing::clear_reports();
    testing::g_current_tick = 55;
    for (int k = 1; k <= 55; ++k) {
        leave_stale_heavy_state();
        run(1, light_cpu());
    }
    report_list expected;
    for (long t = 55 + 50; t <= 55 + 55; ++t) expected.emplace_back(LOAD_NORMAL, t);
    EXPECT_EQ(reports(), expected);
}

// ---- the GPU saturation streak

struct gpu_step {
    uint64_t load;
    int64_t clock;
    int32_t streak;
};

struct gpu_run_case {
    const char* name;
    const char* board;
    const char* chip;
    uint32_t floor;
    std::vector<gpu_step> steps;
    report_list reports;
};

TEST_F(EvaluateTick, GpuSaturationStreaks) {
    const gpu_run_case runs[] = {
        {"kgsl counts saturated ticks at the floor, idle restarts",
         "msm8976", "", 480,
         {{98, 480, 1}, {97, 2000, 1}, {98, 479, 1}, {50, 480, 1}, {100, 481, 2},
          {UINT64_C(1) << 63, 600, 3},  // unsigned: far above 98
          {99, 480, 4}, {98, 480, 0},   // the fifth sends GPU_HEAVY
          {98, 480, 1}, {49, 480, 0}, {98, -1, 0},  // signed clock: -1 is below
          {98, 480, 1}},
         {{GPU_HEAVY, 8}}},
        {"chip family needs consecutive saturated ticks",
         "zorvex", "zorvex3200", 455,
         {{96, 455, 1}, {100, 9000, 2}, {95, 455, 0},
          {96, 455, 1}, {96, 455, 2}, {96, 455, 3}, {96, 455, 4}, {96, 455, 0},
          {96, 454, 0}, {UINT64_C(1) << 63, 455, 1}, {96, -1, 0}},
         {{GPU_HEAVY, 8}}},
        {"an unknown board leaves the streak alone",
         "msm8909", "", 600,
         {{100, 9000, 0}, {0, 0, 0}},
         {}},
    };
    for (const gpu_run_case& r : runs) {
        SCOPED_TRACE(r.name);
        testing::reset_library_state();
        set_platform(r.board, r.chip, r.floor);
        for (const gpu_step& step : r.steps) {
            tick_sample s = light_cpu();
            s.gpu_load = step.load;
            s.gpu_clock = step.clock;
            run(1, s);
            EXPECT_EQ(g_detector.gpu_heavy_streak, step.streak) << "tick " << testing::g_current_tick;
        }
        EXPECT_EQ(reports(), r.reports);
    }
}

// ---- counters that never stop growing

TEST_F(EvaluateTick, UnboundedCountersStopAtTheirLargestValue) {
    detector_state& d = g_detector;
    change_load_detect_parameter(INT32_MAX, INT32_MAX);
    d.eval_counter = INT32_MAX - 1;
    d.cpu_heavy_streak = INT32_MAX - 1;
    run(3, heavy_cpu());
    EXPECT_EQ(d.eval_counter, INT32_MAX);
    EXPECT_EQ(d.cpu_heavy_streak, INT32_MAX);
    EXPECT_TRUE(testing::g_reports.empty());

    leave_stale_heavy_state();
    run(1, heavy_cpu());
    EXPECT_EQ(reports(), (report_list{{LOAD_NORMAL, 4}})) << "still evaluating every quiet tick";

    // A GPU streak at INT32_MAX stays there and meets that limit.
    set_platform("zorvex", "zorvex4100", 455);
    d.gpu_heavy_streak = INT32_MAX;
    tick_sample s = light_cpu();
    s.gpu_load = 100;
    s.gpu_clock = 455;
    run(1, s);
    EXPECT_EQ(d.gpu_heavy_streak, 0);
    EXPECT_EQ(reports(), (report_list{{LOAD_NORMAL, 4}, {GPU_HEAVY, 5}}));
}

}  // namespace
}  // namespace android
