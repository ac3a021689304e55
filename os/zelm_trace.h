// Trace counters, the other half of the OS seam.
//
// On a device the counters go to the platform's own tracing (atrace, with the
// power tag), where systrace and Perfetto show them as counter tracks. On a
// host they go, in the same "C|pid|name|value" form, to the trace marker of
// the fixture root, when it has one; otherwise tracing is off.
//
// Each of the library's calls (an initialisation, a parameter change, a tick)
// ends with trace_flush: on a host the counters of a call are gathered and
// written out together then, so that a tick costs one write to the marker and
// not one per counter. On a device each counter is its own atrace event, as
// the platform's tracing expects, and the flush does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

// True when counters are wanted now: one test, cheap enough for every tick.
// The first call does the one-time set-up (atrace's own on a device; on a
// host it looks for the fixture root's trace marker).
bool trace_counters_enabled();

// Publishes one counter event. Call it only after trace_counters_enabled()
// said true; `name` is a short printable name without '|'.
void trace_counter(const char* name, int64_t value);

// Ends a call of the library: every counter published so far has reached the
// trace when it returns. A call made from inside another (a parameter change
// from inside a report) flushes the outer call's earlier counters with its
// own, in the order they were published. With tracing off it does nothing.
void trace_flush();

#ifndef ZELM_DEVICE
// The host gathers a call's lines in a buffer of this many bytes; one that
// would not fit writes out the lines before it first, so each write holds
// whole lines only.
constexpr size_t kHostTraceBufferSize = 4096;

// Writes out the lines still held and forgets the marker found (or not
// found) so far: the next check looks for it again. Lets a test lay a marker
// in, or take it away, within one process.
void host_trace_forget();
#endif

}  // namespace android
