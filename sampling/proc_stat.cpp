#include "sampling/sampling.h"

namespace android {

core_sample g_cur_samples[4];
core_sample g_prev_samples[4];

}  // namespace android
