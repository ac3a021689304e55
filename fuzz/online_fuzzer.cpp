// /sys/devices/system/cpu/online and the probe of "msm8976" and "msm8952":
// any contents name a CPU from 0 to 9 (the reading maps 8 and 9 to CPU 0),
// reject only a second index outside the upper cluster, and the probe over the
// node agrees with the pure parser over the node's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace {

using namespace android;

constexpr char kNode[] = "/sys/devices/system/cpu/online";

int digit_or_zero(const char* data, size_t size, size_t pos) {
    return pos < size && data[pos] >= '0' && data[pos] <= '9' ? data[pos] - '0' : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const int first = digit_or_zero(data, size, 2);
    const int second = digit_or_zero(data, size, 4);
    for (const bool probing : {false, true}) {
        int out_of_range = -7;
        const int index = cpu_index_from_online(data, size, probing, &out_of_range);
        FUZZ_CHECK(index >= 0 && index <= 9, "probing %d: index %d", probing, index);
        if (probing && first == 3) {
            if (second >= 4 && second <= 7) {
                FUZZ_CHECK(index == second && out_of_range == -1, "probing %d: %d/%d for %d",
                           probing, index, out_of_range, second);
            } else {
                FUZZ_CHECK(index == 0 && out_of_range == second, "probing %d: %d/%d for %d",
                           probing, index, out_of_range, second);
            }
        } else {
            FUZZ_CHECK(index == first && out_of_range == -1, "probing %d: %d/%d for %d", probing,
                       index, out_of_range, first);
        }
    }

    // The probe over the node, and the frequency reading that asks it.
    fuzz::reset_library_state();
    fuzz::select_platform("msm8976", "");
    fuzz::put_node(kNode, data, size);
    int out_of_range = -1;
    const int want =
            cpu_index_from_online(data, size, g_profile.rules.probes_online, &out_of_range);
    const int got = get_cpufreq_path();
    FUZZ_CHECK(got == want, "probe %d, parser %d", got, want);
    for (int cpu = 0; cpu < 8; ++cpu) {
        const char digit = static_cast<char>('0' + cpu);
        fuzz::put_node(cpufreq_node_table[cpu], &digit, 1);
    }
    uint64_t freq = 99;
    FUZZ_CHECK(read_cpu_freq(&freq), "the frequency reading failed");
    const int row = want <= 7 ? want : 0;
    FUZZ_CHECK(freq == static_cast<uint64_t>(row), "read CPU %llu's frequency, probe said %d",
               static_cast<unsigned long long>(freq), want);
    FUZZ_CHECK(strcmp(g_profile.cpufreq_path, cpufreq_node_table[row]) == 0, "path %s for row %d",
               g_profile.cpufreq_path, row);
    return 0;
}
