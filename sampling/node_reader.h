// The one way the tick reads a kernel node: no stdio streams (they allocate on
// open), one descriptor opened O_CLOEXEC and closed before the reading
// returns, stack buffers only.
//
// Two shapes of node:
// - whole-value nodes (sysfs attributes such as gpuclk or scaling_cur_freq),
//   read whole and scanned once, as fscanf would scan the file;
// - line-structured nodes (/proc/stat, /proc/schedstat), read in fgets-sized
//   pieces, each scanned on its own.
// Both work over a descriptor or over bytes in memory, so the parsers built on
// them are pure functions that tests and fuzzers can feed directly.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace android {

// A sysfs attribute never shows more than one page, so one page holds all a
// scan of a whole-value node can look at; anything after it is not read.
constexpr size_t kNodePageSize = 4096;
// A whole-value node's scan text: the page and its terminating NUL.
constexpr size_t kNodeTextSize = kNodePageSize + 1;

// Reads the whole-value node at `path` (a device path) into `buf`, at most
// `cap` bytes. Reading stops at a short read (the end: a sysfs attribute
// shows its value in one piece, and a regular file has no more), at a full
// buffer or at a read error: a directory opens but cannot be read, which is
// an empty input, as it is for fscanf. Returns the number of bytes read, or
// -1 when the node cannot be opened. The descriptor is closed before
// returning.
ssize_t read_node(const char* path, char* buf, size_t cap);

// Turns node bytes into a string that sscanf scans exactly as fscanf scans
// the file: fscanf takes a NUL byte for an ordinary character that no
// conversion accepts, sscanf for the end of the input, so NULs become 0x01
// (neither a space nor part of any number or word a scan here accepts). At
// most kNodePageSize bytes are taken; `text` holds kNodeTextSize bytes and
// may be `data` itself.
void node_text_from_bytes(const char* data, size_t length, char* text);

// read_node + node_text_from_bytes into `text` (kNodeTextSize bytes).
// False when the node cannot be opened.
bool read_node_text(const char* path, char* text);

// fgets(line, size, f) over a descriptor or a memory buffer. The descriptor
// is read in chunks until a read returns nothing (or fails, which ends the
// input the same way); a line-structured reading that has what it needs
// stops early and reads no further.
constexpr size_t kLineChunkSize = 4096;

struct line_reader {
    int fd;              // -1 for a memory source, or once closed
    const char* data;    // bytes not yet handed out: the chunk, or the memory source
    size_t length;
    size_t pos;
    bool input_done;     // the source is exhausted: no further read(2)
    char chunk[kLineChunkSize];
};

void line_reader_from_memory(line_reader* reader, const char* data, size_t length);
// False when the node cannot be opened; the reader then holds no descriptor.
bool line_reader_open(line_reader* reader, const char* path);
void line_reader_close(line_reader* reader);

// The bytes not yet handed out, read from the descriptor when none are left:
// sets `*data` and returns their number, 0 at the end of the input. A scan
// that can take whole lines where they lie uses this with line_reader_skip
// instead of copying piece by piece.
size_t line_reader_peek(line_reader* reader, const char** data);
// Hands out `n` of the bytes that line_reader_peek showed.
void line_reader_skip(line_reader* reader, size_t n);

// Stores in `line` the next piece of at most size - 1 bytes, stopping after a
// newline, and a terminating NUL, as fgets does; NUL bytes of the input are
// copied like any other, so a scan of the piece ends at the first of them, as
// it does after fgets. Returns the piece's length, or 0, with `line`
// untouched, when no byte is left (where fgets returns NULL). `size` must be
// at least 2.
size_t read_line_piece(line_reader* reader, char* line, int size);

}  // namespace android
