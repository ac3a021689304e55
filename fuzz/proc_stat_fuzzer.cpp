// /proc/stat: any contents store counters only in the four slots (and, off
// the kinds that read per-core counters, in none), the same counters on the
// common path as in the exact piece form and whether the bytes come from
// memory or from a node read in chunks, and give per-core loads from 0 to 100
// whose sum is at most 400.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "detect/tick_sample.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace {

using namespace android;

constexpr char kNode[] = "/proc/stat";
const char* const kBoardOfKind[] = {"unknown", "msm8974", "sdm845", "zorvex"};

bool same_samples(const core_sample* a, const core_sample* b) {
    for (int i = 0; i < 4; ++i) {
        if (a[i].idle != b[i].idle || a[i].total != b[i].total) return false;
    }
    return true;
}

// Fills `slots` with a pattern no parse would store, so untouched slots show.
void poison(core_sample* slots) {
    for (int i = 0; i < 4; ++i) slots[i] = core_sample{0xdead0000u + i, 0xbeef0000u + i};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    // Exactly four slots on the heap: a fifth write is an overflow ASan reports.
    std::unique_ptr<core_sample[]> slots(new core_sample[4]);
    std::unique_ptr<core_sample[]> untouched(new core_sample[4]);
    for (platform_kind kind : fuzz::kAllKinds) {
        poison(slots.get());
        poison(untouched.get());
        const int stored = parse_proc_stat(data, size, kind, slots.get());
        FUZZ_CHECK(stored >= 0, "kind %d: %d lines stored", kind, stored);
        if (kind == PLATFORM_OTHER) {
            FUZZ_CHECK(stored == 0 && same_samples(slots.get(), untouched.get()),
                       "a kind without per-core counters stored %d lines", stored);
        }
        if (stored == 0) {
            FUZZ_CHECK(same_samples(slots.get(), untouched.get()), "kind %d: slots written", kind);
        }
        // The common path gives what the exact piece form gives, slot for slot.
        poison(untouched.get());
        const int exact = parse_proc_stat_exact(data, size, kind, untouched.get());
        FUZZ_CHECK(stored == exact && same_samples(slots.get(), untouched.get()),
                   "kind %d: the common path and the exact form differ (%d and %d lines stored)",
                   kind, stored, exact);
    }

    // The node read in chunks agrees with the bytes in memory; then the loads
    // of the first half of the input against the whole input, and of the
    // input against itself (no time passed: every load 0).
    fuzz::put_node(kNode, data, size);
    for (int k = 0; k < 4; ++k) {
        fuzz::reset_library_state();
        fuzz::select_platform(kBoardOfKind[k], "");
        const platform_kind kind = g_profile.kind;
        read_proc_stat();
        core_sample parsed[4] = {};
        parse_proc_stat(data, size, kind, parsed);
        FUZZ_CHECK(same_samples(g_cur_samples, parsed), "kind %d: node read and parser differ", kind);

        core_sample first_half[4] = {};
        parse_proc_stat(data, size / 2, kind, first_half);
        for (int i = 0; i < 4; ++i) {
            const uint32_t load = slot_load(first_half[i], parsed[i]);
            FUZZ_CHECK(load <= 100, "kind %d slot %d: load %u", kind, i, load);
            FUZZ_CHECK(slot_load(parsed[i], parsed[i]) == 0, "kind %d slot %d: load over no time",
                       kind, i);
        }

        memcpy(g_prev_samples, first_half, sizeof(first_half));
        memcpy(g_cur_samples, parsed, sizeof(parsed));
        tick_sample sample;
        compute_core_loads(&sample);
        uint32_t max = 0;
        uint32_t sum = 0;
        int32_t loaded = 0;
        for (uint32_t load : sample.core_load) {
            FUZZ_CHECK(load <= 100, "kind %d: core load %u", kind, load);
            max = load > max ? load : max;
            sum += load;
            loaded += load >= 1 ? 1 : 0;
        }
        FUZZ_CHECK(sample.max_load == max && sample.sum_load == sum && sum <= 400,
                   "kind %d: max %u (of %u), sum %u (of %u)", kind, sample.max_load, max,
                   sample.sum_load, sum);
        FUZZ_CHECK(sample.active_cores == (kind == PLATFORM_CHIP_FAMILY ? loaded : 0),
                   "kind %d: active_cores %d with %d loaded slots", kind, sample.active_cores,
                   loaded);
        // The samples roll: this tick's become the previous ones, the current start at zero.
        const core_sample zero[4] = {};
        FUZZ_CHECK(same_samples(g_prev_samples, parsed) && same_samples(g_cur_samples, zero),
                   "kind %d: the samples did not roll", kind);
    }
    return 0;
}
