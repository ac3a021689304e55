#include "sampling/node_reader.h"

#include <cstring>

#include "sampling/node_scan.h"

namespace android {

namespace {

// Leading zeros, then further digits, kept of each run of digits.
constexpr size_t kDigitsKept = 24;

char scan_char(char c) { return c == '\0' ? kNodeNulStandIn : c; }

// The shortened scan text of a whole-value node longer than a page, built as
// its bytes arrive (see node_text_from_bytes).
struct scan_text_builder {
    char* text;
    size_t length;
    bool after_space;  // the last character kept stands for a run of white space
    bool in_digits;
    bool significant;  // the current run of digits has passed its leading zeros
    size_t kept;       // digits kept of the current part of the run
};

scan_text_builder scan_text_begin(char* text) { return {text, 0, false, false, false, 0}; }

bool scan_text_full(const scan_text_builder& b) { return b.length == kNodePageSize; }

// Takes `n` more bytes of the node; false once the text is full. Never
// writes past the byte it reads, so `data` may lie in the text's free end.
bool scan_text_feed(scan_text_builder* b, const char* data, size_t n) {
    for (size_t i = 0; i < n && !scan_text_full(*b); ++i) {
        const char c = scan_char(data[i]);
        const unsigned char u = static_cast<unsigned char>(c);
        if (node_scan::is_space(u)) {
            b->in_digits = false;
            if (b->after_space) continue;
            b->after_space = true;
            b->text[b->length++] = ' ';
            continue;
        }
        b->after_space = false;
        if (node_scan::is_digit(u)) {
            if (!b->in_digits) {
                b->in_digits = true;
                b->significant = false;
                b->kept = 0;
            }
            if (!b->significant && c != '0') {
                b->significant = true;
                b->kept = 0;
            }
            if (b->kept == kDigitsKept) continue;
            ++b->kept;
        } else {
            b->in_digits = false;
        }
        b->text[b->length++] = c;
    }
    return !scan_text_full(*b);
}

void scan_text_finish(const scan_text_builder& b) { b.text[b.length] = '\0'; }

}  // namespace

ssize_t read_node(const char* path, char* buf, size_t cap) {
    node_file file;
    if (!node_open(&file, path, cap)) return -1;
    size_t total = 0;
    while (total < cap) {
        const size_t want = cap - total;
        const size_t n = node_read(&file, buf + total, want);
        total += n;
        if (n < want) break;
    }
    node_close(&file);
    return static_cast<ssize_t>(total);
}

void node_text_from_bytes(const char* data, size_t length, char* text) {
    if (length <= kNodePageSize) {
        node_page_text(data, length, text);
        return;
    }
    if (length > kAttributeReadCap) length = kAttributeReadCap;
    scan_text_builder builder = scan_text_begin(text);
    scan_text_feed(&builder, data, length);
    scan_text_finish(builder);
}

void read_node_text_on(node_file* file, char* text) {
    // A full page: there may be more. The text is shortened where it lies
    // (it never grows: each byte gives at most one character), and the node
    // is read on into the text's free end until it ends, reaches the cap or
    // the text is full.
    scan_text_builder builder = scan_text_begin(text);
    size_t start = 0;
    size_t got = kNodePageSize;
    while (scan_text_feed(&builder, text + start, got)) {
        start = builder.length;
        got = node_read(file, text + start, kNodePageSize - start);
        if (got == 0) break;
    }
    node_close(file);
    scan_text_finish(builder);
}

void line_reader_from_memory(line_reader* r, const char* data, size_t length) {
    r->file = node_file{};
    r->data = data;
    r->length = length;
    r->pos = 0;
    r->input_done = true;
}

size_t read_line_piece(line_reader* r, char* line, int size) {
    const size_t max = size > 1 ? static_cast<size_t>(size) - 1 : 0;
    size_t n = 0;
    while (n < max) {
        if (r->pos == r->length && !line_reader_refill(r)) break;
        const char* src = r->data + r->pos;
        size_t take = r->length - r->pos;
        if (take > max - n) take = max - n;
        const void* newline = memchr(src, '\n', take);
        if (newline != nullptr) take = static_cast<size_t>(static_cast<const char*>(newline) - src) + 1;
        memcpy(line + n, src, take);
        n += take;
        r->pos += take;
        if (newline != nullptr) break;
    }
    if (n > 0) line[n] = '\0';
    return n;
}

}  // namespace android
