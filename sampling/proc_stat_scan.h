// The /proc/stat scan the tick runs: the common path over the reader's
// first buffer, inline, and the exact piece-by-piece form it falls back on,
// out of line (sampling/proc_stat.cpp). Inline so that the tick runs it
// within its own code, right after the read (see sampling/readings.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform_profile.h"
#include "platform/platform_table.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/sampling.h"

namespace android {
namespace proc_stat_scan {

constexpr int kReadSize = 100;          // each piece is at most 99 bytes
constexpr size_t kLineBufferSize = 500;
constexpr int kSlots = 4;

constexpr size_t kPieceMax = kReadSize - 1;

// The exact form: reads pieces until the kind's last CPU has been seen or the
// input ends.
// The name and the counters carry over from piece to piece: a piece that
// converts fewer fields (or none, such as the lone newline after a 99-byte
// line) is taken with the values of the piece before.
int scan_exact(line_reader* reader, platform_kind kind, core_sample slots[4]);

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

inline bool is_space(char c) { return node_scan::is_space(static_cast<unsigned char>(c)); }
inline bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Whether a line of this CPU digit is stored on `kind` (on
// eight_cpu_platforms into the next slot, while one is left). The kind's last
// CPU is always one of them.
inline bool digit_has_slot(platform_kind kind, char digit) {
    const char first = static_cast<char>('0' + kind_of(kind).first_slot_cpu);
    return digit >= first && digit <= first + kSlots - 1;
}

enum fast_field { FAST_VALUE, FAST_END, FAST_UNSURE };

// The value of a run of 1 to 8 digits at the start of the word `t`, the
// eight bytes from the run's first as one little-endian word with each byte
// XORed with '0' (a digit byte holds its value): the run moved to the top of
// the word, below it zeros as leading digits, then pairs, fours and the
// eight added up in three multiplications.
inline uint64_t run_value(uint64_t t, unsigned digits) {
    uint64_t x = t << (64 - 8 * digits);
    x = ((x * 2561) >> 8) & 0x00FF00FF00FF00FFull;      // 10 a + b in each byte pair
    x = ((x * 6553601) >> 16) & 0x0000FFFF0000FFFFull;  // 100 ab + cd in each half
    return (x * 42949672960001ull) >> 32;             // 10000 abcd + efgh
}

// The index of the lowest byte of `x` (not 0) that has a bit set. Where a
// register holds 32 bits, two 32-bit counts of trailing zeros: GCC makes a
// 64-bit one there a call into its runtime library.
inline unsigned lowest_set_byte(uint64_t x) {
#if defined(__LP64__)
    return static_cast<unsigned>(__builtin_ctzll(x)) / 8;
#else
    const uint32_t low = static_cast<uint32_t>(x);
    if (low != 0) return static_cast<unsigned>(__builtin_ctz(low)) / 8;
    return 4 + static_cast<unsigned>(__builtin_ctz(static_cast<uint32_t>(x >> 32))) / 8;
#endif
}

// One "%llu" of a piece, as sscanf takes it on the piece's string. The piece
// ends with its terminator: its newline, or a NUL after the input's last
// piece; inside a piece a newline is only ever its last byte. `end` is where
// the bytes that may be read end (the piece's and those after it in the same
// buffer). FAST_END: the conversions stop here. FAST_UNSURE: a sign, a byte
// outside ASCII or more than 19 digits, which the fast scan leaves to the
// exact form.
inline fast_field fast_counter(const char** p, const char* end, unsigned long long* value) {
    const char* s = *p;
    if (*s == ' ') ++s;  // the one blank the kernel puts before a counter
    unsigned d = static_cast<unsigned char>(*s) - static_cast<unsigned>('0');
    if (d > 9) {
        while (is_space(*s) && *s != '\n') ++s;
        d = static_cast<unsigned char>(*s) - static_cast<unsigned>('0');
        if (d > 9) return *s == '+' || *s == '-' || !is_ascii(*s) ? FAST_UNSURE : FAST_END;
    }
    const char* const first = s;
    unsigned long long v = 0;  // past 19 digits it may wrap, and is not used
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // A counter of the kernel's is a few digits: their end is found at once
    // in the word of the eight bytes from the first, with no branch on each
    // digit, which cold after the read mispredicts once a counter.
    if (end - s >= 8) {
        uint64_t w;
        memcpy(&w, s, sizeof(w));
        const uint64_t t = w ^ 0x3030303030303030ull;
        // The high nibble of a byte is set where it is no digit: t above 9
        // (a carry out of a byte comes only from one that is none, and runs
        // only into the bytes after it).
        const uint64_t other = (t | (t + 0x0606060606060606ull)) & 0xF0F0F0F0F0F0F0F0ull;
        if (other != 0) {
            const unsigned digits = lowest_set_byte(other);
            *value = run_value(t, digits);
            *p = s + digits;
            return FAST_VALUE;
        }
        v = run_value(t, 8);  // eight digits: the run may go on
        s += 8;  // still before `end`: the piece's terminator comes after the run
        d = static_cast<unsigned char>(*s) - static_cast<unsigned>('0');
        if (d > 9) {
            *value = v;
            *p = s;
            return FAST_VALUE;
        }
    }
#else
    (void)end;
#endif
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
inline bool fast_proc_stat(const char* data, size_t length, bool input_ends, platform_kind kind,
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
        const char* end = data + length;  // what the scan of the piece may read
        const size_t left = length - pos;
        const void* newline = memchr(piece, '\n', left < kPieceMax ? left : kPieceMax);
        if (newline != nullptr) {
            pos += static_cast<size_t>(static_cast<const char*>(newline) - piece) + 1;
        } else if (input_ends && left <= kPieceMax) {
            memcpy(last_piece, piece, left);
            last_piece[left] = '\0';
            piece = last_piece;
            end = last_piece + left + 1;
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
                const fast_field f = fast_counter(&s, end, &v[converted]);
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

}  // namespace proc_stat_scan

// The reading: the fast scan over the reader's first buffer, else the exact
// form from the input's first byte. `reader` has handed out nothing yet.
inline int scan_proc_stat_fast(line_reader* reader, platform_kind kind, core_sample slots[4]) {
    if (kind_of(kind).slots == SLOTS_NONE) return 0;  // nothing to read, as in the exact form
    // The first read the exact form would make too; the bytes stay in the
    // reader, unhanded, for the exact form to start on.
    const char* data;
    const size_t length = line_reader_peek(reader, &data);
    int stored = 0;
    if (length > 0 &&
        proc_stat_scan::fast_proc_stat(data, length, line_reader_input_ended(reader), kind, slots, &stored)) {
        return stored;
    }
    return proc_stat_scan::scan_exact(reader, kind, slots);
}

}  // namespace android
