// Host side of the trace counters: each counter event becomes one
// "C|pid|name|value\n" line, appended to the fixture root's
// sys/kernel/tracing/trace_marker when ZELM_ROOT is set and that file is there.
//
// The marker is looked for once, at the first check, and kept open. It sits
// in a fixture root that someone else built, so the way to it must stay
// inside the root: sys, kernel and tracing are opened one at a time below the
// root without following a link (the root itself may be one), and the marker
// without following a link, without blocking (a FIFO with no reader fails
// instead of hanging the tick) and without becoming a controlling terminal.
// It is kept only when it is a regular file with a single link (a hard link
// would let the lines land in a file outside the root) that is not on one of
// the kernel's own file systems: a root that links sys to the host's /sys
// must never reach the host's real trace marker.
//
// A call's lines are gathered in one buffer and written when the call ends
// (trace_flush), so a tick costs one write instead of one per counter; a
// buffer that fills is written out first, at a line end.
#include "os/zelm_trace.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>

#include "os/node_file.h"
#include "os/zelm_os.h"

namespace android {

namespace {

// The marker's directories below the root, in the order they are opened.
const char* const kMarkerDirs[] = {"sys", "kernel", "tracing"};
constexpr char kMarkerName[] = "trace_marker";

// "C|" pid "|" name "|" value "\n": a pid has at most 10 digits, a value at
// most 19 and a sign; longer names are cut.
constexpr size_t kMaxName = 96;
constexpr size_t kLineSize = 2 + 10 + 1 + kMaxName + 1 + 20 + 1;
static_assert(kLineSize <= kHostTraceBufferSize, "a line always fits an empty buffer");

struct marker_state {
    bool looked;
    int fd;
    size_t pid_length;
    char pid[12];
};
marker_state marker = {false, -1, 0, {}};

// The lines of the call under way (and of the calls it is nested in), in order.
struct line_buffer {
    size_t length;
    char bytes[kHostTraceBufferSize];
};
line_buffer pending = {0, {}};

bool on_kernel_file_system(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return true;  // cannot tell: do not write
    const unsigned long type = static_cast<unsigned long>(fs.f_type);
    return type == TRACEFS_MAGIC || type == DEBUGFS_MAGIC || type == SYSFS_MAGIC ||
           type == PROC_SUPER_MAGIC;
}

// Writes the decimal digits of `v` ending at `end`; returns where they start.
char* digits_before(char* end, uint64_t v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// Opens the directory `name` inside `dir` (a real directory, not a link to
// one) and closes `dir`; -1 when there is none.
int open_dir_below(int dir, const char* name) {
    const int fd = retry_on_eintr([dir, name] {
        return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    close(dir);
    return fd;
}

// The marker of the fixture root, opened for appending, or -1.
int open_marker(const char* root) {
    int dir = retry_on_eintr([root] { return open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    for (const char* name : kMarkerDirs) {
        if (dir < 0) return -1;
        dir = open_dir_below(dir, name);
    }
    if (dir < 0) return -1;
    const int fd = retry_on_eintr([dir] {
        return openat(dir, kMarkerName,
                      O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    });
    close(dir);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        on_kernel_file_system(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

void look_for_marker() {
    marker.looked = true;
    const char* root = host_root();
    if (root[0] == '\0') return;  // never the host's own marker
    const int fd = open_marker(root);
    if (fd < 0) return;
    marker.fd = fd;
    char digits[12];
    char* end = digits + sizeof(digits);
    char* start = digits_before(end, static_cast<uint64_t>(getpid()));
    marker.pid_length = static_cast<size_t>(end - start);
    memcpy(marker.pid, start, marker.pid_length);
}

// Writes out the buffered lines, which end at a line end, and empties the
// buffer. The file is a regular one opened for appending, so each write lands
// whole at its end and lines of concurrent writers never interleave. A write
// that the file takes only in part (a full disk) is carried on from where it
// stopped, so that the line it cut is finished if the file takes any more;
// whatever the file refuses is dropped.
void write_pending() {
    const char* p = pending.bytes;
    size_t left = pending.length;
    pending.length = 0;
    while (left > 0) {
        const ssize_t n = retry_on_eintr([p, left] { return write(marker.fd, p, left); });
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

bool trace_counters_enabled() {
    if (!marker.looked) look_for_marker();
    return marker.fd >= 0;
}

void trace_counter(const char* name, int64_t value) {
    if (marker.fd < 0) return;
    char line[kLineSize];
    size_t n = 0;
    line[n++] = 'C';
    line[n++] = '|';
    memcpy(line + n, marker.pid, marker.pid_length);
    n += marker.pid_length;
    line[n++] = '|';
    const size_t name_length = strnlen(name, kMaxName);
    memcpy(line + n, name, name_length);
    n += name_length;
    line[n++] = '|';
    // The magnitude in unsigned arithmetic, so INT64_MIN has one too.
    const uint64_t magnitude =
        value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    char digits[20];
    char* end = digits + sizeof(digits);
    char* start = digits_before(end, magnitude);
    if (value < 0) line[n++] = '-';
    memcpy(line + n, start, static_cast<size_t>(end - start));
    n += static_cast<size_t>(end - start);
    line[n++] = '\n';
    // A line that does not fit sends the ones before it first: no write ends
    // inside a line.
    if (sizeof(pending.bytes) - pending.length < n) write_pending();
    memcpy(pending.bytes + pending.length, line, n);
    pending.length += n;
}

void trace_flush() {
    if (pending.length != 0) write_pending();
}

void host_trace_forget() {
    if (marker.fd >= 0) {
        trace_flush();
        close(marker.fd);
    }
    marker = {false, -1, 0, {}};
    pending.length = 0;
}

}  // namespace android
