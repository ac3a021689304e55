// The tick and its samples; the readings are in sampling/readings.h.
#pragma once

#include <cstdint>

#include "detect/tick_sample.h"

namespace android {

struct core_sample {
    uint64_t idle = 0;   // fourth counter of the CPU's /proc/stat line
    uint64_t total = 0;  // sum of the first seven counters, modulo 2^64
};

extern core_sample g_cur_samples[4];
extern core_sample g_prev_samples[4];

// Loads, max and sum (and the chip family's active_cores) from the samples; rolls them.
void compute_core_loads(tick_sample* sample);

// nativeLoadDetectTask: one tick, from the first reading to evaluate_tick.
void load_detect_task();

}  // namespace android
