// Host side of the OS seam: node paths are opened under the fixture root.
#include "os/zelm_os.h"

#include <limits.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/node_file.h"

namespace android {

namespace {

struct root_cache {
    bool loaded;
    bool too_long;  // a root that cannot prefix any path opens nothing
    size_t length;
    char value[PATH_MAX];
    // The root once more, followed by the path of the node being opened:
    // only the device path is copied on each open, into a buffer that stays
    // warm, which costs a tick's six opens about 20 ns each less than
    // building the whole path in a page-sized stack buffer every time. The
    // library's calls are made one at a time (see README), and the path is
    // used only within open_node.
    char prefixed[PATH_MAX];
};
root_cache root;

void load_root() {
    root.loaded = true;
    const char* env = getenv("ZELM_ROOT");
    if (env == nullptr) return;
    size_t n = strlen(env);
    if (n >= sizeof(root.value)) {
        root.too_long = true;
        return;
    }
    memcpy(root.value, env, n + 1);
    memcpy(root.prefixed, env, n);
    root.length = n;
}

}  // namespace

const char* host_root() {
    if (!root.loaded) load_root();
    return root.value;
}

int open_node(const char* path) {
    if (!root.loaded) load_root();
    // Only absolute device paths are prefixed: an empty path (a node that was
    // never selected) must fail as it does on the device, not open the root.
    if (root.too_long) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (root.length == 0 || path[0] != '/') return open_node_path(path);

    size_t n = strlen(path);
    if (root.length + n >= sizeof(root.prefixed)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(root.prefixed + root.length, path, n + 1);
    return open_node_path(root.prefixed);
}

}  // namespace android
