// Whole ticks over the in-memory side of the OS seam (os/memory): the input
// format and the checks of tick_fuzzer.cpp, with the nodes served from a
// table instead of a fixture root, so that an input costs no system call and
// the detector's state machine gets millions of inputs an hour. The library's
// code is the same; only the seam under it differs (zelm_core_memory).
//
// Input: as tick_fuzzer.cpp reads it (blocks that start with a line beginning
// with "@": @node PATH, @dir PATH, @rm PATH, @init, @tick N, @cpu-busy P...,
// @reset, @param A B, @on-report WHAT), with the same limits (kMaxTicks ticks,
// kMaxBlocks blocks) and the same reading of every word, so an input gives
// the same reports on both sides (tests/fuzz_replay checks it).
//
// Checks, after every tick, initialisation, reset and parameter change: the
// detector's state within its ranges and the profile consistent, as
// tick_fuzzer.cpp checks them; no node descriptor left open and none used
// after its close. Over a whole input: every descriptor the seam handed out
// closed, the process's own descriptors unchanged, no heap allocation inside
// the library's calls and no heap growth over the input.
//
// Nothing here allocates per input: node contents are views into the input
// (or into the generated /proc/stat buffer), words are read in place.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "detect/detector_state.h"
#include "fuzz/fuzz_support.h"
#include "os/memory/memory_nodes.h"
#include "platform/platform_profile.h"
#include "platform/platform_table.h"
#include "sampling/sampling.h"

// The allocator's hooks, where a sanitizer runtime provides them (weak: a
// build without one runs without the allocation checks).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*))
    __attribute__((weak));

// The harness's own bookkeeping is not what the fuzzer should explore.
// ZELM_PLAIN is for the work it does before every tick: plain loops over its
// own fixed buffers, without the sanitizers' checks (the C library's strlen
// and memcpy are intercepted and range-checked on every call, which cost as
// much as a tick's reading of /proc/stat).
#if defined(__clang__)
#define ZELM_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#define ZELM_PLAIN __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define ZELM_NO_COVERAGE
#define ZELM_PLAIN
#endif

