/*
 * Keeps one global recorder that __wrap_write fills after the real write has returned, while the
 * functions in the namespace start, drain and clear it. Bytes are kept only when the descriptor's
 * device and inode match the chosen file; the call count ignores that match.
 */
#include "tests/support/write_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern "C" ssize_t __real_write(int fd, const void* buf, size_t count);

namespace android::testing {
namespace {

struct recorder {
    bool on = false;
    dev_t dev = 0;
    ino_t ino = 0;
    long calls = 0;
    std::vector<std::string> writes;
};
recorder g_recorder;

}  // namespace

void record_writes_to(const std::string& path) {
    struct stat st;
    // Throws before g_recorder is touched, so a failed stat leaves an earlier recording running.
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    g_recorder.on = true;
    g_recorder.dev = st.st_dev;
    g_recorder.ino = st.st_ino;
    g_recorder.calls = 0;
    g_recorder.writes.clear();
}

std::vector<std::string> take_recorded_writes() {
    std::vector<std::string> taken;
    taken.swap(g_recorder.writes);
    return taken;
}

long write_calls() { return g_recorder.calls; }

void stop_recording_writes() { g_recorder = recorder{}; }

}  // namespace android::testing

extern "C" ssize_t __wrap_write(int fd, const void* buf, size_t count) {
    using android::testing::g_recorder;
    const ssize_t n = __real_write(fd, buf, count);
    if (!g_recorder.on) return n;
    // fstat can overwrite errno, and the caller must see the value the real write left.
    const int saved_errno = errno;
    ++g_recorder.calls;
    struct stat st;
    // Failed and zero-byte writes add to calls but leave no entry; a short write keeps only its
    // first n bytes.
    if (n > 0 && fstat(fd, &st) == 0 && st.st_dev == g_recorder.dev && st.st_ino == g_recorder.ino) {
        g_recorder.writes.emplace_back(static_cast<const char*>(buf), static_cast<size_t>(n));
    }
    errno = saved_errno;
    return n;
}
