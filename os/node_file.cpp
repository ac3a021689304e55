#include "os/node_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "os/zelm_os.h"

namespace android {

bool write_fully(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = retry_on_eintr([&] { return write(fd, data, length); });
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

#ifndef ZELM_MEMORY_NODES
void write_stdout(const char* data, size_t length) {
    fflush(stdout);
    write_fully(STDOUT_FILENO, data, length);
}
#endif

}  // namespace android
