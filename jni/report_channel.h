// The channel back to the managed monitor: reportLoadState(int).
#pragma once

#include <cstdint>

namespace android {

enum report_stat : int32_t {
    LOAD_NORMAL = 0,
    LOAD_HEAVY = 1,
    GPU_HEAVY = 3,
};

// Sends one report synchronously on the calling (managed) thread. A report
// that cannot be delivered is logged and dropped.
void load_detect_sendmsg(report_stat state);

}  // namespace android
