// The /proc/schedstat count the tick runs, inline so that the tick runs it
// within its own code, right after the read (see sampling/readings.h). The
// common path and the exact piece-by-piece form share it: only the pieces
// of a line that does not lie whole in the reader's buffer go through
// read_line_piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform_profile.h"
#include "platform/platform_table.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"

namespace android {
namespace schedstat_scan {

constexpr int kReadSize = 10;  // each piece is at most 9 bytes
constexpr size_t kPieceMax = kReadSize - 1;
constexpr size_t kPieceBufferSize = 20;

// What a piece's word says for the count: a word that counts, one that does
// not, or no word at all (white space up to the piece's end or a NUL).
enum piece_word { WORD_COUNTS, WORD_OTHER, WORD_NONE };

inline bool word_counts(const char* word, platform_kind kind) {
    if (word[0] != 'c' || word[1] != 'p' || word[2] != 'u') return false;
    return kind_of(kind).active_cores != ACTIVE_CORES_SCHEDSTAT_CPU0_7 ||
           (word[3] >= '0' && word[3] <= '7');
}

// The piece `p` (`n` bytes, not NUL-terminated) as sscanf("%05s") would take
// it after fgets: the word is the first run of at most five bytes that are
// not white space, and the scan ends at a NUL.
inline piece_word word_of_piece(const char* p, size_t n, platform_kind kind) {
    size_t i = 0;
    while (i < n && node_scan::is_space(static_cast<unsigned char>(p[i]))) ++i;
    if (i == n || p[i] == '\0') return WORD_NONE;
    // Only the word's first four bytes decide, and 'c', 'p', 'u' and the
    // digits are neither white space nor NUL: they are in the word when they
    // are in the piece. (A word that starts outside ASCII is never one that
    // counts.)
    char word[5] = {};
    for (size_t k = 0; k < 4 && i + k < n; ++k) word[k] = p[i + k];
    return word_counts(word, kind) ? WORD_COUNTS : WORD_OTHER;
}

// The common path's first piece of a line: a line the kernel writes for a
// CPU starts with "cpu" and its number, the word the piece form takes from
// that piece. Any other piece is decided by word_of_piece.
inline piece_word first_piece_word(const char* p, size_t n, platform_kind kind) {
    if (n >= 4 && p[0] == 'c' && p[1] == 'p' && p[2] == 'u' &&
        node_scan::is_digit(static_cast<unsigned char>(p[3]))) {
        return word_counts(p, kind) ? WORD_COUNTS : WORD_OTHER;
    }
    return word_of_piece(p, n, kind);
}

// The common path: in the kernel's lines every piece but a line's first
// begins with a digit, or with one blank and a digit, a word that does not
// count whatever the kind. Takes such pieces of the line [data, data +
// length) from `off` on, up to the first of another shape (left to the exact
// form), and returns where they end.
inline size_t skip_plain_pieces(const char* data, size_t off, size_t length, bool* last_counts) {
    while (off < length) {
        const char* p = data + off;
        const size_t n = length - off < kPieceMax ? length - off : kPieceMax;
        const unsigned char first = static_cast<unsigned char>(p[0]);
        const bool plain = node_scan::is_digit(first) ||
                           (first == ' ' && n > 1 &&
                            node_scan::is_digit(static_cast<unsigned char>(p[1])));
#ifndef ZELM_SCAN_SELFCHECK_FAULT
        if (!plain) return off;
#else
        // Wrong on purpose, for the self-check: a piece without a word is
        // taken for one that does not count.
        if (!plain && !node_scan::is_space(first)) return off;
#endif
        *last_counts = false;
        off += n;
    }
    return off;
}

// Whether the 8 bytes from `p` hold a newline.
inline bool has_newline8(const char* p) {
    uint64_t w;
    memcpy(&w, p, sizeof(w));
    const uint64_t x = w ^ 0x0A0A0A0A0A0A0A0Aull;  // a zero byte where a newline is
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// The first "cpu" in [p, end), or a 'c' too near `end` to tell (the word may
// go on in the next read); nullptr without either. A word that counts starts
// with those three bytes within one piece, so a 'c' without them (a hex mask
// such as "0c" on a domain line) changes no count.
inline const char* find_cpu(const char* p, const char* end) {
    const char* c;
    while ((c = static_cast<const char*>(memchr(p, 'c', static_cast<size_t>(end - p)))) != nullptr &&
           end - c >= 3 && (c[1] != 'p' || c[2] != 'u')) {
        p = c + 1;
    }
    return c;
}

// The common path's CPU line, as the kernel writes it at `data` (a line's
// start; `avail` bytes where it lies): "cpuN" in its first piece and a
// counter at the start of its second, neither piece ending the line. The
// first piece's word is "cpuN", the second's a number, which does not count,
// and from there on no piece's word can count up to the next 'c': the count
// goes on at the start of that line. Returns that line's offset, with
// `*counts` telling whether the first piece counted; 0 for any other shape,
// or where no line ends before it (or before the end of what was read).
inline size_t skip_cpu_line(const char* data, size_t avail, platform_kind kind, bool* counts) {
    constexpr size_t kTwoPieces = 2 * kPieceMax;
    static_assert(kTwoPieces == 2 + 2 * sizeof(uint64_t), "two words cover the two pieces");
    if (avail <= kTwoPieces) return 0;
    if (data[0] != 'c' || data[1] != 'p' || data[2] != 'u' ||
        !node_scan::is_digit(static_cast<unsigned char>(data[3]))) {
        return 0;
    }
    if (has_newline8(data + 2) || has_newline8(data + 10)) return 0;  // a shorter piece
    const char* second = data + kPieceMax;
#ifndef ZELM_SCAN_SELFCHECK_FAULT
    if (!node_scan::is_digit(static_cast<unsigned char>(second[0])) &&
        !(second[0] == ' ' && node_scan::is_digit(static_cast<unsigned char>(second[1])))) {
        return 0;
    }
#else
    // Wrong on purpose, for the self-check: a second piece of blanks is taken
    // for a number.
    if (!node_scan::is_digit(static_cast<unsigned char>(second[0])) && second[0] != ' ') return 0;
#endif
    const char* from = data + kTwoPieces;
    // (A 'c' of a mask stops the jump at its line; count_cpus's search
    // for "cpu" takes the count on from there.)
    const char* c = static_cast<const char*>(memchr(from, 'c', avail - kTwoPieces));
    const char* line = c != nullptr ? c : data + avail;
    while (line > from && line[-1] != '\n') --line;
    if (line == from) return 0;  // no line ends first: left to the piece walk
    *counts = word_counts(data, kind);
    return static_cast<size_t>(line - data);
}

// The kernel lists one "cpuN ..." line per online CPU; a line longer than a
// piece arrives in several, each scanned on its own. A piece without a word
// keeps the word of the piece before. The count and whether the last word
// counted are all that carries from piece to piece, so the common path
// (`fast`) never needs to scan again: it takes the plain pieces of a line
// lying whole in the reader's buffer at a glance, and every other piece
// exactly as the exact form (`fast` false) does, with the same state.
inline int32_t count_cpus(line_reader* reader, platform_kind kind, bool fast) {
    const kind_record& rule = kind_of(kind);
    if (!counts_schedstat(rule)) return 0;  // no count rule: nothing is read
    const int32_t cap = rule.active_cores_cap;
    int32_t count = 0;
    bool last_counts = false;  // the word starts empty
    while (count < cap) {
        const char* data;
        size_t avail = line_reader_peek(reader, &data);
        if (avail == 0) break;
        if (!last_counts) {
            // Without a 'c' no piece of a line holds a word that counts, and a
            // piece without a word repeats the last one, which does not: go
            // to the line of the next 'c' (on the common path, of the next
            // "cpu"). `data` is always a line's start.
            const char* c = fast ? find_cpu(data, data + avail)
                                 : static_cast<const char*>(memchr(data, 'c', avail));
            const char* stop = c != nullptr ? c : data + avail;
            const char* line = stop;
            while (line > data && line[-1] != '\n') --line;
            if (line > data) {
                line_reader_skip(reader, static_cast<size_t>(line - data));
                avail -= static_cast<size_t>(line - data);
                data = line;
                if (c == nullptr) continue;  // only whole lines were skipped
            }
        }
        if (fast) {
            // From CPU line to CPU line while they have the kernel's shape.
            size_t off = 0;
            size_t next;
            bool counts;
            while (count < cap && (next = skip_cpu_line(data + off, avail - off, kind, &counts)) > 0) {
                if (counts) ++count;
                off += next;
            }
            if (off > 0) {
                last_counts = false;
                line_reader_skip(reader, off);
                continue;
            }
        }
        const void* newline = memchr(data, '\n', avail);
        if (newline == nullptr) {
            // The line goes on past what has been read: its pieces are put
            // together by the reader, up to the one that ends the line.
            char piece[kPieceBufferSize];
            size_t n = 0;
            while (count < cap && (n = read_line_piece(reader, piece, kReadSize)) > 0) {
                const piece_word w = word_of_piece(piece, n, kind);
                if (w != WORD_NONE) last_counts = w == WORD_COUNTS;
                if (last_counts) ++count;
                if (piece[n - 1] == '\n') break;
            }
            if (n == 0) break;
            continue;
        }
        // A whole line where it lies: its pieces start every nine bytes.
        const size_t length = static_cast<size_t>(static_cast<const char*>(newline) - data) + 1;
        size_t off = 0;
        while (off < length && count < cap) {
            const size_t n = length - off < kPieceMax ? length - off : kPieceMax;
            const piece_word w = fast && off == 0 ? first_piece_word(data, n, kind)
                                                  : word_of_piece(data + off, n, kind);
            if (w != WORD_NONE) last_counts = w == WORD_COUNTS;
            if (last_counts) ++count;
            off += n;
            if (fast && count < cap) off = skip_plain_pieces(data, off, length, &last_counts);
        }
        line_reader_skip(reader, off);
    }
    return count;
}

}  // namespace schedstat_scan

// The online CPUs counted in /proc/schedstat, capped by the kind, on the
// common path (`fast`) or in the exact form alone.
inline int32_t scan_schedstat(line_reader* reader, platform_kind kind, bool fast) {
    return schedstat_scan::count_cpus(reader, kind, fast);
}

}  // namespace android
