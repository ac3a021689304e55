// scaling_cur_freq node: any contents give the frequency fscanf("%10llu") over
// the node gives; "-1" (all bits set) and an input without a number end the tick.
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

bool reference_freq(const char* data, size_t size, uint64_t* freq) {
    FILE* f = fuzz::open_bytes(data, size);
    unsigned long long value = 0;
    const int converted = fscanf(f, "%10llu", &value);
    fclose(f);
    if (converted == EOF || value == ~0ULL) return false;
    *freq = value;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    uint64_t freq = 12345;
    const bool ok = parse_cpu_freq(data, size, &freq);
    uint64_t want = 12345;
    const bool want_ok = reference_freq(data, size, &want);
    FUZZ_CHECK(ok == want_ok && freq == want, "parsed %d/%llu, fscanf %d/%llu", ok,
               static_cast<unsigned long long>(freq), want_ok,
               static_cast<unsigned long long>(want));
    if (ok) FUZZ_CHECK(freq != ~0ULL, "all ones accepted as a frequency");

    // The tick's reading of the same bytes as the selected CPU's node.
    fuzz::lay_whole_value_node("sdm845", "", cpufreq_node_table[4], data, size,
                               g_profile.cpufreq_path);
    uint64_t read = 12345;
    const bool read_ok = read_cpu_freq(&read);
    FUZZ_CHECK(read_ok == ok && read == freq, "node read %d/%llu, parser %d/%llu", read_ok,
               static_cast<unsigned long long>(read), ok, static_cast<unsigned long long>(freq));
    return 0;
}