namespace {

using namespace android;

constexpr int kMaxTicks = 400;
constexpr size_t kMaxBlocks = 300;
constexpr size_t kMaxKnownNodes = 48;

// A run of bytes of the input: no NUL inside, not terminated.
struct text {
    const char* p;
    size_t n;
};

bool equals(text t, const char* s) {
    const size_t n = strlen(s);
    return t.n == n && memcmp(t.p, s, n) == 0;
}

struct report_action {
    enum { NONE, RESET, PARAM, INIT, TICK } what = NONE;
    int32_t a = 0;
    int32_t b = 0;
};

struct run_state {
    int ticks_left = kMaxTicks;
    report_action on_report;
    int depth = 0;  // reports inside a nested tick do nothing more
    bool generate_proc_stat = false;
    int busy[8] = {};
    unsigned long long user[8] = {};
    unsigned long long idle[8] = {};
};
run_state g_run;

const char* g_known[kMaxKnownNodes];
size_t g_known_length[kMaxKnownNodes];
size_t g_known_count = 0;

// Allocations seen by the hooks: all of them, and those inside the library.
// Per thread: the hooks see every thread's, and libFuzzer's own threads
// (its RSS watcher starts as the first inputs run) allocate on their own.
struct allocation_counts {
    bool in_library;
    long mallocs;
    long frees;
    long in_library_mallocs;
};
thread_local allocation_counts g_alloc;
bool g_alloc_hooked = false;

ZELM_NO_COVERAGE void on_malloc(const volatile void*, size_t) {
    ++g_alloc.mallocs;
    if (g_alloc.in_library) ++g_alloc.in_library_mallocs;
}
ZELM_NO_COVERAGE void on_free(const volatile void* p) {
    if (p != nullptr) ++g_alloc.frees;
}

// Marks the library's calls, which must not allocate; nests with a report's
// actions.
struct library_call {
    bool outer;
    library_call() : outer(!g_alloc.in_library) { g_alloc.in_library = true; }
    ~library_call() {
        if (outer) g_alloc.in_library = false;
    }
    library_call(const library_call&) = delete;
    library_call& operator=(const library_call&) = delete;
};

void add_known(const char* path) {
    FUZZ_CHECK(g_known_count < kMaxKnownNodes, "more known nodes than %zu", kMaxKnownNodes);
    g_known[g_known_count] = path;
    g_known_length[g_known_count] = strlen(path);
    ++g_known_count;
}

// The node paths tick_fuzzer.cpp accepts, in its order.
void list_known_nodes() {
    add_known("/system/build.prop");
    add_known("/sys/devices/system/cpu/kernel_max");
    add_known("/sys/devices/system/cpu/online");
    add_known("/sys/class/kgsl/kgsl-3d0/gpuclk");
    add_known("/sys/class/kgsl/kgsl-3d0/gpubusy");
    add_known("/proc/stat");
    add_known("/proc/schedstat");
    add_known("/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu");
    for (const char* row : cpufreq_node_table) add_known(row);
    for (size_t i = 0; i < platform_table_size; ++i) {
        const platform_row& row = platform_table[i];
        if (row.key != ROW_CHIP) continue;  // the kgsl nodes are listed above
        add_known(row.gpu_load_path);
        add_known(row.gpu_clock_path);
    }
}

// The known node `t` names as a NUL-terminated path, or nullptr.
const char* known_node(text t) {
    for (size_t i = 0; i < g_known_count; ++i) {
        if (g_known_length[i] == t.n && memcmp(g_known[i], t.p, t.n) == 0) return g_known[i];
    }
    return nullptr;
}

// tick_fuzzer.cpp's first_word: the first word of `s` (split at ' ' only)
// and, in `rest`, what follows it with its leading blanks dropped.
text first_word(text s, text* rest) {
    size_t start = 0;
    while (start < s.n && s.p[start] == ' ') ++start;
    if (start == s.n) {
        *rest = {s.p + s.n, 0};
        return {s.p + s.n, 0};
    }
    size_t end = start;
    while (end < s.n && s.p[end] != ' ') ++end;
    size_t next = end;
    while (next < s.n && s.p[next] == ' ') ++next;
    *rest = {s.p + next, s.n - next};
    return {s.p + start, end - start};
}

// strtol / strtoull of a word, exactly as the C library reads its copy.
template <typename Convert>
auto convert_word(text w, Convert convert) -> decltype(convert("")) {
    char small[256];
    if (w.n < sizeof(small)) {
        memcpy(small, w.p, w.n);
        small[w.n] = '\0';
        return convert(small);
    }
    const std::string copy(w.p, w.n);  // a word of hundreds of bytes: rare, freed at once
    return convert(copy.c_str());
}

long word_strtol(text w) {
    return convert_word(w, [](const char* s) { return strtol(s, nullptr, 10); });
}

int32_t to_int32(text w) {
    return convert_word(w, [](const char* s) {
        return static_cast<int32_t>(static_cast<uint32_t>(strtoull(s, nullptr, 10)));
    });
}

ZELM_NO_COVERAGE void check_state(const char* after) {
    fuzz::check_library_state(after);

    // Every node is opened, read and closed within one step.
    const memory_node_counts c = memory_nodes_counts();
    FUZZ_CHECK(c.open_now == 0, "%s: %d node descriptors left open", after, c.open_now);
    FUZZ_CHECK(c.bad_calls == 0, "%s: %ld calls on a descriptor not open", after, c.bad_calls);
    FUZZ_CHECK(c.opens == c.closes, "%s: %ld opens, %ld closes", after, c.opens, c.closes);
}

// The generated /proc/stat, as tick_fuzzer.cpp writes it, in a buffer of
// its own that the node views.
char g_proc_stat[1024];

ZELM_PLAIN char* put_decimal(char* out, unsigned long long v) {
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

ZELM_PLAIN char* put_text(char* out, const char* s) {
    while (*s != '\0') *out++ = *s++;
    return out;
}

ZELM_PLAIN void write_proc_stat() {
    char* out = put_text(g_proc_stat, "cpu  0 0 0 0 0 0 0 0 0 0\n");
    for (int cpu = 0; cpu < 8; ++cpu) {
        g_run.user[cpu] += static_cast<unsigned long long>(g_run.busy[cpu]);
        g_run.idle[cpu] += static_cast<unsigned long long>(100 - g_run.busy[cpu]);
        out = put_text(out, "cpu");
        *out++ = static_cast<char>('0' + cpu);
        *out++ = ' ';
        out = put_decimal(out, g_run.user[cpu]);
        out = put_text(out, " 0 0 ");
        out = put_decimal(out, g_run.idle[cpu]);
        out = put_text(out, " 0 0 0 0 0 0\n");
    }
    out = put_text(out, "intr 0\nctxt 0\nbtime 0\nprocesses 0\nprocs_running 1\nprocs_blocked 0\n");
    FUZZ_CHECK(memory_node_put("/proc/stat", g_proc_stat, static_cast<size_t>(out - g_proc_stat)),
               "the node table is full");
}

void one_tick() {
    if (g_run.ticks_left <= 0) return;
    --g_run.ticks_left;
    if (g_run.generate_proc_stat) write_proc_stat();
    {
        library_call in_library;
        load_detect_task();
    }
    check_state("tick");
}

void on_report(report_stat) {
    if (g_run.depth > 0) return;
    ++g_run.depth;
    const report_action action = g_run.on_report;
    switch (action.what) {
        case report_action::NONE:
            break;
        case report_action::RESET:
            reset_load_detect();
            break;
        case report_action::PARAM:
            change_load_detect_parameter(action.a, action.b);
            break;
        case report_action::INIT:
            platform_identify();
            break;
        case report_action::TICK:
            one_tick();
            break;
    }
    --g_run.depth;
}

void run_block(text command, const char* content, size_t content_size) {
    text args;
    const text word = first_word(command, &args);
    text more;
    const text arg = first_word(args, &more);
    if (equals(word, "node")) {
        const char* node = known_node(arg);
        if (node == nullptr) return;
        if (equals(arg, "/proc/stat")) g_run.generate_proc_stat = false;
        FUZZ_CHECK(memory_node_put(node, content, content_size), "the node table is full");
    } else if (equals(word, "dir")) {
        const char* node = known_node(arg);
        if (node != nullptr) {
            FUZZ_CHECK(memory_node_put_directory(node), "the node table is full");
        }
    } else if (equals(word, "rm")) {
        const char* node = known_node(arg);
        if (node != nullptr) memory_node_remove(node);
    } else if (equals(word, "init")) {
        {
            library_call in_library;
            platform_identify();
        }
        check_state("init");
    } else if (equals(word, "tick")) {
        long n = word_strtol(arg);
        if (n < 1) n = 1;
        for (long i = 0; i < n && g_run.ticks_left > 0; ++i) one_tick();
    } else if (equals(word, "cpu-busy")) {
        text rest = args;
        int last = 100;
        for (int& busy : g_run.busy) {
            text tail;
            const text value = first_word(rest, &tail);
            if (value.n > 0) last = static_cast<int>(word_strtol(value));
            if (last < 0) last = 0;
            if (last > 100) last = 100;
            busy = last;
            rest = tail;
        }
        g_run.generate_proc_stat = true;
    } else if (equals(word, "reset")) {
        {
            library_call in_library;
            reset_load_detect();
        }
        check_state("reset");
    } else if (equals(word, "param")) {
        text tail;
        const text second = first_word(more, &tail);
        const int32_t a = to_int32(arg);
        const int32_t b = to_int32(second);
        {
            library_call in_library;
            change_load_detect_parameter(a, b);
        }
        check_state("param");
    } else if (equals(word, "on-report")) {
        report_action action;
        if (equals(arg, "reset")) {
            action.what = report_action::RESET;
        } else if (equals(arg, "param")) {
            text tail;
            text unused;
            action.what = report_action::PARAM;
            action.a = to_int32(first_word(more, &tail));
            action.b = to_int32(first_word(tail, &unused));
        } else if (equals(arg, "init")) {
            action.what = report_action::INIT;
        } else if (equals(arg, "tick")) {
            action.what = report_action::TICK;
        }
        g_run.on_report = action;
    }
}

// The lowest descriptor number free in the process: a descriptor left open
// by the input shows as a change (the seam's own are counted apart).
int lowest_free_descriptor() {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) close(fd);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    list_known_nodes();
    if (__sanitizer_install_malloc_and_free_hooks != nullptr) {
        g_alloc_hooked = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    }
    // "open schedstat fail!" stays in the seam (memory_stdout_last): a tick
    // without the node writes nothing.
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const int free_descriptor = lowest_free_descriptor();
    memory_nodes_clear();
    memory_nodes_reset_counts();
    fuzz::reset_library_state();
    g_run = run_state{};
    fuzz::g_report_hook = on_report;
    const long mallocs = g_alloc.mallocs;
    const long frees = g_alloc.frees;
    g_alloc.in_library_mallocs = 0;

    // Block starts: "@" at the start of the input or right after a newline,
    // found as the input is walked (tick_fuzzer.cpp lists them first; the
    // blocks are the same).
    size_t begin_at = size;  // the current block's "@", size when none yet
    size_t blocks = 0;
    size_t i = 0;
    while (i <= size) {
        // The next "@" (memchr: no per-byte work for the fuzzer to trace).
        if (i < size && blocks < kMaxBlocks) {
            const void* at = memchr(data + i, '@', size - i);
            i = at != nullptr ? static_cast<size_t>(static_cast<const char*>(at) - data) : size;
        } else {
            i = size;
        }
        const bool start = i < size && (i == 0 || data[i - 1] == '\n');
        if (!start && i < size) {
            ++i;
            continue;
        }
        if (begin_at < size) {
            // The block from begin_at to i: its command line, then its content.
            const size_t begin = begin_at + 1;
            const size_t end = i;
            const char* newline = static_cast<const char*>(memchr(data + begin, '\n', end - begin));
            const size_t command_end =
                newline != nullptr ? static_cast<size_t>(newline - data) : end;
            text command = {data + begin, command_end - begin};
            const void* nul = memchr(command.p, '\0', command.n);
            if (nul != nullptr) command.n = static_cast<size_t>(static_cast<const char*>(nul) - command.p);
            if (command.n > 0 && command.p[command.n - 1] == '\r') --command.n;
            const size_t content_begin = newline != nullptr ? command_end + 1 : end;
            run_block(command, data + content_begin, end - content_begin);
        }
        if (start) {
            begin_at = i;
            ++blocks;
        }
        ++i;
    }
    fuzz::g_report_hook = nullptr;

    const memory_node_counts c = memory_nodes_counts();
    FUZZ_CHECK(c.open_now == 0 && c.opens == c.closes && c.bad_calls == 0,
               "input: %ld opens, %ld closes, %d open, %ld bad calls", c.opens, c.closes,
               c.open_now, c.bad_calls);
    FUZZ_CHECK(lowest_free_descriptor() == free_descriptor,
               "input: the lowest free descriptor went from %d to %d", free_descriptor,
               lowest_free_descriptor());
    if (g_alloc_hooked) {
        FUZZ_CHECK(g_alloc.in_library_mallocs == 0, "input: %ld allocations inside the library",
                   g_alloc.in_library_mallocs);
        FUZZ_CHECK(g_alloc.mallocs - mallocs == g_alloc.frees - frees,
                   "input: %ld allocations, %ld frees", g_alloc.mallocs - mallocs,
                   g_alloc.frees - frees);
    }
    memory_nodes_clear();  // the views point into this input
    return 0;
}
