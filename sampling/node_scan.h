// Hand-made scans for the few formats the library reads nodes with. Each
// gives what glibc's sscanf gives with its format on the same C string in
// the C locale, for any string: the same values stored, the same fields left
// untouched and the same result (the number of conversions, or EOF when the
// input ends before the first).
//
// They exist because sscanf is slow (a few hundred nanoseconds a call even
// on a short string, and the tick scans every line of /proc/stat it reads)
// and because it can take memory from the heap: glibc gathers a number's
// characters in a buffer that moves to the heap once a run of digits passes
// about a thousand, and a node can hold a run of any length. These scans
// keep nothing of a field but its sign and value, so no node content makes
// a reading allocate.
//
// A decimal conversion, as glibc's scanf makes it:
// - white space (the C locale's: ' ', \t, \n, \v, \f, \r) is skipped, and
//   the input ending there ends the scan;
// - then an optional sign and the digits, together at most the field's
//   width; no digit (a sign alone included) is a matching failure, which
//   ends the scan with what converted before it;
// - what was taken is converted as strtoull ("%llu": a '-' negates modulo
//   2^64, a magnitude past 2^64 - 1 gives ULLONG_MAX whatever the sign),
//   strtoll ("%lld": held at LLONG_MIN and LLONG_MAX) or strtol ("%d": held
//   at the limits of long, and that long then stored into the int, which
//   keeps its low 32 bits where long is 64 bits wide).
// A "%Ns" word is every byte up to white space or the end, at most N: in the
// C locale a byte from 0x80 up is a plain byte like any letter.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace android {

namespace node_scan {

// The white space of the C locale: ' ', \t, \n, \v, \f, \r.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

inline const char* skip_space(const char* s) {
    while (is_space(static_cast<unsigned char>(*s))) ++s;
    return s;
}

enum field_result { FIELD_OK, FIELD_END, FIELD_NO_MATCH };

// A decimal field as read: its sign and the value of its digits, or
// `overflow` when that value passes ULLONG_MAX.
struct decimal_field {
    bool negative;
    bool overflow;
    unsigned long long magnitude;
};

// One decimal conversion of at most `width` characters, its sign included
// (0: no limit), white space skipped first. On FIELD_OK `*s` moves past the
// field.
inline field_result decimal(const char** s, int width, decimal_field* field) {
    const char* p = skip_space(*s);
    if (*p == '\0') return FIELD_END;
    size_t left = width > 0 ? static_cast<size_t>(width) : SIZE_MAX;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
        --left;
    }
    const char* digits = p;
    unsigned long long v = 0;
    bool overflow = false;
    // Up to 19 digits the value is below 10^19 < 2^64 and cannot overflow:
    // they are taken without the check, which costs a whole-value node's scan
    // about half its instructions on every digit.
    for (int plain = 0; plain < 19 && left > 0 && is_digit(static_cast<unsigned char>(*p));
         ++plain, ++p, --left) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
    }
    for (; left > 0 && is_digit(static_cast<unsigned char>(*p)); ++p, --left) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (overflow || v > (ULLONG_MAX - d) / 10) {
            overflow = true;  // the rest of the run only moves the scan on
        } else {
            v = v * 10 + d;
        }
    }
    if (p == digits) return FIELD_NO_MATCH;
    *field = decimal_field{negative, overflow, v};
    *s = p;
    return FIELD_OK;
}

// strtoull's value of the field.
inline unsigned long long as_unsigned64(const decimal_field& f) {
    if (f.overflow) return ULLONG_MAX;
    return f.negative ? 0 - f.magnitude : f.magnitude;
}

// strtoll's value of the field.
inline long long as_signed64(const decimal_field& f) {
    constexpr unsigned long long kMax = LLONG_MAX;
    if (!f.negative) return f.overflow || f.magnitude > kMax ? LLONG_MAX : static_cast<long long>(f.magnitude);
    if (f.overflow || f.magnitude > kMax) return LLONG_MIN;
    return -static_cast<long long>(f.magnitude);
}

