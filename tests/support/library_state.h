// Puts every piece of the library's module-wide state back to its initial value.
#pragma once

#include <cstring>

#include "detect/detector_state.h"
#include "detect/trace_counters.h"
#include "platform/platform_profile.h"
#include "sampling/sampling.h"
#include "tests/support/recording_report_sink.h"

namespace android::testing {

inline void reset_library_state() {
    g_detector = detector_state{};
    g_trace = trace_record{};
    g_profile = platform_profile{};
    for (int i = 0; i < 4; ++i) {
        g_cur_samples[i] = core_sample{};
        g_prev_samples[i] = core_sample{};
    }
    clear_reports();
}

// Sets the platform strings as initialisation would, with the ids derived from them.
inline void set_platform(const char* board, const char* chip = "") {
    strncpy(g_profile.board_platform, board, sizeof(g_profile.board_platform) - 1);
    strncpy(g_profile.chip_name, chip, sizeof(g_profile.chip_name) - 1);
    platform_classify(&g_profile);
}

}  // namespace android::testing
