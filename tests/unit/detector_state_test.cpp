// The detector's record: initial values, parameters and reset.
#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

// g_detector is global, so each test starts from a reset state rather than from what the test
// before it left.
class DetectorState : public ::testing::Test {
  protected:
    void SetUp() override { testing::reset_library_state(); }
};

TEST_F(DetectorState, InitialValues) {
    const detector_state& d = g_detector;
    EXPECT_EQ(d.trigger_limit, 3);
    EXPECT_EQ(d.gpu_heavy_limit, 5);
    // Starts beyond the 50 ticks an evaluation waits for after a window closes, so quiet
    // evaluations run from the first tick.
    EXPECT_EQ(d.eval_counter, 60);
    EXPECT_EQ(d.gpu_heavy_streak, 0);
    EXPECT_EQ(d.cpu_heavy_streak, 0);
    EXPECT_EQ(d.history_pos, 0);
    EXPECT_EQ(d.load_window_pos, 0);
    EXPECT_EQ(d.load_window_hits, 0);
    EXPECT_EQ(d.reported_state, 0);
    EXPECT_FALSE(d.detecting);
    EXPECT_EQ(d.window_start, 0);
    EXPECT_EQ(d.fluence_state, 0);
    EXPECT_EQ(d.fluence_acc, 0u);
    for (int32_t v : d.load_history) EXPECT_EQ(v, 0);
    for (int32_t v : d.load_window) EXPECT_EQ(v, 0);
}

TEST_F(DetectorState, ParametersAreTakenAsGiven) {
    // Zero, negative and extreme limits must be stored without clamping; the tick tests rely on a
    // trigger limit of -1 to let any tick open a window.
    const int32_t cases[][2] = {{7, 9}, {0, 0}, {-1, -5}, {INT32_MIN, INT32_MAX}};
    for (const auto& c : cases) {
        change_load_detect_parameter(c[0], c[1]);
        EXPECT_EQ(g_detector.trigger_limit, c[0]);
        EXPECT_EQ(g_detector.gpu_heavy_limit, c[1]);
    }
    EXPECT_TRUE(testing::g_reports.empty());
}

TEST_F(DetectorState, ResetClosesTheWindowAndKeepsTheRest) {
    detector_state& d = g_detector;
    // Each field gets a value other than its initial one, so a kept field, a cleared field and one
    // put back to its default can be told apart.
    d.trigger_limit = 8;
    d.gpu_heavy_limit = 2;
    d.eval_counter = 17;
    d.gpu_heavy_streak = 4;
    d.cpu_heavy_streak = 6;
    d.load_history[10] = 100;
    d.history_pos = 123;
    for (int32_t& v : d.load_window) v = 400;
    d.load_window_pos = 7;
    d.load_window_hits = 5;
    d.reported_state = 1;
    d.detecting = true;
    d.window_start = 40;
    d.fluence_state = 3;
    d.fluence_acc = 31;

    reset_load_detect();

    EXPECT_EQ(d.trigger_limit, 8);
    EXPECT_EQ(d.gpu_heavy_limit, 2);
    // Stays at 17 rather than going back to 60 or 0, so a reset does not shift when the next
    // evaluation falls due.
    EXPECT_EQ(d.eval_counter, 17);
    EXPECT_EQ(d.gpu_heavy_streak, 0);
    EXPECT_EQ(d.cpu_heavy_streak, 0);
    EXPECT_EQ(d.load_history[10], 100);
    EXPECT_EQ(d.history_pos, 123);
    // The slots are cleared along with the hit count, since a slot left at 400 would still count
    // as a hit.
    for (int32_t v : d.load_window) EXPECT_EQ(v, 0);
    EXPECT_EQ(d.load_window_pos, 7);
    EXPECT_EQ(d.load_window_hits, 0);
    EXPECT_EQ(d.reported_state, 0);
    EXPECT_FALSE(d.detecting);
    // Moves from 40 to history_pos, which the reset leaves at 123.
    EXPECT_EQ(d.window_start, 123);
    EXPECT_EQ(d.fluence_state, 0);
    EXPECT_EQ(d.fluence_acc, 0u);
    EXPECT_TRUE(testing::g_reports.empty()) << "a reset never reports";
}

}  // namespace
}  // namespace android
