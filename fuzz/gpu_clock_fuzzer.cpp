// GPU clock node: any contents give the clock that fscanf("%10lld") over the
// node gives (kgsl's Hz scaled to MHz), through the pure parser and through
// the tick's reading of a real file alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace {

using namespace android;

constexpr char kNode[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";

bool reference_clock(const char* data, size_t size, platform_kind kind, int64_t* clock) {
    FILE* f = fuzz::open_bytes(data, size);
    long long value = 0;
    const int converted = fscanf(f, "%10lld", &value);
    fclose(f);
    if (converted == EOF) return false;
    const int64_t mhz = kind == PLATFORM_CHIP_FAMILY ? value : value / 1000000;
    if (mhz == -1) return false;
    *clock = mhz;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    for (platform_kind kind : fuzz::kAllKinds) {
        int64_t clock = INT64_MIN;
        const bool ok = parse_gpu_clock(data, size, kind, &clock);
        int64_t want = INT64_MIN;
        const bool want_ok = reference_clock(data, size, kind, &want);
        FUZZ_CHECK(ok == want_ok, "kind %d: parsed %d, fscanf %d", kind, ok, want_ok);
        if (!ok) {
            FUZZ_CHECK(clock == INT64_MIN, "kind %d: clock written on failure", kind);
            continue;
        }
        FUZZ_CHECK(clock == want, "kind %d: clock %lld, fscanf %lld", kind,
                   static_cast<long long>(clock), static_cast<long long>(want));
        // Ten characters at most: a sign and nine digits, or ten digits.
        const int64_t bound = kind == PLATFORM_CHIP_FAMILY ? 9999999999 : 9999;
        FUZZ_CHECK(clock >= -bound && clock <= bound && clock != -1, "kind %d: clock %lld", kind,
                   static_cast<long long>(clock));
    }

    // The tick's reading of the same bytes as a node.
    fuzz::lay_whole_value_node("sdm845", "", kNode, data, size, g_profile.gpu_clock_path);
    int64_t read = INT64_MIN;
    int64_t parsed = INT64_MIN;
    const bool read_ok = read_gpu_clock(&read);
    const bool parsed_ok = parse_gpu_clock(data, size, g_profile.kind, &parsed);
    FUZZ_CHECK(read_ok == parsed_ok && read == parsed, "node read %d/%lld, parser %d/%lld", read_ok,
               static_cast<long long>(read), parsed_ok, static_cast<long long>(parsed));
    return 0;
}
