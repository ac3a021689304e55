// Test stand-in for the reporting channel: records every report and can run
// a hook from inside it, as a managed callback would.
#pragma once

#include <functional>
#include <vector>

#include "detect/report_port.h"

namespace android::testing {

struct recorded_report {
    report_stat state;
    long tick;  // value of current_tick when the report was sent
};

extern std::vector<recorded_report> g_reports;
extern long g_current_tick;
// Runs inside load_detect_sendmsg after the report was recorded.
extern std::function<void(report_stat)> g_report_hook;

void clear_reports();

}  // namespace android::testing
