// kernel_max node: any contents give the value fscanf("%02d") over the node
// gives, or leave the default when nothing converts; initialisation reads the
// node the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"

namespace {

using namespace android;

constexpr char kNode[] = "/sys/devices/system/cpu/kernel_max";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    int32_t value = -12345;
    const bool ok = scan_kernel_max(data, size, &value);
    // The reference reads the whole input: the scan never looks past the
    // white space and two bytes, wherever they are.
    FILE* f = size == 0 ? fopen("/dev/null", "r") : fmemopen(const_cast<char*>(data), size, "r");
    FUZZ_CHECK(f != nullptr, "no stream over the input");
    int v = 0;
    const bool want_ok = fscanf(f, "%02d", &v) == 1;
    fclose(f);
    FUZZ_CHECK(ok == want_ok, "parsed %d, fscanf %d", ok, want_ok);
    if (ok) {
        FUZZ_CHECK(value == v && value >= -9 && value <= 99, "kernel_max %d, fscanf %d", value, v);
    } else {
        FUZZ_CHECK(value == -12345, "kernel_max written (%d) when nothing converted", value);
    }

    // Initialisation reads the node and keeps the default 3 when nothing converts.
    fuzz::lay_whole_value_node("", "", kNode, data, size);
    platform_identify();
    const int32_t want = ok ? value : 3;
    FUZZ_CHECK(g_profile.kernel_max == want, "initialisation read %d, parser %d",
               g_profile.kernel_max, want);
    return 0;
}
