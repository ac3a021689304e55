// The benchmark devices laid out as a fixture root in tmpfs, which the host
// side of the OS seam reads with real system calls.
#pragma once

#include <string>

#include "bench/bench_devices.h"

namespace android::bench {

// Where the tick's /proc/stat comes from.
enum stat_source {
    STAT_FIXTURE,  // a file like a real device's, long intr line included
    STAT_HOST,     // a symbolic link to the host's own /proc/stat
};

const char* stat_source_name(stat_source source);

// Creates the fixture root (in /dev/shm where it exists) and points ZELM_ROOT
// at it; the library reads ZELM_ROOT once, so one root serves the whole
// process and every device is laid into it in turn. Returns the root.
const std::string& bench_root();
// True when the root lives in a tmpfs.
bool bench_root_is_tmpfs();

// Lays `device` into the root (replacing the previous device), then
// start_library().
void lay_device(const bench_device& device, stat_source source);

// Trace counters on (a trace marker laid in the root, and found) or off (no
// marker). lay_device clears the root, so call this after it; false when
// the library does not see the state asked for.
bool set_trace_marker(bool on);
std::string trace_marker_path();

// A device path as the library opens it: under the root.
std::string rooted(const std::string& node);

}  // namespace android::bench
