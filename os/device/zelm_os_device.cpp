#include "os/zelm_os.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

namespace android {

int open_node(const char* path) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace android
