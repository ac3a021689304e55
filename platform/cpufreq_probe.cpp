#define LOG_TAG "LoadDetectMonitor"

#include <cerrno>

#include "os/zelm_log.h"

#include "os/node_file.h"
#include "platform/node_paths.h"
#include "platform/platform_profile.h"

namespace android {

namespace {


// Only bytes 2 and 4 of the list matter ("0-3,6-7": the '3' and the '6').
constexpr size_t kFirstIndexPos = 2;
constexpr size_t kSecondIndexPos = 4;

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

int get_cpufreq_path() {
    node_file file;
    if (!node_open(&file, kOnlineNode, kAttributeReadCap)) {
        ALOGE("Error opening test_file \n");
        return 0;
    }
    // One positioned read of the first bytes stands for both seeks and both byte
    // reads. It fails with ESPIPE exactly where seeking would (a pipe, socket or
    // terminal); any other read failure is a byte that is not there.
    char head[kSecondIndexPos + 1];
    const ssize_t n = node_read_head(&file, head, sizeof(head));
    if (n < 0 && errno == ESPIPE) {
        ALOGE("Error in seek operation: errno \n");
        node_close(&file);
        return 0;
    }
    node_close(&file);
    int out_of_range;
    int index = cpu_index_from_online(head, n > 0 ? static_cast<size_t>(n) : 0,
                                      g_profile.rules.probes_online, &out_of_range);
    if (out_of_range >= 0) ALOGE("cpu online index out of range: %d\n", out_of_range);
    return index;
}

}  // namespace android
