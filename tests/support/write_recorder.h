// Records the write(2) calls that the test binary's own code (the library
// linked into it included) makes to one file, as the kernel took them. The
// binary is linked with --wrap=write, so every such call passes through the
// recorder; anything else is passed on untouched.
#pragma once

#include <string>
#include <vector>

namespace android::testing {

// From now on, records each write to the file at `path` (the file as it is
// now: found again by its inode, whatever descriptor reaches it), and counts
// every write call to any descriptor. Forgets what was recorded before.
void record_writes_to(const std::string& path);
// The writes to that file since the last call, each as the bytes it wrote.
std::vector<std::string> take_recorded_writes();
// Write calls to any descriptor since record_writes_to.
long write_calls();
void stop_recording_writes();

}  // namespace android::testing
