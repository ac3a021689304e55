// The tick's readings: each opens its node, reads it and closes it, then
// scans what it read (sampling/value_scans.h, proc_stat_scan.h,
// schedstat_scan.h; the parsers of sampling/parsers.h are the same scans over
// bytes in memory).
//
// The readings and their scans are inline, and the tick is flattened
// (sampling/load_detect_task.cpp), so that the tick's node reads run in one
// function, as a bare open, read and close of the same nodes does. Made as
// calls between files, every return after the kernel's work came back cold
// (the processor's return predictions and caches no longer held the
// caller), which on the fixture nodes cost about 100 ns a tick beyond the
// system calls. Out of line are only what an unusual node needs (a node longer
// than a page, a line the common path leaves to the exact form, a failure's
// message) and the online-CPU probe of the boards that probe, which is the
// library's exported get_cpufreq_path and is called as such.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/parsers.h"
#include "sampling/proc_stat_scan.h"
#include "sampling/schedstat_scan.h"
#include "sampling/sampling.h"
#include "sampling/value_scans.h"

namespace android {

// "open schedstat fail!" on standard output.
void write_schedstat_failure();

// GPU clock in MHz; false ends the tick.
inline bool read_gpu_clock(int64_t* clock) {
    char text[kNodeTextSize];
    // An empty path (no platform recognised yet) fails to open as well.
    if (!read_node_text(g_profile.gpu_clock_path, text)) return false;
    return scan_gpu_clock(text, g_profile.kind, clock);
}

// GPU load in percent; false ends the tick.
inline bool read_gpu_load(uint64_t* load) {
    uint64_t value = gpu_load_marker;
    if (kind_of(g_profile.kind).gpu_load != GPU_LOAD_NONE) {
        char text[kNodeTextSize];
        if (read_node_text(g_profile.gpu_load_path, text)) value = scan_gpu_load(text, g_profile.kind);
    }
    if (value == gpu_load_marker) return false;
    *load = value;
    return true;
}

// CPU frequency in kHz; false ends the tick.
inline bool read_cpu_freq(uint64_t* freq) {
    if (g_profile.rules.probes_online) {
        // The probed node goes into the profile, not into a local, and stays
        // there until the next probe or initialisation: cpufreq_path is the
        // one record of the node the tick reads, and on these boards the
        // CPU it names moves with the online list. Whoever looks at the
        // profile between ticks (a test, the fuzzers' invariants, a
        // debugger on the device) sees the node the last tick read, not the
        // one initialisation guessed before any CPU went offline.
        // The probe may answer 8 or 9 from the online list; there is no such
        // row, so that counts as a failed probe: CPU 0.
        int row = get_cpufreq_path();
        if (row < 0 || row > 7) row = 0;
        static_assert(sizeof(g_profile.cpufreq_path) == sizeof(cpufreq_node_table[0]),
                      "a table row fills the path buffer");
        memcpy(g_profile.cpufreq_path, cpufreq_node_table[row], sizeof(g_profile.cpufreq_path));
    }
    char text[kNodeTextSize];
    if (!read_node_text(g_profile.cpufreq_path, text)) {
        *freq = 0;  // an offline or missing CPU: the rest of the tick still runs
        return true;
    }
    return scan_cpu_freq(text, freq);
}

// Fills g_cur_samples from /proc/stat.
inline void read_proc_stat() {
    line_reader reader;
    // Unreadable: nothing stored, so the samples stay zero from the last roll.
    if (!line_reader_open(&reader, kProcStat, kProcStatReadCap)) return;
    scan_proc_stat_fast(&reader, g_profile.kind, g_cur_samples);
    line_reader_close(&reader);
}

// Online CPUs from /proc/schedstat, or -1 when it cannot be opened.
inline int32_t count_online_cores() {
    line_reader reader;
    if (!line_reader_open(&reader, kSchedstat, kSchedstatReadCap)) {
        write_schedstat_failure();
        return -1;
    }
    const int32_t count = scan_schedstat(&reader, g_profile.kind, true);
    line_reader_close(&reader);
    return count;
}

// heavy_task_cpu and heavy_task_floor of the sample.
inline void read_heavy_task_cpu(tick_sample* sample) {
    sample->heavy_task_cpu = kHeavyTaskUnknown;
    const platform_rules& rules = g_profile.rules;
    sample->heavy_task_floor = rules.heavy_task_floor;
    if (!rules.reads_heavy_task) return;  // no floor: the node is not read
    char text[kNodeTextSize];
    if (read_node_text(kHeavyTaskNode, text)) sample->heavy_task_cpu = scan_heavy_task_cpu(text);
}

}  // namespace android
