// Device side of the trace counters: atrace with the power tag. With tracing
// off, ATRACE_ENABLED() is a load and a mask after atrace's one-time set-up.
#define ATRACE_TAG ATRACE_TAG_POWER
#include <cutils/trace.h>

#include "os/zelm_trace.h"

namespace android {

bool trace_counters_enabled() { return ATRACE_ENABLED() != 0; }

void trace_counter(const char* name, int64_t value) { ATRACE_INT64(name, value); }

// Every counter was its own atrace event: nothing is held back.
void trace_flush() {}

}  // namespace android
