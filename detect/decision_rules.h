// The platform rules of the detection decision, as the decision resolves them.
#pragma once

#include <cstdint>

#include "platform/platform_profile.h"

namespace android {

struct cpu_heavy_rule {
    uint32_t cores;  // active_cores must be greater
    int64_t freq;    // cpu_freq must be greater, kHz
};

cpu_heavy_rule cpu_heavy_rule_for(const platform_profile& p);

// Below this frequency a tick's summed load does not count in the load window.
int64_t load_window_floor_for(const platform_profile& p);

}  // namespace android
