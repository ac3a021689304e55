// The reporting channel's stand-in for the benchmarks: a report costs nothing
// and is only counted, so a run can tell that no timed tick reported.
#include "bench/bench_devices.h"
#include "detect/report_port.h"

namespace android {

namespace {
long g_reports_sent = 0;
}  // namespace

void load_detect_sendmsg(report_stat) { ++g_reports_sent; }

void reset_report_channel() { g_reports_sent = 0; }

namespace bench {
long reports_sent() { return g_reports_sent; }
}  // namespace bench

}  // namespace android
