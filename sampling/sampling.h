// The tick and its kernel readings.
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

// GPU clock in MHz; false ends the tick.
bool read_gpu_clock(int64_t* clock);
// GPU load in percent; false ends the tick.
bool read_gpu_load(uint64_t* load);
// CPU frequency in kHz; false ends the tick.
bool read_cpu_freq(uint64_t* freq);

// Fills g_cur_samples from /proc/stat.
void read_proc_stat();
// Loads, max and sum (and the chip family's active_cores) from the samples; rolls them.
void compute_core_loads(tick_sample* sample);

// Online CPUs from /proc/schedstat, or -1 when it cannot be opened.
int32_t count_online_cores();
// heavy_task_cpu and heavy_task_floor of the sample.
void read_heavy_task_cpu(tick_sample* sample);

// nativeLoadDetectTask: one tick, from the first reading to evaluate_tick.
void load_detect_task();

}  // namespace android
