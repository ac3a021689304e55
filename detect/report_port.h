// The detector's outgoing port: the states it reports and the sender it
// reports them through. The library's sender is the JNI reporting channel
// (jni/report_channel.cpp); tests, fuzzers and benchmarks link stand-ins.
#pragma once

#include <cstdint>

namespace android {

enum report_stat : int32_t {
    LOAD_NORMAL = 0,
    LOAD_HEAVY = 1,
    GPU_HEAVY = 3,
};

// Sends one report synchronously on the calling (managed) thread. A report
// that cannot be delivered is logged and dropped. The receiver may call back
// into the library before this returns (a reset, a parameter change).
void load_detect_sendmsg(report_stat state);

// Returns the sender's own state to what a fresh process has: the JNI
// channel forgets its callback binding; a stand-in clears what it recorded.
// Part of reset_library_state (sampling/library_state.h).
void reset_report_channel();

}  // namespace android
