// The library's one reset: every piece of module-wide state as a fresh
// process has it, whatever ran before.
#include <cstring>

#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "detect/trace_counters.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/sampling.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

// Dirties state by hand, resets once, then compares the globals with default-constructed objects
// and with literal values. The dirty values have to differ from the fresh ones, or a field the
// reset skips would still pass.
TEST(LibraryState, ResetReturnsEveryPieceToAFreshProcess) {
    // Dirty every piece: the detector mid-window, a profile left by two
    // initialisations, samples, and the test channel's records and hook.
    change_load_detect_parameter(-1, 0);
    g_detector.detecting = true;
    g_detector.eval_counter = 12;
    g_detector.history_pos = 599;
    // This entry sits at the index history_pos names, far from the start, so a reset that cleared
    // just the first entries fails the loop over load_history below.
    g_detector.load_history[599] = 100;
    g_detector.load_window[4] = 400;
    g_detector.load_window_pos = 5;
    g_detector.fluence_state = 3;
    g_detector.fluence_acc = 77;
    testing::set_platform("msm8998", "zorvex3100");
    strcpy(g_profile.gpu_clock_path, "/sys/class/kgsl/kgsl-3d0/gpuclk");
    strcpy(g_profile.cpufreq_path, cpufreq_node_table[7]);
    g_profile.kernel_max = 7;
    // 414 differs from the 600 expected after the reset.
    g_profile.gpu_clock_floor = 414;
    g_trace.evaluated = true;
    g_trace.gpu_heavy = true;
    g_trace.eval_count = 49;
    g_trace.fluence_acc = 73;
    // Here false is the dirty value, since a fresh process starts with true.
    g_trace.constants_pending = false;
    g_cur_samples[3] = {1, 2};
    g_prev_samples[0] = {3, 4};
    int hook_calls = 0;
    // The hook holds a reference to a local, so it must be gone before this test returns. The
    // count of 1 below proves it was installed, which gives the check after the reset its meaning.
    testing::g_report_hook = [&hook_calls](report_stat) { ++hook_calls; };
    testing::g_current_tick = 9;
    load_detect_sendmsg(LOAD_HEAVY);
    ASSERT_EQ(hook_calls, 1);

    reset_library_state();

    const detector_state fresh;
    const detector_state& d = g_detector;
    EXPECT_EQ(d.trigger_limit, fresh.trigger_limit);
    EXPECT_EQ(d.gpu_heavy_limit, fresh.gpu_heavy_limit);
    EXPECT_EQ(d.eval_counter, fresh.eval_counter);
    EXPECT_EQ(d.history_pos, 0);
    EXPECT_EQ(d.load_window_pos, 0);
    EXPECT_FALSE(d.detecting);
    EXPECT_EQ(d.fluence_state, 0);
    EXPECT_EQ(d.fluence_acc, 0u);
    for (int32_t v : d.load_history) EXPECT_EQ(v, 0);
    for (int32_t v : d.load_window) EXPECT_EQ(v, 0);

    const platform_profile fresh_profile;
    // Whole buffers are compared, not strings: if just the first byte of "msm8998" were cleared,
    // it would read as empty while "sm8998" stayed behind it.
    EXPECT_EQ(0, memcmp(g_profile.board_platform, fresh_profile.board_platform,
                        sizeof(fresh_profile.board_platform)));
    EXPECT_EQ(0, memcmp(g_profile.chip_name, fresh_profile.chip_name,
                        sizeof(fresh_profile.chip_name)));
    EXPECT_EQ(0, memcmp(g_profile.cpufreq_path, fresh_profile.cpufreq_path, kPathBufferSize));
    EXPECT_EQ(0, memcmp(g_profile.gpu_clock_path, fresh_profile.gpu_clock_path, kPathBufferSize));
    // Literals pin the defaults themselves; a comparison with fresh_profile would follow a changed
    // initialiser unnoticed.
    EXPECT_EQ(g_profile.kernel_max, 3);
    EXPECT_EQ(g_profile.gpu_clock_floor, 600u);
    EXPECT_EQ(g_profile.board, BOARD_OTHER);
    EXPECT_EQ(g_profile.chip, CHIP_OTHER);
    EXPECT_EQ(g_profile.kind, PLATFORM_OTHER);
    EXPECT_TRUE(g_profile.rules == fresh_profile.rules);
    // The rules of a fresh profile are those its empty strings resolve to.
    platform_profile classified = fresh_profile;
    platform_classify(&classified);
    EXPECT_TRUE(classified.rules == fresh_profile.rules);

    EXPECT_FALSE(g_trace.evaluated);
    EXPECT_FALSE(g_trace.gpu_heavy);
    EXPECT_EQ(g_trace.eval_count, 0u);
    EXPECT_EQ(g_trace.fluence_acc, 0u);
    EXPECT_TRUE(g_trace.constants_pending) << "a fresh process owes the constants to its first tick";

    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_cur_samples[i].idle, 0u);
        EXPECT_EQ(g_cur_samples[i].total, 0u);
        EXPECT_EQ(g_prev_samples[i].idle, 0u);
        EXPECT_EQ(g_prev_samples[i].total, 0u);
    }

    EXPECT_TRUE(testing::g_reports.empty());
    EXPECT_EQ(testing::g_current_tick, 0);
    // A surviving hook would raise the count to 2.
    load_detect_sendmsg(LOAD_NORMAL);
    EXPECT_EQ(hook_calls, 1) << "the hook outlived the reset";
    // The send above used the test channel again, so later tests get another reset.
    reset_library_state();
}

}  // namespace
}  // namespace android
