// In-memory side of the OS seam, for fuzz and test builds only: kernel nodes
// served from a table that the harness fills, so a tick costs no system call
// and a fuzzer can lay a whole device per input without touching a file
// system.
//
// Built into its own copy of the library's code (ZELM_MEMORY_NODES; see
// CMakeLists.txt), never into the device or host library. It keeps the
// host side's contract as the readers see it:
// - a path that is not in the table fails to open (ENOENT);
// - a file node reads its bytes from the start on every open, in reads of at
//   most its per-read limit when it has one (short reads, as the kernel gives
//   a sysfs attribute or a procfs file record by record);
// - a directory opens, and every read of it fails with EISDIR;
// - a FIFO opens without waiting; its bytes, if any, are read once, by
//   whichever descriptor reads first, after which a read fails with EAGAIN
//   (a writer that holds it without writing); it cannot seek (ESPIPE);
// - system properties come from the node "/system/build.prop", read through
//   the seam by the host's own build.prop layer;
// - what the library writes to standard output is kept (the last message)
//   and counted, not written.
//
// The table holds views: the bytes stay the caller's and must outlive the
// node (until it is replaced, removed or the table cleared). Everything is of
// fixed capacity; nothing here allocates. Descriptors are counted, and are
// numbers no kernel hands out (kMemoryFdBase and up), so a leak, a double
// close or a descriptor of the other kind shows.
#pragma once

#include <cstddef>

namespace android {

constexpr size_t kMemoryMaxNodes = 64;
constexpr size_t kMemoryMaxPath = 128;     // bytes of a path, its NUL included
constexpr int kMemoryMaxOpen = 16;         // descriptors open at once
constexpr int kMemoryFdBase = 1 << 28;     // above any descriptor a kernel gives

enum memory_node_kind { MEMORY_FILE, MEMORY_DIRECTORY, MEMORY_FIFO };

// What the seam has handed out since the last memory_nodes_reset_counts().
struct memory_node_counts {
    long opens;          // successful open_node calls
    long failed_opens;   // absent nodes, table of descriptors full
    long closes;         // successful closes
    long reads;          // read and pread calls on a valid descriptor
    long bad_calls;      // read, pread or close of a descriptor not open
    int open_now;        // descriptors open at this moment
    long stdout_writes;  // messages written to standard output
};

// Sets node `path` to a file of `length` bytes at `data` (a view, see above),
// replacing whatever stands at that path. `max_read` > 0 caps every read of
// it at that many bytes. False when the path is too long or the table full.
bool memory_node_put(const char* path, const char* data, size_t length, size_t max_read = 0);
// Sets node `path` to a directory.
bool memory_node_put_directory(const char* path);
// Sets node `path` to a FIFO holding `length` bytes not yet read.
bool memory_node_put_fifo(const char* path, const char* data = nullptr, size_t length = 0);
// Removes node `path`, if it is there; descriptors open on it keep reading
// what it held when they were opened, as an unlinked file does.
void memory_node_remove(const char* path);
// Removes every node. Open descriptors stay open (and counted).
void memory_nodes_clear();

memory_node_counts memory_nodes_counts();
// Counts back to zero, open_now excepted: it is what is open. The nodes'
// read counts go back to zero as well.
void memory_nodes_reset_counts();

// The read and pread calls made on descriptors of one node since it was set
// or the counts were reset: all of them, those that gave no byte (the end, a
// read of zero bytes, an error) and the bytes they gave. A read made after
// the node was replaced or removed counts for neither.
struct memory_node_reads {
    long reads;
    long empty_reads;
    size_t bytes;
};
// The read counts of node `path`; all zero when there is no such node.
memory_node_reads memory_node_read_counts(const char* path);

// The last message written to standard output since the counts were reset
// (its first kMemoryMaxStdout bytes), "" when none was.
constexpr size_t kMemoryMaxStdout = 128;
const char* memory_stdout_last();

// True when `fd` is a number this side hands out (open or not).
bool is_memory_fd(int fd);

}  // namespace android
