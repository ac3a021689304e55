#include "detect/detector_state.h"

namespace android {

void evaluate_tick(const tick_sample& /* sample */) {}

}  // namespace android
