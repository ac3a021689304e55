#include "platform/platform_profile.h"

namespace android {

int get_cpufreq_path() { return 0; }

}  // namespace android
