// The parsers of the tick's three leading nodes: GPU clock, GPU load, CPU
// frequency (the readings themselves: sampling/readings.h).
#include <cstdio>
#include <cstring>

#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"
#include "sampling/value_scans.h"

namespace android {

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

}  // namespace android