// strtol's value of the field, in this build's long (32 or 64 bits).
inline long as_long(const decimal_field& f) {
    constexpr unsigned long long kMax = LONG_MAX;
    if (!f.negative) return f.overflow || f.magnitude > kMax ? LONG_MAX : static_cast<long>(f.magnitude);
    if (f.overflow || f.magnitude > kMax) return LONG_MIN;
    return -static_cast<long>(f.magnitude);
}

// A long stored into an int as the compilers of both ABIs store it: its low
// 32 bits, read as two's complement (the whole value where long is an int).
inline int low_int(long value) {
    const unsigned low = static_cast<unsigned>(static_cast<unsigned long>(value));
    if (low <= static_cast<unsigned>(INT_MAX)) return static_cast<int>(low);
    return -static_cast<int>(UINT_MAX - low) - 1;
}

// "%Ns": white space skipped, then at most `width` bytes that are not white
// space, kept in `out` (width + 1 bytes) with a NUL; `*length` is their count.
inline field_result word(const char** s, int width, char* out, int* length) {
    const char* p = skip_space(*s);
    if (*p == '\0') return FIELD_END;
    int n = 0;
    while (n < width && p[n] != '\0' && !is_space(static_cast<unsigned char>(p[n]))) ++n;
    memcpy(out, p, static_cast<size_t>(n));
    out[n] = '\0';
    *length = n;
    *s = p + n;
    return FIELD_OK;
}

// `count` unsigned conversions from `*s` on, the values stored in `out` in
// order as they convert; the rest are left untouched. Returns the number
// converted; `*ended` tells whether the input ended before the next one.
inline int unsigned_fields(const char** s, int width, int count, unsigned long long* out, bool* ended) {
    *ended = false;
    for (int i = 0; i < count; ++i) {
        decimal_field f;
        const field_result r = decimal(s, width, &f);
        if (r != FIELD_OK) {
            *ended = r == FIELD_END;
            return i;
        }
        out[i] = as_unsigned64(f);
    }
    return count;
}

}  // namespace node_scan

// sscanf(text, "%Wllu %Wllu ...", ...) with `count` conversions; width 0
// means none ("%llu").
inline int scan_unsigned(const char* text, int width, int count, unsigned long long* out) {
    bool ended;
    const int converted = node_scan::unsigned_fields(&text, width, count, out, &ended);
    return converted == 0 && ended ? EOF : converted;
}

// sscanf(text, "%Ns %Wllu %Wllu ...", word, ...): a word of at most
// `word_width` bytes (`word` holds word_width + 1), then `count` conversions
// of width `width` (0: none).
inline int scan_word_unsigned(const char* text, int word_width, char* word, int width, int count,
                              unsigned long long* out) {
    int length;
    if (node_scan::word(&text, word_width, word, &length) == node_scan::FIELD_END) return EOF;
    bool ended;
    return 1 + node_scan::unsigned_fields(&text, width, count, out, &ended);
}

// sscanf(text, "%Ns", word): `word` holds width + 1 bytes.
inline int scan_word(const char* text, int width, char* word) {
    int length;
    return node_scan::word(&text, width, word, &length) == node_scan::FIELD_END ? EOF : 1;
}

// sscanf(text, "%Wlld", value); width 0 means none.
inline int scan_signed64(const char* text, int width, long long* value) {
    node_scan::decimal_field f;
    const node_scan::field_result r = node_scan::decimal(&text, width, &f);
    if (r == node_scan::FIELD_END) return EOF;
    if (r == node_scan::FIELD_NO_MATCH) return 0;
    *value = node_scan::as_signed64(f);
    return 1;
}

// sscanf(text, "%Wd", value); width 0 means none ("%d").
inline int scan_int(const char* text, int width, int* value) {
    node_scan::decimal_field f;
    const node_scan::field_result r = node_scan::decimal(&text, width, &f);
    if (r == node_scan::FIELD_END) return EOF;
    if (r == node_scan::FIELD_NO_MATCH) return 0;
    *value = node_scan::low_int(node_scan::as_long(f));
    return 1;
}

}  // namespace android
