// The host seam reads ZELM_ROOT once, at the first node it opens: point it at
// the shared fixture root before any test runs.
#include <cstdlib>

#include <gtest/gtest.h>

#include "os/zelm_trace.h"

#include "tests/support/fixture_root.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    android::testing::shared_root();
    // With ZELM_TEST_TRACE_MARKER set every test runs with tracing on: a
    // marker laid in the root and opened before the first test (tests that
    // clear the root unlink it, and the library goes on writing to it).
    if (getenv("ZELM_TEST_TRACE_MARKER") != nullptr) {
        android::testing::shared_root().write("/sys/kernel/tracing/trace_marker", "");
        if (!android::trace_counters_enabled()) return 1;
    }
    return RUN_ALL_TESTS();
}
