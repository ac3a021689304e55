// The load-fluence machine: window counts in, held or ended heavy state out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "detect/detector_state.h"
#include "detect/load_fluence.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using report_list = std::vector<std::pair<int, long>>;  // (state, step)

// Turns the recorded reports into pairs, so that a whole sequence, its order and its length are
// checked with a single comparison.
report_list reports() {
    report_list out;
    for (const auto& r : testing::g_reports) out.emplace_back(r.state, r.tick);
    return out;
}

class LoadFluence : public ::testing::Test {
  protected:
    void SetUp() override { testing::reset_library_state(); }
};

// The accumulator holds the heavy state when it is at least the threshold of its level. Levels 0
// and 1 clear it first, so 65535 is never reached and 0 always is.
TEST_F(LoadFluence, ThresholdsPerLevel) {
    EXPECT_EQ(history_load_fluence[IDENTIFY_LEVEL_0], 65535u);
    EXPECT_EQ(history_load_fluence[IDENTIFY_LEVEL_1], 0u);
    EXPECT_EQ(history_load_fluence[IDENTIFY_LEVEL_2], 10u);
    EXPECT_EQ(history_load_fluence[IDENTIFY_LEVEL_3], 25u);
}

// The result doubles as the expected reported_state: in these runs the machine returns what it
// last reported.
struct fluence_step {
    int count;
    int result;
    uint32_t acc;       // fluence_acc afterwards
    int32_t state;      // fluence_state afterwards
};

struct fluence_run {
    const char* name;
    std::vector<fluence_step> steps;  // the first always opens the window (count 0)
    report_list reports;              // tick = index of the step that sent it
};

// Each run starts from a closed window, as the detector calls the machine.
TEST_F(LoadFluence, WindowCountSequences) {
    // The opening call sets state 1. The next count is taken as it is and needs 10; from then on
    // the accumulator is halved, the count added, and 25 is needed. So 30 then 10 gives 15 + 10 =
    // 25, which holds, and another 10 gives 12 + 10 = 22, which ends. Ending puts state and
    // accumulator back to 0.
    const fluence_run runs[] = {
        {"first count 10 holds",
         {{0, 1, 0, 1}, {10, 1, 10, 2}},
         {{LOAD_HEAVY, 0}}},
        {"first count 9 ends",
         {{0, 1, 0, 1}, {9, 0, 0, 0}},
         {{LOAD_HEAVY, 0}, {LOAD_NORMAL, 1}}},
        {"30 then 10 holds at 25, next 10 ends at 22",
         {{0, 1, 0, 1}, {30, 1, 30, 2}, {10, 1, 25, 3}, {10, 0, 0, 0}},
         {{LOAD_HEAVY, 0}, {LOAD_NORMAL, 3}}},
        {"12 then 19 holds at 25",
         {{0, 1, 0, 1}, {12, 1, 12, 2}, {19, 1, 25, 3}},
         {{LOAD_HEAVY, 0}}},
        {"12 then 18 ends at 24",
         {{0, 1, 0, 1}, {12, 1, 12, 2}, {18, 0, 0, 0}},
         {{LOAD_HEAVY, 0}, {LOAD_NORMAL, 2}}},
        {"full windows then idle ones decay to the end",
         {{0, 1, 0, 1}, {50, 1, 50, 2}, {50, 1, 75, 3}, {50, 1, 87, 3},
          {0, 1, 43, 3}, {0, 0, 0, 0}},
         {{LOAD_HEAVY, 0}, {LOAD_NORMAL, 5}}},
        {"a negative count is a huge unsigned one",
         {{0, 1, 0, 1}, {-1, 1, 0xFFFFFFFFu, 2}},
         {{LOAD_HEAVY, 0}}},
        {"the accumulator wraps modulo 2^32",
         {{0, 1, 0, 1}, {10, 1, 10, 2}, {-1, 0, 0, 0}},  // 5 + 0xFFFFFFFF = 4
         {{LOAD_HEAVY, 0}, {LOAD_NORMAL, 2}}},
    };
    for (const fluence_run& run : runs) {
        SCOPED_TRACE(run.name);
        // The fixture resets only once per test, so each run has to close the window left open by
        // the one before.
        testing::reset_library_state();
        for (size_t i = 0; i < run.steps.size(); ++i) {
            const fluence_step& step = run.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // Reports are stamped with this tick, which makes the second number of each expected
            // report the index of the step that sent it.
            testing::g_current_tick = static_cast<long>(i);
            EXPECT_EQ(calculate_load_fluence(step.count), step.result);
            EXPECT_EQ(g_detector.fluence_acc, step.acc);
            EXPECT_EQ(g_detector.fluence_state, step.state);
            EXPECT_EQ(g_detector.reported_state, step.result);
        }
        EXPECT_EQ(reports(), run.reports);
    }
}

// Reports go out on a change only. Opening the window still moves to state 1 and discards the 40
// left in the accumulator.
TEST_F(LoadFluence, OpeningWhileAlreadyHeavySendsNothing) {
    g_detector.reported_state = 1;
    g_detector.fluence_acc = 40;
    EXPECT_EQ(calculate_load_fluence(0), 1);
    EXPECT_EQ(g_detector.fluence_state, 1);
    EXPECT_EQ(g_detector.fluence_acc, 0u);
    EXPECT_TRUE(testing::g_reports.empty());
}

