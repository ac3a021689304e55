// The library's reset, and the platform as a test sets it.
#pragma once

#include <cstring>

#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/sampling.h"
#include "tests/support/recording_report_sink.h"

namespace android::testing {

// Every piece of the library's module-wide state back to its initial value,
// the recorded reports and the report hook included.
using android::reset_library_state;

// Sets the platform strings as initialisation would, with the ids derived from them.
inline void set_platform(const char* board, const char* chip = "") {
    strncpy(g_profile.board_platform, board, sizeof(g_profile.board_platform) - 1);
    strncpy(g_profile.chip_name, chip, sizeof(g_profile.chip_name) - 1);
    platform_classify(&g_profile);
}

}  // namespace android::testing
