// GPU load node: kgsl's "busy total" and the Mali utilization. Any contents
// give the load fscanf over the node gives: a percentage from 0 to 100 on
// kgsl, the value as scanned on the chip family, the no-reading marker when
// nothing is there to scan.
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

constexpr char kKgslNode[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";

uint64_t reference_load(const char* data, size_t size, platform_kind kind) {
    if (kind != PLATFORM_FOUR_CPU && kind != PLATFORM_EIGHT_CPU && kind != PLATFORM_CHIP_FAMILY) {
        return gpu_load_marker;
    }
    FILE* f = fuzz::open_bytes(data, size);
    unsigned long long busy = 0;
    unsigned long long total = 0;
    const int converted = kind == PLATFORM_CHIP_FAMILY ? fscanf(f, "%10llu", &busy)
                                                       : fscanf(f, "%10llu %10llu", &busy, &total);
    fclose(f);
    if (converted == EOF) return gpu_load_marker;
    if (kind == PLATFORM_CHIP_FAMILY) return busy;
    if (total == 0) return 0;
    if (busy >= total) return 100;
    return busy * 100 / total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    for (platform_kind kind : fuzz::kAllKinds) {
        const uint64_t load = parse_gpu_load(data, size, kind);
        const uint64_t want = reference_load(data, size, kind);
        FUZZ_CHECK(load == want, "kind %d: load %llu, fscanf %llu", kind,
                   static_cast<unsigned long long>(load), static_cast<unsigned long long>(want));
        if (kind == PLATFORM_FOUR_CPU || kind == PLATFORM_EIGHT_CPU) {
            FUZZ_CHECK(load <= 100 || load == gpu_load_marker, "kgsl load %llu",
                       static_cast<unsigned long long>(load));
        } else if (kind == PLATFORM_CHIP_FAMILY) {
            // Ten digits at most, or a negative number wrapped as strtoull wraps it.
            FUZZ_CHECK(load <= 9999999999ULL || load >= ~0ULL - 999999999ULL, "Mali load %llu",
                       static_cast<unsigned long long>(load));
        } else {
            FUZZ_CHECK(load == gpu_load_marker, "load %llu on a kind with no load node",
                       static_cast<unsigned long long>(load));
        }
    }

    // The tick's reading of the same bytes as the kgsl node and as a Mali node.
    for (int chip_family = 0; chip_family < 2; ++chip_family) {
        if (chip_family) {
            fuzz::lay_whole_value_node("zorvex", "zorvex3200",
                                       find_chip_row("zorvex3200")->gpu_load_path, data, size,
                                       g_profile.gpu_load_path);
        } else {
            fuzz::lay_whole_value_node("msm8996", "", kKgslNode, data, size,
                                       g_profile.gpu_load_path);
        }
        uint64_t read = 12345;
        const bool ok = read_gpu_load(&read);
        const uint64_t parsed = parse_gpu_load(data, size, g_profile.kind);
        if (parsed == gpu_load_marker) {
            FUZZ_CHECK(!ok && read == 12345, "the marker must end the tick");
        } else {
            FUZZ_CHECK(ok && read == parsed, "node read %d/%llu, parser %llu", ok,
                       static_cast<unsigned long long>(read),
                       static_cast<unsigned long long>(parsed));
        }
    }
    return 0;
}
