// All of the library's module-wide state, and the one way to return it to
// what a fresh process has.
#pragma once

namespace android {

// Puts back, as a fresh process has them:
// - g_detector, the detector's record (detect/detector_state.h);
// - g_trace, the trace counters' per-tick record and whether the constants
//   are due (detect/trace_counters.h);
// - g_profile, the platform profile with its resolved rules
//   (platform/platform_profile.h);
// - g_cur_samples and g_prev_samples, the core samples (sampling/sampling.h);
// - the sender's own state behind the report port (reset_report_channel):
//   the JNI channel's cached callback binding, or a test build's recorded
//   reports, count and hook.
// A global added to the library belongs in this list.
//
// Outside the reset: the host's fixture root, which the OS seam reads from
// ZELM_ROOT once per process by contract (os/zelm_os.h); a reset neither
// reads it again nor forgets it. Likewise the host's trace marker, looked for
// once per process, and its line buffer, empty between calls
// (os/zelm_trace.h; host_trace_forget for tests).
//
// For tests, fuzzers and benchmarks, which run many devices in one process;
// the library itself never resets (nativeResetLoadDetect is reset_load_detect).
void reset_library_state();

}  // namespace android
