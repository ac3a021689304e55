#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "detect/detector_state.h"
#include "sampling/node_reader.h"
#include "sampling/sampling.h"

namespace android {

namespace fuzz {

long g_report_count = 0;
report_stat g_reports[kRecordedReports];
void (*g_report_hook)(report_stat state) = nullptr;

namespace {

std::string g_root;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void remove_tree(const std::string& path) {
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void remove_root() {
    if (!g_root.empty()) remove_tree(g_root);
}

void make_parents(const std::string& path) {
    for (size_t pos = g_root.size() + 1; (pos = path.find('/', pos)) != std::string::npos; ++pos) {
        std::string dir = path.substr(0, pos);
        if (mkdir(dir.c_str(), 0700) != 0 && errno == EEXIST) {
            struct stat st;
            // A node written earlier where a directory is now wanted goes.
            if (lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                unlink(dir.c_str());
                mkdir(dir.c_str(), 0700);
            }
        }
    }
}

std::string host_path(const char* node) {
    return g_root + node;
}

}  // namespace

void init_fixture_root() {
    if (!g_root.empty()) return;
    struct stat st;
    const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : nullptr;
    if (base == nullptr) base = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp";
    std::string tmpl = std::string(base) + "/zelm-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    g_root = tmpl;
    setenv("ZELM_ROOT", g_root.c_str(), 1);
    atexit(remove_root);
}

void put_node(const char* node, const char* data, size_t length) {
    const std::string path = host_path(node);
    make_parents(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EISDIR) {
        remove_tree(path);
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    FUZZ_CHECK(fd >= 0, "cannot create %s: %s", path.c_str(), strerror(errno));
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        FUZZ_CHECK(n > 0, "cannot write %s: %s", path.c_str(), strerror(errno));
        data += n;
        length -= static_cast<size_t>(n);
    }
    close(fd);
}

void remove_node(const char* node) {
    remove_tree(host_path(node));
}

void make_node_dir(const char* node) {
    const std::string path = host_path(node);
    remove_tree(path);
    make_parents(path);
    mkdir(path.c_str(), 0700);
}

FILE* open_bytes(const char* data, size_t length) {
    // The node ends at the read cap, as the library's whole-value readings
    // read it; before it, fscanf reads on as a stream.
    if (length > kAttributeReadCap) length = kAttributeReadCap;
    // fmemopen refuses a zero-sized buffer on some C libraries.
    FILE* f = length == 0 ? fopen("/dev/null", "r")
                          : fmemopen(const_cast<char*>(data), length, "r");
    FUZZ_CHECK(f != nullptr, "cannot open a stream over the input: %s", strerror(errno));
    return f;
}

void select_platform(const char* board, const char* chip) {
    snprintf(g_profile.board_platform, sizeof(g_profile.board_platform), "%s", board);
    snprintf(g_profile.chip_name, sizeof(g_profile.chip_name), "%s", chip);
    platform_classify(&g_profile);
}

void lay_whole_value_node(const char* board, const char* chip, const char* node, const char* data,
                          size_t size, char* profile_path) {
    reset_library_state();
    select_platform(board, chip);
    if (profile_path != nullptr) snprintf(profile_path, kPathBufferSize, "%s", node);
    put_node(node, data, size);
}

}  // namespace fuzz

void reset_report_channel() {
    fuzz::g_report_count = 0;
    fuzz::g_report_hook = nullptr;
}

// The report channel without a JVM: counts, checks and runs the hook.
void load_detect_sendmsg(report_stat state) {
    FUZZ_CHECK(state == LOAD_NORMAL || state == LOAD_HEAVY || state == GPU_HEAVY,
               "report of an unknown state %d", static_cast<int>(state));
    if (fuzz::g_report_count < fuzz::kRecordedReports) fuzz::g_reports[fuzz::g_report_count] = state;
    ++fuzz::g_report_count;
    if (fuzz::g_report_hook != nullptr) fuzz::g_report_hook(state);
}

}  // namespace android

// liblog without the output: the message is still formatted, so a format that
// does not match its arguments shows up under the sanitizers.
extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    FUZZ_CHECK(tag != nullptr && fmt != nullptr, "log call without a tag or format");
    FUZZ_CHECK(prio >= 0 && prio <= 8, "log priority %d", prio);
    char message[1024];
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(message, sizeof(message), fmt, args);
    va_end(args);
    return n;
}

