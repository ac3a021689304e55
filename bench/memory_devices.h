// The benchmark devices laid in the in-memory side of the OS seam
// (os/memory): the library's readers run over the same bytes as over the
// fixture root, without a system call.
#pragma once

#include <vector>

#include "bench/bench_devices.h"

namespace android::bench {

// Lays `device` into the node table (replacing the previous device), then
// start_library(). The table holds views of bytes kept here until the next
// device is laid.
void lay_memory_device(const bench_device& device);

// Sets each node to `nodes`' bytes: views, which must stay as they are until
// the node is set again or the next device is laid. False when one does not
// fit the table. Allocates nothing.
bool put_memory_nodes(const std::vector<device_node>& nodes);

}  // namespace android::bench
