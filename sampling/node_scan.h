// Hand-made scans for the few formats the tick uses. Each gives what sscanf
// gives with its format on the same C string in the C locale: the same
// values stored, the same fields left untouched and the same result (the
// number of conversions, or EOF when the input ends before the first).
//
// sscanf costs a few hundred nanoseconds a call even on a short string, and
// the tick scans every line of /proc/stat it reads and one value in each of
// its other nodes. These scans take the plain form of a field only: where
// a number starts with a sign or runs past what is known to fit, or a byte
// outside ASCII turns up in a field, they give scan_declined with nothing
// stored, and the caller runs sscanf itself. Every unusual input is still
// scanned by the C library.
#pragma once

#include <cstdio>
#include <cstring>

namespace android {

constexpr int scan_declined = -2;

namespace node_scan {

// The white space of the C locale: ' ', \t, \n, \v, \f, \r.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

inline const char* skip_space(const char* s) {
    while (is_space(static_cast<unsigned char>(*s))) ++s;
    return s;
}

enum field_result { FIELD_OK, FIELD_END, FIELD_NO_MATCH, FIELD_DECLINED };

// One decimal conversion of at most `width` characters (0: no limit), white
// space skipped first. An unlimited run of more than `fits` digits declines.
// On FIELD_OK `*s` moves past the digits.
inline field_result decimal(const char** s, int width, int fits, unsigned long long* value) {
    const char* p = skip_space(*s);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\0') return FIELD_END;
    if (c == '+' || c == '-' || c >= 0x80) return FIELD_DECLINED;
    if (!is_digit(c)) return FIELD_NO_MATCH;
    const int limit = width > 0 ? width : fits;
    unsigned long long v = 0;
    int n = 0;
    while (n < limit && is_digit(static_cast<unsigned char>(p[n]))) {
        v = v * 10 + static_cast<unsigned>(p[n] - '0');
        ++n;
    }
    if (width == 0 && is_digit(static_cast<unsigned char>(p[n]))) return FIELD_DECLINED;
    *value = v;
    *s = p + n;
    return FIELD_OK;
}

// "%Ns": white space skipped, then at most `width` bytes that are not white
// space, kept in `out` (width + 1 bytes) with a NUL; `*length` is their count.
inline field_result word(const char** s, int width, char* out, int* length) {
    const char* p = skip_space(*s);
    if (*p == '\0') return FIELD_END;
    int n = 0;
    while (n < width && p[n] != '\0' && !is_space(static_cast<unsigned char>(p[n]))) {
        if (static_cast<unsigned char>(p[n]) >= 0x80) return FIELD_DECLINED;
        ++n;
    }
    memcpy(out, p, static_cast<size_t>(n));
    out[n] = '\0';
    *length = n;
    *s = p + n;
    return FIELD_OK;
}

// `count` (at most 8) decimal conversions after an optional word: the values
// that convert are stored in `out`, in order; the rest are left untouched.
// Returns the conversions made (the word counting one), EOF, or scan_declined
// with nothing stored.
inline int fields(const char* text, int word_width, char* word_out, int width, int fits, int count,
                  unsigned long long* out) {
    char w[16];
    unsigned long long v[8];
    const char* p = text;
    int done = 0;
    int word_length = 0;
    if (word_width > 0) {
        const field_result r = word(&p, word_width, w, &word_length);
        if (r == FIELD_DECLINED) return scan_declined;
        if (r == FIELD_END) return EOF;
    }
    int converted = 0;
    while (converted < count) {
        const field_result r = decimal(&p, width, fits, &v[converted]);
        if (r == FIELD_DECLINED) return scan_declined;
        if (r == FIELD_END && word_width == 0 && converted == 0) return EOF;
        if (r != FIELD_OK) break;
        ++converted;
    }
    if (word_width > 0) {
        memcpy(word_out, w, static_cast<size_t>(word_length) + 1);
        done = 1;
    }
    for (int i = 0; i < converted; ++i) out[i] = v[i];
    return done + converted;
}

}  // namespace node_scan

// sscanf(text, "%Wllu %Wllu ...", ...) with `count` conversions (at most 8);
// width 0 means none ("%llu").
inline int scan_unsigned(const char* text, int width, int count, unsigned long long* out) {
    return node_scan::fields(text, 0, nullptr, width, 19, count, out);
}

// sscanf(text, "%Ns %Wllu %Wllu ...", word, ...): a word of at most
// `word_width` bytes, then `count` conversions (at most 8) of width `width`.
inline int scan_word_unsigned(const char* text, int word_width, char* word, int width, int count,
                              unsigned long long* out) {
    return node_scan::fields(text, word_width, word, width, 19, count, out);
}

// sscanf(text, "%Wlld", value) for a width of at most 18.
inline int scan_signed64(const char* text, int width, long long* value) {
    unsigned long long v;
    const int r = node_scan::fields(text, 0, nullptr, width, 18, 1, &v);
    if (r == 1) *value = static_cast<long long>(v);
    return r;
}

// sscanf(text, "%d", value).
inline int scan_int(const char* text, int* value) {
    unsigned long long v;
    const int r = node_scan::fields(text, 0, nullptr, 0, 9, 1, &v);
    if (r == 1) *value = static_cast<int>(v);
    return r;
}

}  // namespace android
