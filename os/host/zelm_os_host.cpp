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

    char full[PATH_MAX];
    size_t n = strlen(path);
    if (root.length + n >= sizeof(full)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(full, root.value, root.length);
    memcpy(full + root.length, path, n + 1);
    return open_node_path(full);
}

}  // namespace android
