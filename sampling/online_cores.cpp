// Online CPU count from /proc/schedstat and the CPU of the heaviest task.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "os/node_file.h"
#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "sampling/node_reader.h"
#include "sampling/node_scan.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "sampling/schedstat_scan.h"
#include "sampling/value_scans.h"

namespace android {

void write_schedstat_failure() {
    // One line, at once: earlier buffered output first, then the message in
    // a single write, so no stream buffer is ever set up on the tick's path.
    static const char kMessage[] = "open schedstat fail!\n";
    write_stdout(kMessage, sizeof(kMessage) - 1);
}

int32_t parse_schedstat(const char* data, size_t length, platform_kind kind) {
    // Past the cap the node has ended, as it has for the reading of the node.
    if (length > kSchedstatReadCap) length = kSchedstatReadCap;
    line_reader reader;
    line_reader_from_memory(&reader, data, length);
    return scan_schedstat(&reader, kind, true);
}

int32_t parse_schedstat_exact(const char* data, size_t length, platform_kind kind) {
    if (length > kSchedstatReadCap) length = kSchedstatReadCap;
    line_reader reader;
    line_reader_from_memory(&reader, data, length);
    return scan_schedstat(&reader, kind, false);
}

int32_t parse_heavy_task_cpu(const char* data, size_t length) {
    char text[kNodeTextSize];
    node_text_from_bytes(data, length, text);
    return scan_heavy_task_cpu(text);
}

}  // namespace android
