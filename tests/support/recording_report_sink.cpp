/*
 * Records each report with the tick the test has set, then runs the test's hook if there is one; a
 * reset empties the records, zeroes the tick and drops the hook.
 */
#include "tests/support/recording_report_sink.h"

namespace android {

namespace testing {
std::vector<recorded_report> g_reports;
long g_current_tick = 0;
std::function<void(report_stat)> g_report_hook;

void clear_reports() {
    g_reports.clear();
    g_current_tick = 0;
    g_report_hook = nullptr;
}
}  // namespace testing

void reset_report_channel() { testing::clear_reports(); }

void load_detect_sendmsg(report_stat state) {
    testing::g_reports.push_back({state, testing::g_current_tick});
    if (testing::g_report_hook) testing::g_report_hook(state);
}

}  // namespace android
