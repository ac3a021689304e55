#include "os/node_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/zelm_os.h"

namespace android {

int open_node_path(const char* real_path) {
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

bool node_open(node_file* f, const char* path, size_t cap) {
    f->fd = open_node(path);
    f->left = f->fd >= 0 ? cap : 0;
    return f->fd >= 0;
}

size_t node_read(node_file* f, char* buf, size_t size) {
    if (f->fd < 0 || f->left == 0 || size == 0) return 0;
    const size_t want = size < f->left ? size : f->left;
    const ssize_t n = retry_on_eintr([&] { return read(f->fd, buf, want); });
    if (n <= 0) {
        // The end, EAGAIN (nothing to give now) or an error: no more input.
        f->left = 0;
        return 0;
    }
    f->left -= static_cast<size_t>(n);
    return static_cast<size_t>(n);
}

ssize_t node_read_head(node_file* f, char* buf, size_t size) {
    if (f->fd < 0) {
        errno = EBADF;
        return -1;
    }
    const size_t want = size < f->left ? size : f->left;
    return retry_on_eintr([&] { return pread(f->fd, buf, want, 0); });
}

void node_close(node_file* f) {
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
    f->left = 0;
}

bool write_fully(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = retry_on_eintr([&] { return write(fd, data, length); });
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace android
