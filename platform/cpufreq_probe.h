// The online-CPU probe, inline: on the boards that probe, the tick makes the
// probe's open, read and close itself (see sampling/readings.h); the
// messages of a failed probe are out of line (platform/cpufreq_probe.cpp).
#pragma once

#include <cerrno>
#include <cstddef>

#include "os/node_file.h"
#include "platform/node_paths.h"
#include "platform/platform_profile.h"

namespace android {
namespace cpufreq_probe {

// Only bytes 2 and 4 of the list matter ("0-3,6-7": the '3' and the '6').
constexpr size_t kFirstIndexPos = 2;
constexpr size_t kSecondIndexPos = 4;

// The messages, each logged at error priority.
void log_open_failed();
void log_seek_failed();
void log_out_of_range(int value);

}  // namespace cpufreq_probe

// get_cpufreq_path's probe.
inline int probe_cpufreq_row() {
    node_file file;
    if (!node_open(&file, kOnlineNode, kAttributeReadCap)) {
        cpufreq_probe::log_open_failed();
        return 0;
    }
    // One positioned read of the first bytes stands for both seeks and both byte
    // reads. It fails with ESPIPE exactly where seeking would (a pipe, socket or
    // terminal); any other read failure is a byte that is not there.
    char head[cpufreq_probe::kSecondIndexPos + 1];
    const ssize_t n = node_read_head(&file, head, sizeof(head));
    if (n < 0 && errno == ESPIPE) {
        cpufreq_probe::log_seek_failed();
        node_close(&file);
        return 0;
    }
    node_close(&file);
    int out_of_range;
    int index = cpu_index_from_online(head, n > 0 ? static_cast<size_t>(n) : 0,
                                      g_profile.rules.probes_online, &out_of_range);
    if (out_of_range >= 0) cpufreq_probe::log_out_of_range(out_of_range);
    return index;
}

}  // namespace android
