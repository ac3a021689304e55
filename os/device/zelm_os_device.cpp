/*
 * Opens device nodes by handing the path unchanged to open_node_path.
 */
#include "os/zelm_os.h"

#include "os/node_file.h"

namespace android {

int open_node(const char* path) { return open_node_path(path); }

}  // namespace android
