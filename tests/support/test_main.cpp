// The host seam reads ZELM_ROOT once, at the first node it opens: point it at
// the shared fixture root before any test runs.
#include <gtest/gtest.h>

#include "tests/support/fixture_root.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    android::testing::shared_root();
    return RUN_ALL_TESTS();
}
