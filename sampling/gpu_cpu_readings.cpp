// The tick's three leading readings: GPU clock, GPU load, CPU frequency.
#include <cstdio>
#include <cstring>

#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"

namespace android {

namespace {

constexpr uint64_t kAllOnes = ~uint64_t{0};

// Each scan_* takes a node's text as node_text_from_bytes made it.

bool scan_gpu_clock(const char* text, platform_kind kind, int64_t* clock) {
    long long value = 0;
    const int scanned = scan_signed64(text, 10, &value);
    if (scanned == EOF) return false;
    const int64_t mhz = value / kind_of(kind).gpu_clock_divisor;  // kgsl reports Hz
    if (mhz == -1) return false;
    *clock = mhz;
    return true;
}

uint64_t scan_gpu_load(const char* text, platform_kind kind) {
    const gpu_load_format format = kind_of(kind).gpu_load;
    if (format == GPU_LOAD_BUSY_TOTAL) {
        unsigned long long pair[2] = {0, 0};
        const int scanned = scan_unsigned(text, 10, 2, pair);
        if (scanned == EOF) return gpu_load_marker;
        const unsigned long long busy = pair[0];
        const unsigned long long total = pair[1];
        if (total == 0) return 0;
        if (busy >= total) return 100;
        return static_cast<uint64_t>(busy) * 100 / static_cast<uint64_t>(total);
    }
    if (format == GPU_LOAD_PERCENT) {
        // The Mali node reports a percentage.
        unsigned long long value = 0;
        const int scanned = scan_unsigned(text, 10, 1, &value);
        if (scanned == EOF) return gpu_load_marker;
        return value;
    }
    // A board that is neither kind has no load rule; its GPU nodes can only
    // be left over from an earlier initialisation, so it reads as no load.
    return gpu_load_marker;
}

bool scan_cpu_freq(const char* text, uint64_t* freq) {
    unsigned long long value = 0;
    const int scanned = scan_unsigned(text, 10, 1, &value);
    if (scanned == EOF) return false;
    if (value == kAllOnes) return false;  // "-1"
    *freq = value;
    return true;
}

}  // namespace

bool parse_gpu_clock(const char* data, size_t length, platform_kind kind, int64_t* clock) {
    char text[kNodeTextSize];
    node_text_from_bytes(data, length, text);
    return scan_gpu_clock(text, kind, clock);
}

uint64_t parse_gpu_load(const char* data, size_t length, platform_kind kind) {
    char text[kNodeTextSize];
    node_text_from_bytes(data, length, text);
    return scan_gpu_load(text, kind);
}

bool parse_cpu_freq(const char* data, size_t length, uint64_t* freq) {
    char text[kNodeTextSize];
    node_text_from_bytes(data, length, text);
    return scan_cpu_freq(text, freq);
}

bool read_gpu_clock(int64_t* clock) {
    char text[kNodeTextSize];
    // An empty path (no platform recognised yet) fails to open as well.
    if (!read_node_text(g_profile.gpu_clock_path, text)) return false;
    return scan_gpu_clock(text, g_profile.kind, clock);
}

bool read_gpu_load(uint64_t* load) {
    uint64_t value = gpu_load_marker;
    if (kind_of(g_profile.kind).gpu_load != GPU_LOAD_NONE) {
        char text[kNodeTextSize];
        if (read_node_text(g_profile.gpu_load_path, text)) value = scan_gpu_load(text, g_profile.kind);
    }
    if (value == gpu_load_marker) return false;
    *load = value;
    return true;
}

bool read_cpu_freq(uint64_t* freq) {
    if (g_profile.rules.probes_online) {
        // The probed node goes into the profile, not into a local, and stays
        // there until the next probe or initialisation: cpufreq_path is the
        // one record of the node the tick reads, and on these boards the
        // CPU it names moves with the online list. Whoever looks at the
        // profile between ticks (a test, the fuzzers' invariants, a
        // debugger on the device) sees the node the last tick read, not the
        // one initialisation guessed before any CPU went offline.
        // The probe may answer 8 or 9 from the online list; there is no such
        // row, so that counts as a failed probe: CPU 0.
        int row = get_cpufreq_path();
        if (row < 0 || row > 7) row = 0;
        static_assert(sizeof(g_profile.cpufreq_path) == sizeof(cpufreq_node_table[0]),
                      "a table row fills the path buffer");
        memcpy(g_profile.cpufreq_path, cpufreq_node_table[row], sizeof(g_profile.cpufreq_path));
    }
    char text[kNodeTextSize];
    if (!read_node_text(g_profile.cpufreq_path, text)) {
        *freq = 0;  // an offline or missing CPU: the rest of the tick still runs
        return true;
    }
    return scan_cpu_freq(text, freq);
}

}  // namespace android
