#include "bench/memory_devices.h"

#include "os/memory/memory_nodes.h"

namespace android::bench {

namespace {

// The bytes of the device laid last, which the node table points into.
std::vector<device_node> g_laid;

}  // namespace

void lay_memory_device(const bench_device& device) {
    memory_nodes_clear();
    g_laid = device_nodes(device);
    put_memory_nodes(g_laid);
    start_library();
}

bool put_memory_nodes(const std::vector<device_node>& nodes) {
    bool all = true;
    for (const device_node& node : nodes) {
        all = memory_node_put(node.path.c_str(), node.bytes.data(), node.bytes.size()) && all;
    }
    return all;
}

}  // namespace android::bench
