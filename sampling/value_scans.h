// The scans of the whole-value nodes, each over the node's text as
// node_text_from_bytes made it. Inline so that the tick runs them within its
// own code, right after the node's close (see sampling/readings.h); the
// parsers of sampling/parsers.h are these scans over bytes in memory.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform_profile.h"
#include "platform/platform_table.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"

namespace android {

// The heavy task's CPU when the node gives none: passes every floor.
constexpr int32_t kHeavyTaskUnknown = 4;

inline bool scan_gpu_clock(const char* text, platform_kind kind, int64_t* clock) {
    long long value = 0;
    const int scanned = scan_signed64(text, 10, &value);
    if (scanned == EOF) return false;
    const int64_t mhz = value / kind_of(kind).gpu_clock_divisor;  // kgsl reports Hz
    if (mhz == -1) return false;
    *clock = mhz;
    return true;
}

inline uint64_t scan_gpu_load(const char* text, platform_kind kind) {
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

inline bool scan_cpu_freq(const char* text, uint64_t* freq) {
    unsigned long long value = 0;
    const int scanned = scan_unsigned(text, 10, 1, &value);
    if (scanned == EOF) return false;
    if (value == ~uint64_t{0}) return false;  // "-1"
    *freq = value;
    return true;
}

inline int32_t scan_heavy_task_cpu(const char* text) {
    int value = kHeavyTaskUnknown;
    scan_int(text, 0, &value);
    return value;
}

}  // namespace android
