#include "sampling/node_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/zelm_os.h"

namespace android {

namespace {

// Replaces the character that sscanf would take for the end of the input.
constexpr char kNulStandIn = '\x01';

ssize_t read_retrying(int fd, char* buf, size_t cap) {
    ssize_t n;
    do {
        n = read(fd, buf, cap);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool refill(line_reader* r) {
    if (r->input_done || r->fd < 0) return false;
    ssize_t n = read_retrying(r->fd, r->chunk, sizeof(r->chunk));
    if (n <= 0) {
        // End of file, or a read error (EISDIR, EIO): the input ends here, as
        // it does for fgets.
        r->input_done = true;
        return false;
    }
    // A short read is not the end here: a procfs file made of records
    // (/proc/schedstat has one per CPU) hands out as many whole records as
    // fit its page on each read, so only a read of nothing ends the input.
    r->data = r->chunk;
    r->length = static_cast<size_t>(n);
    r->pos = 0;
    return true;
}

}  // namespace

ssize_t read_node(const char* path, char* buf, size_t cap) {
    int fd = open_node(path);
    if (fd < 0) return -1;
    size_t total = 0;
    while (total < cap) {
        size_t want = cap - total;
        ssize_t n = read_retrying(fd, buf + total, want);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < want) break;
    }
    close(fd);
    return static_cast<ssize_t>(total);
}

void node_text_from_bytes(const char* data, size_t length, char* text) {
    if (length > kNodePageSize) length = kNodePageSize;
    for (size_t i = 0; i < length; ++i) text[i] = data[i] == '\0' ? kNulStandIn : data[i];
    text[length] = '\0';
}

bool read_node_text(const char* path, char* text) {
    ssize_t n = read_node(path, text, kNodePageSize);
    if (n < 0) return false;
    node_text_from_bytes(text, static_cast<size_t>(n), text);
    return true;
}

void line_reader_from_memory(line_reader* r, const char* data, size_t length) {
    r->fd = -1;
    r->data = data;
    r->length = length;
    r->pos = 0;
    r->input_done = true;
}

bool line_reader_open(line_reader* r, const char* path) {
    r->fd = open_node(path);
    r->data = r->chunk;
    r->length = 0;
    r->pos = 0;
    r->input_done = false;
    return r->fd >= 0;
}

void line_reader_close(line_reader* r) {
    if (r->fd >= 0) close(r->fd);
    r->fd = -1;
    r->input_done = true;
}

size_t line_reader_peek(line_reader* r, const char** data) {
    if (r->pos == r->length && !refill(r)) return 0;
    *data = r->data + r->pos;
    return r->length - r->pos;
}

void line_reader_skip(line_reader* r, size_t n) { r->pos += n; }

size_t read_line_piece(line_reader* r, char* line, int size) {
    const size_t max = size > 1 ? static_cast<size_t>(size) - 1 : 0;
    size_t n = 0;
    while (n < max) {
        if (r->pos == r->length && !refill(r)) break;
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
