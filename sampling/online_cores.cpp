// Online CPU count from /proc/schedstat and the CPU of the heaviest task.
#include <cstdio>
#include <cstring>

#include "os/node_file.h"
#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"

namespace android {

namespace {

constexpr int kReadSize = 10;  // each piece is at most 9 bytes
constexpr size_t kPieceMax = kReadSize - 1;
constexpr size_t kPieceBufferSize = 20;
constexpr int32_t kHeavyTaskUnknown = 4;  // passes every floor

// What a piece's word says for the count: a word that counts, one that does
// not, or no word at all (white space up to the piece's end or a NUL).
enum piece_word { WORD_COUNTS, WORD_OTHER, WORD_NONE };

bool word_counts(const char* word, platform_kind kind) {
    if (word[0] != 'c' || word[1] != 'p' || word[2] != 'u') return false;
    return kind_of(kind).active_cores != ACTIVE_CORES_SCHEDSTAT_CPU0_7 ||
           (word[3] >= '0' && word[3] <= '7');
}

// The piece `p` (`n` bytes, not NUL-terminated) as sscanf("%05s") would take
// it after fgets: the word is the first run of at most five bytes that are
// not white space, and the scan ends at a NUL.
piece_word word_of_piece(const char* p, size_t n, platform_kind kind) {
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
piece_word first_piece_word(const char* p, size_t n, platform_kind kind) {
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
size_t skip_plain_pieces(const char* data, size_t off, size_t length, bool* last_counts) {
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

// The kernel lists one "cpuN ..." line per online CPU; a line longer than a
// piece arrives in several, each scanned on its own. A piece without a word
// keeps the word of the piece before. The count and whether the last word
// counted are all that carries from piece to piece, so the common path
// (`fast`) never needs to scan again: it takes the plain pieces of a line
// lying whole in the reader's buffer at a glance, and every other piece
// exactly as the exact form (`fast` false) does, with the same state.
int32_t scan_schedstat(line_reader* reader, platform_kind kind, bool fast) {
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
            // to the line of the next 'c'. `data` is always a line's start.
            const char* c = static_cast<const char*>(memchr(data, 'c', avail));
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

void write_schedstat_failure() {
    // One line, at once: earlier buffered output first, then the message in
    // a single write, so no stream buffer is ever set up on the tick's path.
    static const char kMessage[] = "open schedstat fail!\n";
    write_stdout(kMessage, sizeof(kMessage) - 1);
}

int32_t scan_heavy_task_cpu(const char* text) {
    int value = kHeavyTaskUnknown;
    scan_int(text, 0, &value);
    return value;
}

}  // namespace

int32_t parse_schedstat(const char* data, size_t length, platform_kind kind) {
    // Past the cap the node has ended, as it has for the reading of the node.
    if (length > kSchedstatReadCap) length = kSchedstatReadCap;
    line_reader reader;
    line_reader_from_memory(&reader, data, length);
    return scan_schedstat(&reader, kind, true);
}

int32_t parse_schedstat_exact(const char* data, size_t length, platform_kind kind) {
    if (length > kSchedstatReadCap) length = kSchedstatReadCap;
    line_reader reader;
    line_reader_from_memory(&reader, data, length);
    return scan_schedstat(&reader, kind, false);
}

int32_t parse_heavy_task_cpu(const char* data, size_t length) {
    char text[kNodeTextSize];
    node_text_from_bytes(data, length, text);
    return scan_heavy_task_cpu(text);
}

int32_t count_online_cores() {
    line_reader reader;
    if (!line_reader_open(&reader, kSchedstat, kSchedstatReadCap)) {
        write_schedstat_failure();
        return -1;
    }
    int32_t count = scan_schedstat(&reader, g_profile.kind, true);
    line_reader_close(&reader);
    return count;
}

void read_heavy_task_cpu(tick_sample* sample) {
    sample->heavy_task_cpu = kHeavyTaskUnknown;
    const platform_rules& rules = g_profile.rules;
    sample->heavy_task_floor = rules.heavy_task_floor;
    if (!rules.reads_heavy_task) return;  // no floor: the node is not read
    char text[kNodeTextSize];
    if (read_node_text(kHeavyTaskNode, text)) sample->heavy_task_cpu = scan_heavy_task_cpu(text);
}

}  // namespace android
