// Host side of the trace counters: each counter event is appended as one
// "C|pid|name|value\n" line, in one write, to the fixture root's
// sys/kernel/tracing/trace_marker, when ZELM_ROOT is set and that file exists.
//
// The marker is looked for once, at the first check, and kept open. It sits
// in a fixture root that someone else built, so it is opened without
// following a link, without blocking (a FIFO with no reader fails instead of
// hanging the tick), without becoming a controlling terminal, and kept only
// when it is a regular file that is not on one of the kernel's own file
// systems: a root that links sys to the host's /sys must never reach the
// host's real trace marker.
#include "os/zelm_trace.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "os/node_file.h"
#include "os/zelm_os.h"

namespace android {

namespace {

constexpr char kMarkerNode[] = "/sys/kernel/tracing/trace_marker";

// "C|" pid "|" name "|" value "\n": a pid has at most 10 digits, a value at
// most 19 and a sign; longer names are cut.
constexpr size_t kMaxName = 96;
constexpr size_t kLineSize = 2 + 10 + 1 + kMaxName + 1 + 20 + 1;

struct marker_state {
    bool looked;
    int fd;
    size_t pid_length;
    char pid[12];
};
marker_state marker = {false, -1, 0, {}};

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

void look_for_marker() {
    marker.looked = true;
    const char* root = host_root();
    const size_t root_length = strlen(root);
    if (root_length == 0) return;  // never the host's own marker
    char path[PATH_MAX];
    if (root_length + sizeof(kMarkerNode) > sizeof(path)) return;
    memcpy(path, root, root_length + 1);
    memcpy(path + root_length, kMarkerNode, sizeof(kMarkerNode));  // its NUL included

    const int fd = retry_on_eintr([&path] {
        return open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    });
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || on_kernel_file_system(fd)) {
        close(fd);
        return;
    }
    marker.fd = fd;
    char digits[12];
    char* end = digits + sizeof(digits);
    char* start = digits_before(end, static_cast<uint64_t>(getpid()));
    marker.pid_length = static_cast<size_t>(end - start);
    memcpy(marker.pid, start, marker.pid_length);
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
    // One write per line, so lines of concurrent writers never interleave; a
    // line the file will not take is dropped, never split over two writes.
    retry_on_eintr([&] { return write(marker.fd, line, n); });
}

void host_trace_forget() {
    if (marker.fd >= 0) close(marker.fd);
    marker = {false, -1, 0, {}};
}

}  // namespace android
