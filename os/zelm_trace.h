// Trace counters, the other half of the OS seam.
//
// On a device the counters go to the platform's own tracing (atrace, with the
// power tag), where systrace and Perfetto show them as counter tracks. On a
// host they go, in the same "C|pid|name|value" form, to the trace marker of
// the fixture root, when it has one; otherwise tracing is off.
#pragma once

#include <cstdint>

namespace android {

// True when counters are wanted now: one test, cheap enough for every tick.
// The first call does the one-time set-up (atrace's own on a device; on a
// host it looks for the fixture root's trace marker).
bool trace_counters_enabled();

// Publishes one counter event. Call it only after trace_counters_enabled()
// said true; `name` is a short printable name without '|'.
void trace_counter(const char* name, int64_t value);

#ifndef ZELM_DEVICE
// Forgets the marker found (or not found) so far: the next check looks for it
// again. Lets a test lay a marker in, or take it away, within one process.
void host_trace_forget();
#endif

}  // namespace android
