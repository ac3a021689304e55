// One complete tick's readings, handed from sampling to the detector.
#pragma once

#include <cstdint>

namespace android {

struct tick_sample {
    int64_t gpu_clock = 0;      // MHz
    uint64_t gpu_load = 0;      // percent
    uint64_t cpu_freq = 0;      // kHz; 0 when the node cannot be opened
    uint32_t core_load[4] = {}; // percent, per slot
    uint32_t max_load = 0;
    uint32_t sum_load = 0;      // 0 to 400
    int32_t active_cores = 0;   // online CPUs (kgsl, -1 if unknown) or loaded slots (chip family)
    int32_t heavy_task_cpu = 4;
    int32_t heavy_task_floor = 0;
};

}  // namespace android
