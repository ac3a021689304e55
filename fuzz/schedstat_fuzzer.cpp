// /proc/schedstat: any contents count at most 4 (four_cpu_platforms) or 8
// (eight_cpu_platforms) online CPUs and none elsewhere, the same on the
// common path as in the exact piece form, and from memory as from the node
// read in chunks.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace {

using namespace android;

constexpr char kNode[] = "/proc/schedstat";
const char* const kBoardOfKind[] = {"unknown", "msm8996", "msm8998", "zorvex"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    fuzz::put_node(kNode, data, size);
    for (int k = 0; k < 4; ++k) {
        const platform_kind kind = fuzz::kAllKinds[k];
        const int32_t count = parse_schedstat(data, size, kind);
        const int32_t cap = kind == PLATFORM_FOUR_CPU ? 4 : kind == PLATFORM_EIGHT_CPU ? 8 : 0;
        FUZZ_CHECK(count >= 0 && count <= cap, "kind %d: %d online CPUs", kind, count);
        const int32_t exact = parse_schedstat_exact(data, size, kind);
        FUZZ_CHECK(count == exact, "kind %d: the common path counts %d, the exact form %d", kind,
                   count, exact);

        fuzz::reset_library_state();
        fuzz::select_platform(kBoardOfKind[k], "");
        FUZZ_CHECK(g_profile.kind == kind, "board %s is not kind %d", kBoardOfKind[k], kind);
        const int32_t read = count_online_cores();
        FUZZ_CHECK(read == count, "kind %d: node read %d, parser %d", kind, read, count);
    }
    return 0;
}
