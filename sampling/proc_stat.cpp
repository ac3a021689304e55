// Per-core CPU load from the cumulative counters of /proc/stat.
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"

namespace android {

core_sample g_cur_samples[4];
core_sample g_prev_samples[4];

namespace {

constexpr char kProcStat[] = "/proc/stat";
constexpr int kReadSize = 100;          // each piece is at most 99 bytes
constexpr size_t kLineBufferSize = 500;
constexpr int kSlots = 4;

// Reads pieces until the kind's last CPU has been seen or the input ends.
// The name and the counters carry over from piece to piece: a piece that
// converts fewer fields (or none, such as the lone newline after a 99-byte
// line) is taken with the values of the piece before.
int scan_proc_stat(line_reader* reader, platform_kind kind, core_sample slots[4]) {
    // Only these kinds read per-core counters; on any other there is no slot to fill.
    if (kind != PLATFORM_FOUR_CPU && kind != PLATFORM_EIGHT_CPU && kind != PLATFORM_CHIP_FAMILY) {
        return 0;
    }
    const char last_digit = kind == PLATFORM_FOUR_CPU ? '3' : '7';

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
        if (kind == PLATFORM_FOUR_CPU) {
            if (digit >= '0' && digit <= '3') slot = digit - '0';
        } else if (kind == PLATFORM_CHIP_FAMILY) {
            if (digit >= '4' && digit <= '7') slot = digit - '4';
        } else if (digit >= '4' && digit <= '7') {
            // A line handled twice takes a further slot; one that would need
            // a fifth is dropped.
            if (next_slot < kSlots) slot = next_slot++;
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

}  // namespace

int parse_proc_stat(const char* data, size_t length, platform_kind kind, core_sample slots[4]) {
    // Past the cap the node has ended, as it has for the reading of the node.
    if (length > kProcStatReadCap) length = kProcStatReadCap;
    line_reader reader;
    line_reader_from_memory(&reader, data, length);
    return scan_proc_stat(&reader, kind, slots);
}

void read_proc_stat() {
    line_reader reader;
    // Unreadable: nothing stored, so the samples stay zero from the last roll.
    if (!line_reader_open(&reader, kProcStat, kProcStatReadCap)) return;
    scan_proc_stat(&reader, g_profile.kind, g_cur_samples);
    line_reader_close(&reader);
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
    uint32_t max_load = 0;
    uint32_t sum_load = 0;
    for (int i = 0; i < kSlots; ++i) {
        const uint32_t load = slot_load(g_prev_samples[i], g_cur_samples[i]);
        sample->core_load[i] = load;
        // busy >= dt exactly when the load comes out at 1 or more.
        if (g_profile.kind == PLATFORM_CHIP_FAMILY && load >= 1) ++sample->active_cores;
        if (load > max_load) max_load = load;
        sum_load += load;
    }
    for (int i = 0; i < kSlots; ++i) {
        g_prev_samples[i] = g_cur_samples[i];
        g_cur_samples[i] = core_sample{};
    }
    sample->max_load = max_load;
    sample->sum_load = sum_load;
}

}  // namespace android
