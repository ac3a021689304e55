// Reading a kernel node: the one open-and-read helper under every reader of
// the library (the tick's readings, initialisation's kernel_max and online
// list, the host's build.prop). No stdio streams (they allocate on open); a
// node is opened, read and closed within one step.
//
// What a node may hold is not trusted to end or to answer: opening never
// waits, a node that has no data to give now reads as ended, and every
// reading takes at most its kind's cap of bytes, past which the node reads as
// if it ended there.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "os/zelm_os.h"

namespace android {

// Read caps by kind of node, each far above the largest real file of its kind
// so that no real node ever reaches it, and small enough that a node standing
// for an endless source (/dev/zero, /dev/urandom, /proc/self/pagemap) costs a
// tick a few milliseconds at most:
// - a sysfs attribute (GPU clock and load, scaling_cur_freq, heavy_task_cpu,
//   kernel_max) is shown by the kernel in one page (4 KiB) at most: 64 KiB;
// - /proc/stat is a few KiB on a phone (a line a CPU and the interrupt
//   counts) and stays in the hundreds of KiB on the largest servers; the
//   reading stops after its last CPU's line anyway: 1 MiB;
// - /proc/schedstat holds about 1 KiB a CPU (the CPU's line and one a
//   scheduling domain), some 200 KiB on a 192-CPU server; the count stops at
//   its fourth or eighth CPU: 1 MiB;
// - build.prop (host only) is 5 to 100 KiB on real builds: 1 MiB.
constexpr size_t kAttributeReadCap = size_t{64} * 1024;
constexpr size_t kProcStatReadCap = size_t{1024} * 1024;
constexpr size_t kSchedstatReadCap = size_t{1024} * 1024;
constexpr size_t kBuildPropReadCap = size_t{1024} * 1024;

// A system call retried for as long as a signal interrupts it (a negative
// result with EINTR); its result otherwise.
template <typename Call>
auto retry_on_eintr(Call call) -> decltype(call()) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// The one open(2) of a node, at the path as it stands: what the two sides'
// open_node (os/zelm_os.h) make once the path is known.
inline int open_node_path(const char* real_path) {
    // O_NONBLOCK so that opening never waits: a FIFO without a writer would
    // block open() for ever. sysfs, procfs and regular files ignore the flag,
    // so real nodes read exactly as without it. It stays set for the reads:
    // clearing it would cost a system call per node and let a FIFO whose
    // writer holds it without writing (or a terminal) block the read instead;
    // with it such a node answers EAGAIN, which reads as its end. O_NOCTTY: a
    // terminal at a node must never become the process's controlling one.
    return retry_on_eintr([real_path] {
        return open(real_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    });
}

}  // namespace android

#if !defined(ZELM_DEVICE) && !defined(ZELM_MEMORY_NODES)
#include "os/host/open_node_host.h"
#endif

namespace android {

struct node_file {
    int fd = -1;      // -1 when not open
    size_t left = 0;  // bytes the cap still allows
};

// Opens the node at `path` (a device path) for reading at most `cap` bytes.
// False, with nothing to close, when it cannot be opened.
inline bool node_open(node_file* f, const char* path, size_t cap) {
#if !defined(ZELM_DEVICE) && !defined(ZELM_MEMORY_NODES)
    f->fd = open_host_node(path);  // the host's open_node, inline
#else
    f->fd = open_node(path);
#endif
    f->left = f->fd >= 0 ? cap : 0;
    return f->fd >= 0;
}

// One read of at most `size` bytes, and at most what the cap leaves. Returns
// the bytes read, or 0 at the end of the input: at the end of the file, at
// the cap, when the node has no data to give now (a FIFO or a device that
// would make the read wait) and on a read error (a directory opens but
// cannot be read, EIO). The descriptor stays open until node_close.
inline size_t node_read(node_file* f, char* buf, size_t size) {
    if (f->fd < 0 || f->left == 0 || size == 0) return 0;
    const size_t want = size < f->left ? size : f->left;
    const ssize_t n = retry_on_eintr([&] { return read_node_fd(f->fd, buf, want); });
    if (n <= 0) {
        // The end, EAGAIN (nothing to give now) or an error: no more input.
        f->left = 0;
        return 0;
    }
    f->left -= static_cast<size_t>(n);
    return static_cast<size_t>(n);
}

// One positioned read of the node's first bytes (at most `size`, within the
// cap): the bytes read, or -1 with errno set when it fails; ESPIPE is a node
// that cannot seek (a FIFO). Does not move the cap.
ssize_t node_read_head(node_file* file, char* buf, size_t size);

inline void node_close(node_file* f) {
    if (f->fd >= 0) close_node_fd(f->fd);
    f->fd = -1;
    f->left = 0;
}

// Writes all `length` bytes to `fd`; false when a write fails.
bool write_fully(int fd, const char* data, size_t length);

}  // namespace android