// The receiver of a report may reset the detector from inside the call. The result and the state
// must then reflect the reset, so nothing computed before the report may be written or returned
// after it.
TEST_F(LoadFluence, ResetInsideTheHeavyReportIsNoticed) {
    testing::g_report_hook = [](report_stat) { reset_load_detect(); };
    EXPECT_EQ(calculate_load_fluence(0), 0);
    EXPECT_EQ(g_detector.fluence_state, 0);
    EXPECT_EQ(g_detector.fluence_acc, 0u);
    EXPECT_EQ(g_detector.reported_state, 0);
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 0}}));
}

// The result is 0 although reported_state stays 1: outside states 0 to 3 the machine neither
// accumulates nor reports.
TEST_F(LoadFluence, UnknownStatesChangeNothing) {
    for (int32_t state : {4, -1, INT32_MAX}) {
        SCOPED_TRACE(state);
        g_detector.fluence_state = state;
        g_detector.fluence_acc = 31;
        g_detector.reported_state = 1;
        EXPECT_EQ(calculate_load_fluence(50), 0);
        EXPECT_EQ(g_detector.fluence_state, state);
        EXPECT_EQ(g_detector.fluence_acc, 31u);
        EXPECT_EQ(g_detector.reported_state, 1);
    }
    EXPECT_TRUE(testing::g_reports.empty());
}

// One direct call of the level step, with the accumulator and the reported state it finds and
// those it must leave.
struct level_case {
    const char* name;
    identify_level level;
    uint32_t acc_before;
    int32_t reported_before;
    int count;
    uint32_t acc_after;
    int result;
    report_list reports;
};

TEST_F(LoadFluence, AccumulateAndCompareByLevel) {
    // Each level treats the old accumulator differently: 0 and 1 clear it, 2 replaces it with the
    // count, 3 halves it and adds the count. In the wrapping case 0xFFFFFFFF halves to 0x7FFFFFFF,
    // the count converts to 0x80000001, and their sum is 2^32, stored as 0.
    const level_case cases[] = {
        {"level 0 clears and never reaches 65535", IDENTIFY_LEVEL_0, 40, 1, 70000, 0, 0,
         {{LOAD_NORMAL, 0}}},
        {"level 0 from normal stays silent", IDENTIFY_LEVEL_0, 0, 0, 65535, 0, 0, {}},
        {"level 1 clears and always reaches 0", IDENTIFY_LEVEL_1, 40, 0, 0, 0, 1,
         {{LOAD_HEAVY, 0}}},
        {"level 1 while heavy stays silent", IDENTIFY_LEVEL_1, 40, 1, 0, 0, 1, {}},
        {"level 2 takes the count: 10 holds", IDENTIFY_LEVEL_2, 99, 1, 10, 10, 1, {}},
        {"level 2 takes the count: 9 ends", IDENTIFY_LEVEL_2, 99, 1, 9, 9, 0,
         {{LOAD_NORMAL, 0}}},
        {"level 3 halves and adds: 15 + 10 holds", IDENTIFY_LEVEL_3, 31, 1, 10, 25, 1, {}},
        {"level 3 halves and adds: 15 + 9 ends", IDENTIFY_LEVEL_3, 30, 1, 9, 24, 0,
         {{LOAD_NORMAL, 0}}},
        {"level 3 from normal reports heavy", IDENTIFY_LEVEL_3, 0, 0, 25, 25, 1,
         {{LOAD_HEAVY, 0}}},
        {"level 3 wraps to 0", IDENTIFY_LEVEL_3, 0xFFFFFFFFu, 1, INT32_MIN + 1, 0, 0,
         {{LOAD_NORMAL, 0}}},
        {"not a level", static_cast<identify_level>(4), 31, 1, 10, 31, 0, {}},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_library_state();
        // Set to 3 for every level, so that the check below shows the level comes from the
        // argument and that the state is left to the caller.
        g_detector.fluence_state = 3;
        g_detector.fluence_acc = c.acc_before;
        g_detector.reported_state = c.reported_before;
        EXPECT_EQ(__calculate_load_fluence(c.level, c.count), c.result);
        EXPECT_EQ(g_detector.fluence_acc, c.acc_after);
        EXPECT_EQ(g_detector.fluence_state, 3) << "the level step leaves the machine's state";
        EXPECT_EQ(reports(), c.reports);
    }
}

// Level 1 always reports heavy from normal; the hook resets during that report, and the step must
// return the 0 it finds afterwards instead of the 1 it sent.
TEST_F(LoadFluence, LevelStepReadsTheStateBackAfterItsReport) {
    testing::g_report_hook = [](report_stat) { reset_load_detect(); };
    g_detector.fluence_acc = 40;
    EXPECT_EQ(__calculate_load_fluence(IDENTIFY_LEVEL_1, 0), 0);
    EXPECT_EQ(g_detector.reported_state, 0);
    EXPECT_EQ(reports(), (report_list{{LOAD_HEAVY, 0}}));
}

}  // namespace
}  // namespace android
