// Per-core CPU load from the cumulative counters of /proc/stat.
#include <cstring>

#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"

namespace android {

core_sample g_cur_samples[4];
core_sample g_prev_samples[4];

namespace {

constexpr int kReadSize = 100;          // each piece is at most 99 bytes
constexpr size_t kLineBufferSize = 500;
constexpr int kSlots = 4;

// The exact form: reads pieces until the kind's last CPU has been seen or the
// input ends.
// The name and the counters carry over from piece to piece: a piece that
// converts fewer fields (or none, such as the lone newline after a 99-byte
// line) is taken with the values of the piece before.
int scan_proc_stat(line_reader* reader, platform_kind kind, core_sample slots[4]) {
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

// ---- the common path
//
// A real /proc/stat is a short line a CPU, the summary line first, and the
// reading stops at the kind's last CPU, long before the interrupt counts.
// The fast scan takes such lines where they lie in the reader's first
// buffer, one piece each, skipping the lines no slot uses without scanning
// their counters. Skipping is not neutral in the piece form (a piece that
// converts fewer counters keeps those of the piece before, a piece without a
// word is handled again with the name before it), so whatever the fast scan
// cannot decide from what it knows, it gives up on, and the exact form scans
// the whole input again from its first byte, which that buffer still holds:
// no byte is read twice from the node.

constexpr size_t kPieceMax = kReadSize - 1;

bool is_space(char c) { return node_scan::is_space(static_cast<unsigned char>(c)); }
bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Whether a line of this CPU digit is stored on `kind` (on
// eight_cpu_platforms into the next slot, while one is left). The kind's last
// CPU is always one of them.
bool digit_has_slot(platform_kind kind, char digit) {
    const char first = static_cast<char>('0' + kind_of(kind).first_slot_cpu);
    return digit >= first && digit <= first + kSlots - 1;
}

enum fast_field { FAST_VALUE, FAST_END, FAST_UNSURE };

// One "%llu" of a piece, as sscanf takes it on the piece's string. The piece
// ends with its terminator: its newline, or a NUL after the input's last
// piece; inside a piece a newline is only ever its last byte. FAST_END: the
// conversions stop here. FAST_UNSURE: a sign, a byte outside ASCII or more
// than 19 digits, which the fast scan leaves to the exact form.
fast_field fast_counter(const char** p, unsigned long long* value) {
    const char* s = *p;
    while (is_space(*s) && *s != '\n') ++s;
    unsigned d = static_cast<unsigned char>(*s) - static_cast<unsigned>('0');
    if (d > 9) {
        return *s == '+' || *s == '-' || !is_ascii(*s) ? FAST_UNSURE : FAST_END;
    }
    const char* const first = s;
    unsigned long long v = 0;  // past 19 digits it may wrap, and is not used
    do {
        v = v * 10 + d;
        d = static_cast<unsigned char>(*++s) - static_cast<unsigned>('0');
    } while (d <= 9);
    if (s - first > 19) return FAST_UNSURE;
    *value = v;
    *p = s;
    return FAST_VALUE;
}

// The fast scan of `data` (the reader's first buffer, `length` bytes; the
// whole input when `input_ends`). True with the slots stored and the lines
// stored in `*stored` when every piece up to the end of the reading was
// decided exactly as the piece form decides it; false, with nothing stored,
// otherwise.
bool fast_proc_stat(const char* data, size_t length, bool input_ends, platform_kind kind,
                    core_sample slots[4], int* stored_out) {
    const kind_record& rule = kind_of(kind);
    const char first_digit = static_cast<char>('0' + rule.first_slot_cpu);
    const char last_digit = static_cast<char>(first_digit + kSlots - 1);
    core_sample out[kSlots];
    for (int i = 0; i < kSlots; ++i) out[i] = slots[i];
    // What the piece form carries over: the name (its "cpu" prefix and its
    // fourth character) always; the counters only while `known`.
    bool cpu_name = false;  // the name starts empty
    char digit = '\0';
    bool known = true;  // the counters start at 0
    unsigned long long v[7] = {};
    int next_slot = 0;
    int stored = 0;
    bool last_seen = false;
    char last_piece[kReadSize];  // the input's last piece when no newline ends it
    size_t pos = 0;
    while (pos < length && !last_seen) {
        const char* piece = data + pos;
        const size_t left = length - pos;
        const void* newline = memchr(piece, '\n', left < kPieceMax ? left : kPieceMax);
        if (newline != nullptr) {
            pos += static_cast<size_t>(static_cast<const char*>(newline) - piece) + 1;
        } else if (input_ends && left <= kPieceMax) {
            memcpy(last_piece, piece, left);
            last_piece[left] = '\0';
            piece = last_piece;
            pos = length;
        } else {
            return false;  // a line longer than a piece, or one the buffer does not hold whole
        }
        const char* s = piece;
        while (is_space(*s) && *s != '\n') ++s;
        if (*s == '\n' || *s == '\0') {
            // No word: the piece form handles the name and counters before again.
#ifdef ZELM_SCAN_SELFCHECK_FAULT
            continue;  // wrong on purpose, for the self-check: the piece is skipped
#endif
        } else if (!is_ascii(*s)) {
            return false;  // the C library's scan decides where such a word starts
        } else if (s[0] == 'c' && s[1] == 'p' && s[2] == 'u') {
            // (A piece ends at its terminator, which is none of "cp".)
            s += 3;
            cpu_name = true;
            digit = '\0';  // the summary line "cpu"
            // A fourth byte outside ASCII gives no slot, whether the C
            // library takes it into the name or for a blank after "cpu".
            if (*s != '\0' && !is_space(*s)) digit = *s++;
            if (!digit_has_slot(kind, digit)) {
                known = false;  // not stored: its counters are not scanned
                continue;
            }
            // Straight into the counters carried over: a piece of fewer
            // counters keeps the rest, as in the piece form, and where the
            // fast scan gives up all of them are dropped anyway.
            int converted = 0;
            while (converted < 7) {
                const fast_field f = fast_counter(&s, &v[converted]);
                if (f == FAST_UNSURE) return false;
                if (f == FAST_END) break;
                ++converted;
            }
            // Fewer counters keep those before, which a skipped line has left unknown.
            if (converted < 7 && !known) return false;
            known = true;
        } else {
            cpu_name = false;  // any other word: never stored, its counters not scanned
            known = false;
            continue;
        }
        if (!cpu_name || !digit_has_slot(kind, digit)) continue;
        int slot = -1;
        if (rule.slots == SLOTS_AS_LISTED) {
            if (next_slot < kSlots) slot = next_slot++;
        } else {
            slot = digit - first_digit;
        }
        if (slot >= 0) {  // a name with a slot always comes with its counters known
            unsigned long long total = 0;  // wraps modulo 2^64
            for (unsigned long long counter : v) total += counter;
            out[slot].idle = v[3];
            out[slot].total = total;
            ++stored;
        }
        last_seen = digit == last_digit;
    }
    // The buffer ended before the last CPU: the node may go on.
    if (!last_seen && !input_ends) return false;
    for (int i = 0; i < kSlots; ++i) slots[i] = out[i];
    *stored_out = stored;
    return true;
}

// The reading: the fast scan over the reader's first buffer, else the exact
// form from the input's first byte. `reader` has handed out nothing yet.
int scan_proc_stat_fast(line_reader* reader, platform_kind kind, core_sample slots[4]) {
    if (kind_of(kind).slots == SLOTS_NONE) return 0;  // nothing to read, as in the exact form
    // The first read the exact form would make too; the bytes stay in the
    // reader, unhanded, for the exact form to start on.
    const char* data;
    const size_t length = line_reader_peek(reader, &data);
    int stored = 0;
    if (length > 0 &&
        fast_proc_stat(data, length, line_reader_input_ended(reader), kind, slots, &stored)) {
        return stored;
    }
    return scan_proc_stat(reader, kind, slots);
}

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
    return scan_proc_stat(&reader, kind, slots);
}

void read_proc_stat() {
    line_reader reader;
    // Unreadable: nothing stored, so the samples stay zero from the last roll.
    if (!line_reader_open(&reader, kProcStat, kProcStatReadCap)) return;
    scan_proc_stat_fast(&reader, g_profile.kind, g_cur_samples);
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
    const bool counts_loaded = kind_of(g_profile.kind).active_cores == ACTIVE_CORES_LOADED_SLOTS;
    uint32_t max_load = 0;
    uint32_t sum_load = 0;
    for (int i = 0; i < kSlots; ++i) {
        const uint32_t load = slot_load(g_prev_samples[i], g_cur_samples[i]);
        sample->core_load[i] = load;
        // busy >= dt exactly when the load comes out at 1 or more.
        if (counts_loaded && load >= 1) ++sample->active_cores;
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
