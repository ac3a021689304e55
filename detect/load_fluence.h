// The load-fluence machine: decides, at each evaluation of an open window,
// whether the heavy state still holds.
#pragma once

#include <cstdint>

namespace android {

enum identify_level : int32_t {
    IDENTIFY_LEVEL_0 = 0,  // accumulator cleared, threshold 65535
    IDENTIFY_LEVEL_1 = 1,  // accumulator cleared, threshold 0
    IDENTIFY_LEVEL_2 = 2,  // accumulator = count, threshold 10
    IDENTIFY_LEVEL_3 = 3,  // accumulator halved plus count, threshold 25
};

extern const uint32_t history_load_fluence[4];

// One step of the machine; returns the resulting reported_state (0 or 1).
int calculate_load_fluence(int count);

// Accumulate-and-compare at `level`; returns the resulting reported_state.
int __calculate_load_fluence(identify_level level, int count);

}  // namespace android
