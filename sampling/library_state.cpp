/*
 * Overwrites each global record with a value-initialized one, then has the report channel reset
 * itself.
 */
#include "sampling/library_state.h"

#include "detect/detector_state.h"
#include "detect/report_port.h"
#include "detect/trace_counters.h"
#include "platform/platform_profile.h"
#include "sampling/sampling.h"

namespace android {

void reset_library_state() {
    g_detector = detector_state{};
    g_trace = trace_record{};
    g_profile = platform_profile{};
    // The bound must cover both arrays, or later cores keep stale samples.
    for (int i = 0; i < 4; ++i) {
        g_cur_samples[i] = core_sample{};
        g_prev_samples[i] = core_sample{};
    }
    reset_report_channel();
}

}  // namespace android
