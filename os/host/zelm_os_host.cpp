// Host side of the OS seam: node paths are opened under the fixture root
// (the open itself is inline, for node_open: os/host/open_node_host.h).
#include "os/zelm_os.h"

#include <cstdlib>
#include <cstring>

#include "os/node_file.h"

namespace android {

host_root_cache g_host_root;

void load_host_root() {
    host_root_cache& root = g_host_root;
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

int open_node(const char* path) { return open_host_node(path); }

const char* host_root() {
    if (!g_host_root.loaded) load_host_root();
    return g_host_root.value;
}

}  // namespace android
