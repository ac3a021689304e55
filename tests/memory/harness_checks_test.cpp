// The tick harnesses' state checks (fuzz::check_library_state) catch what
// they are there for: a fuzz run is only as good as the invariants that can
// fail. Each case breaks one piece of the state after a consistent one was
// seen, so a check that stopped looking, or looked only once, fails here.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"

namespace android {
namespace {

void consistent_state() {
    fuzz::reset_library_state();
    strcpy(g_profile.board_platform, "msm8998");
    platform_classify(&g_profile);
    fuzz::check_library_state("setup");
}

struct broken_case {
    const char* name;
    std::function<void()> mutate;
    const char* message;
};

TEST(HarnessChecks, ConsistentStatePasses) {
    consistent_state();
    // Every history slot at its bounds is in range.
    g_detector.load_history[0] = 0;
    g_detector.load_history[kHistorySize - 1] = 100;
    fuzz::check_library_state("bounds");
    // The same profile again, and a changed but consistent one.
    fuzz::check_library_state("again");
    strcpy(g_profile.board_platform, "msm8976");
    platform_classify(&g_profile);
    fuzz::check_library_state("other board");
}

TEST(HarnessChecksDeathTest, BrokenStateAborts) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const broken_case cases[] = {
        {"history above 100 in the last slot",
         [] { g_detector.load_history[kHistorySize - 1] = 101; }, "load history holds 101"},
        {"history below 0 in the first slot", [] { g_detector.load_history[0] = -1; },
         "load history holds -1"},
        {"history at INT32_MIN", [] { g_detector.load_history[300] = INT32_MIN; },
         "load history holds -2147483648"},
        {"load window value", [] { g_detector.load_window[4] = 401; }, "load window holds 401"},
        {"window hits not matching", [] { g_detector.load_window_hits = 1; },
         "load_window_hits 1, window has 0"},
        {"history cursor", [] { g_detector.history_pos = kHistorySize; }, "history_pos 600"},
        {"reported without a window",
         [] {
             g_detector.reported_state = 1;
             g_detector.fluence_state = 2;
         },
         "no window open, yet reported 1 in fluence state 2"},
        // The profile is checked again whenever it changed since it was last
        // found consistent.
        {"board string unterminated",
         [] { memset(g_profile.board_platform, 'a', sizeof(g_profile.board_platform)); },
         "a profile string is not terminated"},
        {"clock path unterminated",
         [] { memset(g_profile.gpu_clock_path, 'a', sizeof(g_profile.gpu_clock_path)); },
         "a profile string is not terminated"},
        {"board not matching its string", [] { g_profile.board = BOARD_OTHER; },
         "board/chip/kind/rules do not describe \"msm8998\""},
        {"rules not matching", [] { g_profile.rules.heavy_task_floor += 1; },
         "board/chip/kind/rules do not describe"},
        {"kernel_max out of range", [] { g_profile.kernel_max = 100; }, "kernel_max 100"},
    };
    for (const broken_case& c : cases) {
        SCOPED_TRACE(c.name);
        consistent_state();
        c.mutate();
        EXPECT_DEATH(fuzz::check_library_state("case"), c.message);
    }
}

}  // namespace
}  // namespace android
