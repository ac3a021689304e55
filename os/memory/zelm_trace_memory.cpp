// In-memory side of the trace counters: no marker, so tracing is off, as on a
// host whose fixture root has none. The readers and the decision run exactly
// as they do untraced.
#include "os/zelm_trace.h"

namespace android {

bool trace_counters_enabled() { return false; }

void trace_counter(const char* /*name*/, int64_t /*value*/) {}

void trace_flush() {}

void host_trace_forget() {}

}  // namespace android
