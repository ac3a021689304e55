#include "sampling/sampling.h"

namespace android {

void load_detect_task() {}

}  // namespace android
