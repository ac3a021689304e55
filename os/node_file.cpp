/*
 * Reads a node's first bytes through the descriptor seam, and writes messages straight to a
 * descriptor.
 */
#include "os/node_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "os/zelm_os.h"

namespace android {

ssize_t node_read_head(node_file* f, char* buf, size_t size) {
    if (f->fd < 0) {
        errno = EBADF;
        return -1;
    }
    const size_t want = size < f->left ? size : f->left;
    return retry_on_eintr([&] { return pread_node_fd(f->fd, buf, want, 0); });
}

bool write_fully(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = retry_on_eintr([&] { return write(fd, data, length); });
        // A write that takes nothing counts as failure, or the loop could spin.
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

#ifndef ZELM_MEMORY_NODES
void write_stdout(const char* data, size_t length) {
    // Text still buffered in stdio must go out before the direct write to keep its order.
    fflush(stdout);
    write_fully(STDOUT_FILENO, data, length);
}
#endif

}  // namespace android