namespace android::fuzz {

namespace {

// The checks run after every step, so they are plain loops over the state:
// the C library's strnlen and memcmp are intercepted by the sanitizers, which
// check both ranges and hand every comparison to libFuzzer's hooks, and after
// every tick that cost more than the tick's own reading of its nodes. The
// state is the library's own globals, always in bounds.
#if defined(__clang__)
#define ZELM_PLAIN_CHECK __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define ZELM_PLAIN_CHECK
#endif

ZELM_PLAIN_CHECK size_t length_within(const char* buf, size_t size) {
    size_t n = 0;
    while (n < size && buf[n] != '\0') ++n;
    return n;
}

ZELM_PLAIN_CHECK bool terminated(const char* buf, size_t size) {
    return length_within(buf, size) < size;
}

ZELM_PLAIN_CHECK bool same_bytes(const void* a, const void* b, size_t size) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    uint64_t differ = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t u;
        uint64_t v;
        __builtin_memcpy(&u, x + i, 8);
        __builtin_memcpy(&v, y + i, 8);
        differ |= u ^ v;
    }
    for (; i < size; ++i) differ |= static_cast<uint64_t>(x[i] ^ y[i]);
    return differ == 0;
}

// True when every value of `values` lies in [low, high].
ZELM_PLAIN_CHECK bool all_within(const int32_t* values, size_t count, int32_t low, int32_t high) {
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    bool outside = false;
    for (size_t i = 0; i < count; ++i) {
        outside |= static_cast<uint32_t>(values[i]) - static_cast<uint32_t>(low) > span;
    }
    return !outside;
}

}  // namespace

// Run after every step: kept out of the coverage map, so the checks' own
// branches do not count as new behaviour of the library.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
void check_library_state(const char* after) {
    const detector_state& d = g_detector;
    FUZZ_CHECK(d.history_pos >= 0 && d.history_pos < kHistorySize, "%s: history_pos %d", after,
               d.history_pos);
    FUZZ_CHECK(d.window_start >= 0 && d.window_start < kHistorySize, "%s: window_start %d", after,
               d.window_start);
    FUZZ_CHECK(d.load_window_pos >= 0 && d.load_window_pos <= kLoadWindowSize,
               "%s: load_window_pos %d", after, d.load_window_pos);
    int32_t hits = 0;
    for (int32_t v : d.load_window) {
        FUZZ_CHECK(v == -1 || (v >= 0 && v <= 400), "%s: load window holds %d", after, v);
        hits += v >= 360 ? 1 : 0;
    }
    FUZZ_CHECK(d.load_window_hits >= 0 && d.load_window_hits <= kLoadWindowSize,
               "%s: load_window_hits %d", after, d.load_window_hits);
    FUZZ_CHECK(d.load_window_hits == hits, "%s: load_window_hits %d, window has %d", after,
               d.load_window_hits, hits);
    // One pass, the failing slot looked for only when there is one.
    if (!all_within(d.load_history, kHistorySize, 0, 100)) {
        for (int32_t v : d.load_history) {
            FUZZ_CHECK(v >= 0 && v <= 100, "%s: load history holds %d", after, v);
        }
    }
    FUZZ_CHECK(d.reported_state == 0 || d.reported_state == 1, "%s: reported_state %d", after,
               d.reported_state);
    FUZZ_CHECK(d.fluence_state >= 0 && d.fluence_state <= 3, "%s: fluence_state %d", after,
               d.fluence_state);
    FUZZ_CHECK(d.gpu_heavy_streak >= 0 && d.cpu_heavy_streak >= 0 && d.eval_counter >= 0,
               "%s: streaks %d/%d, eval_counter %d", after, d.gpu_heavy_streak, d.cpu_heavy_streak,
               d.eval_counter);
    if (!d.detecting) {
        FUZZ_CHECK(d.reported_state == 0 || d.fluence_state == 0,
                   "%s: no window open, yet reported %d in fluence state %d", after,
                   d.reported_state, d.fluence_state);
    }

    // The profile's checks run when it differs from the one last found
    // consistent; classification is a function of the two strings.
    const platform_profile& p = g_profile;
    static platform_profile last_consistent;
    static bool have_consistent = false;
    if (have_consistent && same_bytes(&last_consistent, &p, sizeof(p))) return;
    FUZZ_CHECK(terminated(p.board_platform, sizeof(p.board_platform)) &&
                   terminated(p.chip_name, sizeof(p.chip_name)) &&
                   terminated(p.cpufreq_path, sizeof(p.cpufreq_path)) &&
                   terminated(p.gpu_load_path, sizeof(p.gpu_load_path)) &&
                   terminated(p.gpu_clock_path, sizeof(p.gpu_clock_path)),
               "%s: a profile string is not terminated", after);
    FUZZ_CHECK(length_within(p.board_platform, sizeof(p.board_platform)) <= 91 &&
                   length_within(p.chip_name, sizeof(p.chip_name)) <= 91,
               "%s: a property longer than 91 bytes", after);
    platform_profile classified = p;
    platform_classify(&classified);
    FUZZ_CHECK(classified.board == p.board && classified.chip == p.chip &&
                   classified.kind == p.kind && classified.rules == p.rules,
               "%s: board/chip/kind/rules do not describe \"%s\"/\"%s\"", after,
               p.board_platform, p.chip_name);
    FUZZ_CHECK(p.kernel_max >= -9 && p.kernel_max <= 99, "%s: kernel_max %d", after, p.kernel_max);
    last_consistent = p;
    have_consistent = true;
}

}  // namespace android::fuzz
