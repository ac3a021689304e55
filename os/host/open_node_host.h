// Host side of the OS seam, the part each open runs: the device path behind
// the fixture root. open_node on the host, and inline in node_open
// (os/node_file.h), so that a reading's open is one call from the reader to
// open(2), as the bare open of a node is: made out of line, the
// call returned cold after each open, which cost a whole-value reading about
// a third of what it adds to its system calls.
// Included by os/node_file.h, after the open it ends in.
#pragma once

#include <limits.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace android {

struct host_root_cache {
    bool loaded;
    bool too_long;  // a root that cannot prefix any path opens nothing
    size_t length;
    char value[PATH_MAX];
    // The root once more, followed by the path of the node being opened:
    // only the device path is copied on each open, into a buffer that stays
    // warm. The library's calls are made one at a time (see README), and the
    // path is used only within the open.
    char prefixed[PATH_MAX];
};
extern host_root_cache g_host_root;

// Reads ZELM_ROOT into g_host_root (os/host/zelm_os_host.cpp).
void load_host_root();

inline int open_host_node(const char* path) {
    host_root_cache& root = g_host_root;
    if (!root.loaded) load_host_root();
    // Only absolute device paths are prefixed: an empty path (a node that was
    // never selected) must fail as it does on the device, not open the root.
    if (root.too_long) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (root.length == 0 || path[0] != '/') return open_node_path(path);
    const size_t n = strlen(path);
    if (root.length + n >= sizeof(root.prefixed)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(root.prefixed + root.length, path, n + 1);
    return open_node_path(root.prefixed);
}

}  // namespace android
