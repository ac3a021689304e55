// Per-core CPU load from the cumulative counters of /proc/stat.
#include <cstring>

#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/proc_stat_scan.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace android {

core_sample g_cur_samples[4];
core_sample g_prev_samples[4];

namespace proc_stat_scan {

int scan_exact(line_reader* reader, platform_kind kind, core_sample slots[4]) {
    // Only kinds with a slot rule read per-core counters.
    const kind_record& rule = kind_of(kind);
    if (rule.slots == SLOTS_NONE) return 0;
    const char first_digit = static_cast<char>('0' + rule.first_slot_cpu);
    const char last_digit = static_cast<char>(first_digit + kSlots - 1);

    char line[kLineBufferSize];
    char name[5] = {};
    unsigned long long v[7] = {};
    int next_slot = 0;  // eight_cpu_platforms: slots fill in order of appearance
    int stored = 0;
    while (read_line_piece(reader, line, kReadSize) > 0) {
        // Counters of any length on every platform: a core's idle counter
        // passes eight digits after about 11.6 days of idle time at 100 Hz.
        scan_word_unsigned(line, 4, name, 0, 7, v);
        if (name[0] != 'c' || name[1] != 'p' || name[2] != 'u') continue;
        const char digit = name[3];  // '\0' on the summary line "cpu"

        int slot = -1;
        if (digit >= first_digit && digit <= last_digit) {
            if (rule.slots == SLOTS_BY_CPU) {
                slot = digit - first_digit;
            } else if (next_slot < kSlots) {
                // A line handled twice takes a further slot; one that would
                // need a fifth is dropped.
                slot = next_slot++;
            }
        }
        if (slot >= 0) {
            unsigned long long total = 0;  // wraps modulo 2^64
            for (unsigned long long counter : v) total += counter;
            slots[slot].idle = v[3];
            slots[slot].total = total;
            ++stored;
        }
        if (digit == last_digit) break;
    }
    return stored;
}

}  // namespace proc_stat_scan

namespace {

void memory_reader(line_reader* reader, const char* data, size_t length) {
    // Past the cap the node has ended, as it has for the reading of the node.
    if (length > kProcStatReadCap) length = kProcStatReadCap;
    line_reader_from_memory(reader, data, length);
}

}  // namespace

int parse_proc_stat(const char* data, size_t length, platform_kind kind, core_sample slots[4]) {
    line_reader reader;
    memory_reader(&reader, data, length);
    return scan_proc_stat_fast(&reader, kind, slots);
}

int parse_proc_stat_exact(const char* data, size_t length, platform_kind kind,
                          core_sample slots[4]) {
    line_reader reader;
    memory_reader(&reader, data, length);
    return proc_stat_scan::scan_exact(&reader, kind, slots);
}

uint32_t slot_load(const core_sample& prev, const core_sample& cur) {
    if (cur.total <= prev.total) return 0;
    const uint32_t dt = static_cast<uint32_t>(cur.total) - static_cast<uint32_t>(prev.total);
    const uint32_t di = static_cast<uint32_t>(cur.idle) - static_cast<uint32_t>(prev.idle);
    if (dt == 0 || dt <= di) return 0;
    // Modulo 2^32, as the detector has always computed it. Over one tick
    // dt - di is far below 2^32 / 100, but the first complete tick after start
    // (or after a tick without /proc/stat) measures since boot, and once a
    // core has been busy for more than 42949672 jiffies (about five days at
    // 100 Hz) the product wraps and that one tick's load is off; the next
    // tick measures one interval again.
    const uint32_t busy = (dt - di) * 100u;
    return busy / dt;
}

void compute_core_loads(tick_sample* sample) {
    const bool counts_loaded = kind_of(g_profile.kind).active_cores == ACTIVE_CORES_LOADED_SLOTS;
    uint32_t max_load = 0;
    uint32_t sum_load = 0;
    for (int i = 0; i < proc_stat_scan::kSlots; ++i) {
        const uint32_t load = slot_load(g_prev_samples[i], g_cur_samples[i]);
        sample->core_load[i] = load;
        // busy >= dt exactly when the load comes out at 1 or more.
        if (counts_loaded && load >= 1) ++sample->active_cores;
        if (load > max_load) max_load = load;
        sum_load += load;
    }
    for (int i = 0; i < proc_stat_scan::kSlots; ++i) {
        g_prev_samples[i] = g_cur_samples[i];
        g_cur_samples[i] = core_sample{};
    }
    sample->max_load = max_load;
    sample->sum_load = sum_load;
}

}  // namespace android
