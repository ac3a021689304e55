#define LOG_TAG "LoadDetectMonitor"

#include <cerrno>

#include "os/zelm_log.h"

#include "os/node_file.h"
#include "platform/node_paths.h"
#include "platform/cpufreq_probe.h"
#include "platform/platform_profile.h"

namespace android {

namespace {

using cpufreq_probe::kFirstIndexPos;
using cpufreq_probe::kSecondIndexPos;

// A byte that is missing or not a decimal digit counts as 0.
int digit_at(const char* head, size_t length, size_t pos) {
    if (pos >= length) return 0;
    char c = head[pos];
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

}  // namespace

int cpu_index_from_online(const char* head, size_t length, bool probes_online, int* out_of_range) {
    *out_of_range = -1;
    int first = digit_at(head, length, kFirstIndexPos);
    if (first != 3 || !probes_online) return first;
    // CPUs 0 to 3 are online: the CPU that follows them must be one of the upper cluster.
    int second = digit_at(head, length, kSecondIndexPos);
    if (second >= 4 && second <= 7) return second;
    *out_of_range = second;
    return 0;
}

namespace cpufreq_probe {

void log_open_failed() { ALOGE("Error opening test_file \n"); }
void log_seek_failed() { ALOGE("Error in seek operation: errno \n"); }
void log_out_of_range(int value) { ALOGE("cpu online index out of range: %d\n", value); }

}  // namespace cpufreq_probe

int get_cpufreq_path() { return probe_cpufreq_row(); }

}  // namespace android
