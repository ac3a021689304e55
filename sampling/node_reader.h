// The one way the tick reads a kernel node, over the node helper of the OS
// seam (os/node_file.h): one descriptor opened without waiting and closed
// before the reading returns, every reading bounded by its kind's cap, stack
// buffers only.
//
// Two shapes of node:
// - whole-value nodes (sysfs attributes such as gpuclk or scaling_cur_freq),
//   scanned once, as fscanf would scan the file;
// - line-structured nodes (/proc/stat, /proc/schedstat), read in fgets-sized
//   pieces, each scanned on its own.
// Both work over a descriptor or over bytes in memory, so the parsers built on
// them are pure functions that tests and fuzzers can feed directly.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "os/node_file.h"

namespace android {

// A sysfs attribute shows its value in one page at most, so one read of a
// page holds a real node whole: that one read is all a reading costs. A
// longer node (only a fixture or a device file can be one) is read on, as a
// stream, up to the attribute cap.
constexpr size_t kNodePageSize = 4096;
// A whole-value node's scan text: at most a page of characters and a NUL.
constexpr size_t kNodeTextSize = kNodePageSize + 1;
// What a NUL byte of a whole-value node becomes in its scan text: neither a
// space nor part of any number or word a scan here accepts.
constexpr char kNodeNulStandIn = '\x01';

// Reads the node at `path` (a device path) into `buf`, at most `cap` bytes.
// Reading stops at a short read (the end: a sysfs attribute shows its value
// in one piece, and a regular file has no more), at a full buffer, or where
// the node ends as node_read says. Returns the number of bytes read, or -1
// when the node cannot be opened. The descriptor is closed before returning.
ssize_t read_node(const char* path, char* buf, size_t cap);

// Turns a whole-value node's bytes into a string that sscanf scans exactly
// as fscanf scans the node's file:
// - fscanf takes a NUL byte for an ordinary character that no conversion
//   accepts, sscanf for the end of the input, so NULs become 0x01 (neither a
//   space nor part of any number or word a scan here accepts);
// - only the first kAttributeReadCap bytes count: past them the node has
//   ended;
// - a node of up to a page is taken as it is. A longer one is shortened
//   without changing what any of the whole-value scans ("%10lld", "%10llu",
//   "%10llu %10llu", "%d", "%02d") give: each run of white space stands as
//   one space (a scan skips any run alike), and in each run of digits at most
//   24 leading zeros and 24 further digits are kept (a conversion of width 10
//   or less looks at 20 characters of a run at most, and a "%d" gives the
//   same value, or overflows alike, for any longer run). The text ends when
//   it holds a page: every scan has decided within its first hundred
//   characters.
// `text` holds kNodeTextSize bytes and may be `data` itself when `length` is
// at most a page.
void node_text_from_bytes(const char* data, size_t length, char* text);

// The node at `path` as node_text_from_bytes makes its bytes, into `text`
// (kNodeTextSize bytes): one read for a node of less than a page, a stream
// up to the attribute cap otherwise. False when the node cannot be opened.
// Inline for the one read of a real node, as each reading's open, read and
// close are: a call between files returns cold after every system call.
bool read_node_text(const char* path, char* text);

// node_text_from_bytes for a node of at most a page: its bytes as they are,
// NULs replaced. `text` may be `data` itself.
inline void node_page_text(const char* data, size_t length, char* text) {
    for (size_t i = 0; i < length; ++i) text[i] = data[i] == '\0' ? kNodeNulStandIn : data[i];
    text[length] = '\0';
}

// The rest of read_node_text after a first read that filled the page: `file`
// is open, `text` holds the page; the node is read on and closed.
void read_node_text_on(node_file* file, char* text);

inline bool read_node_text(const char* path, char* text) {
    node_file file;
    if (!node_open(&file, path, kAttributeReadCap)) return false;
    // The one read of a real node: it shows its value whole, in less than a page.
    const size_t n = node_read(&file, text, kNodePageSize);
    if (n == kNodePageSize) {
        read_node_text_on(&file, text);
        return true;
    }
    node_close(&file);
    node_page_text(text, n, text);
    return true;
}

// fgets(line, size, f) over a descriptor or a memory buffer. The descriptor
// is read in chunks until the node ends (a read of nothing, the cap, or a
// node with no data to give now); a line-structured reading that has what it
// needs stops early and reads no further.
constexpr size_t kLineChunkSize = 4096;

struct line_reader {
    node_file file;      // not open for a memory source, or once closed
    const char* data;    // bytes not yet handed out: the chunk, or the memory source
    size_t length;
    size_t pos;
    bool input_done;     // the source is exhausted: no further read(2)
    // On a cache line's start: the kernel copies a chunk in with string
    // moves, which are slower into a buffer that starts inside a line (here
    // about 15 ns on each 4 KiB read of /proc/stat and /proc/schedstat).
    alignas(64) char chunk[kLineChunkSize];
};

void line_reader_from_memory(line_reader* reader, const char* data, size_t length);
// The open, the reads and the close are inline, as are the three below: a
// call into another file right after a system call is paid cold on every
// one, and the /proc/schedstat count calls them once a line.

// A reader over a node already open; it takes the descriptor over.
inline void line_reader_from_file(line_reader* r, node_file file) {
    r->file = file;
    r->data = r->chunk;
    r->length = 0;
    r->pos = 0;
    r->input_done = file.fd < 0;
}

// False when the node cannot be opened; the reader then holds no descriptor.
// At most `cap` bytes are read.
inline bool line_reader_open(line_reader* r, const char* path, size_t cap) {
    node_file file;
    const bool opened = node_open(&file, path, cap);
    line_reader_from_file(r, file);
    return opened;
}

inline void line_reader_close(line_reader* r) {
    node_close(&r->file);
    r->input_done = true;
}

// Reads the next chunk once every byte read has been handed out: false, with
// the input marked done, at its end. For line_reader_peek.
inline bool line_reader_refill(line_reader* r) {
    if (r->input_done) return false;
    const size_t n = node_read(&r->file, r->chunk, sizeof(r->chunk));
    if (n == 0) {
        // The end, the cap, a node with nothing to give now, or a read error
        // (EISDIR, EIO): the input ends here, as it does for fgets.
        r->input_done = true;
        return false;
    }
    // A short read is not the end here: a procfs file made of records
    // (/proc/schedstat has one per CPU) hands out as many whole records as
    // fit its page on each read, so only a read of nothing ends the input.
    r->data = r->chunk;
    r->length = n;
    r->pos = 0;
    return true;
}

// The bytes not yet handed out, read from the descriptor when none are left:
// sets `*data` and returns their number, 0 at the end of the input. A scan
// that can take whole lines where they lie uses this with line_reader_skip
// instead of copying piece by piece.
inline size_t line_reader_peek(line_reader* reader, const char** data) {
    if (reader->pos == reader->length && !line_reader_refill(reader)) return 0;
    *data = reader->data + reader->pos;
    return reader->length - reader->pos;
}
// Hands out `n` of the bytes that line_reader_peek showed.
inline void line_reader_skip(line_reader* reader, size_t n) { reader->pos += n; }
// True when the source holds no bytes beyond those the reader has: a memory
// source, or a node whose end a read has shown. A scan that decides from the
// bytes line_reader_peek showed whether a line is complete needs it.
inline bool line_reader_input_ended(const line_reader* reader) { return reader->input_done; }

// Stores in `line` the next piece of at most size - 1 bytes, stopping after a
// newline, and a terminating NUL, as fgets does; NUL bytes of the input are
// copied like any other, so a scan of the piece ends at the first of them, as
// it does after fgets. Returns the piece's length, or 0, with `line`
// untouched, when no byte is left (where fgets returns NULL). `size` must be
// at least 2.
size_t read_line_piece(line_reader* reader, char* line, int size);

}  // namespace android
