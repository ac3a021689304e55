// Whole ticks over a fixture root: the input lays every node the library
// reads and drives initialisation, ticks, resets and parameter changes, also
// from inside a report as a managed callback may. After every step the
// detector's state must be one the detector can be in.
//
// Input: blocks that start with a line beginning with "@"; bytes before the
// first block are ignored.
//   @node PATH        the bytes after this line, up to and including the
//                     newline before the next block, become node PATH
//   @dir PATH         PATH becomes a directory (opens, cannot be read)
//   @rm PATH          PATH is removed
//   @init             initialisation's platform step
//   @tick N           N ticks (at most kMaxTicks per input in all)
//   @cpu-busy P...    from now on /proc/stat is rewritten before every tick,
//                     each CPU busy P percent of the interval (cpu0 first; the
//                     last value given holds for the CPUs after it); a later
//                     @node /proc/stat stops it
//   @reset            nativeResetLoadDetect
//   @param A B        nativeChangeLoadDetectParameter(A, B)
//   @on-report WHAT   what a report does: none, reset, param A B, init, tick
// PATH is one of the device paths the library reads; any other is ignored, so
// nothing is written outside the fixture root.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "detect/detector_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"
#include "sampling/sampling.h"

namespace {

using namespace android;

constexpr int kMaxTicks = 400;
constexpr int kMaxBlocks = 300;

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

std::vector<std::string> known_nodes() {
    std::vector<std::string> nodes = {
        "/system/build.prop",
        "/sys/devices/system/cpu/kernel_max",
        "/sys/devices/system/cpu/online",
        "/sys/class/kgsl/kgsl-3d0/gpuclk",
        "/sys/class/kgsl/kgsl-3d0/gpubusy",
        "/proc/stat",
        "/proc/schedstat",
        "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu",
    };
    for (const char* row : cpufreq_node_table) nodes.emplace_back(row);
    for (size_t i = 0; i < platform_table_size; ++i) {
        const platform_row& row = platform_table[i];
        if (row.key != ROW_CHIP) continue;  // the kgsl nodes are listed above
        nodes.emplace_back(row.gpu_load_path);
        nodes.emplace_back(row.gpu_clock_path);
    }
    return nodes;
}

const std::vector<std::string>& nodes() {
    static const std::vector<std::string> list = known_nodes();
    return list;
}

bool is_known_node(const std::string& path) {
    for (const std::string& node : nodes()) {
        if (node == path) return true;
    }
    return false;
}

// Integers of the input wrap into 32 bits as a managed int would.
int32_t to_int32(const char* s) {
    return static_cast<int32_t>(static_cast<uint32_t>(strtoull(s, nullptr, 10)));
}

void check_state(const char* after) { fuzz::check_library_state(after); }

void write_proc_stat() {
    std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    char line[128];
    for (int cpu = 0; cpu < 8; ++cpu) {
        g_run.user[cpu] += static_cast<unsigned long long>(g_run.busy[cpu]);
        g_run.idle[cpu] += static_cast<unsigned long long>(100 - g_run.busy[cpu]);
        snprintf(line, sizeof(line), "cpu%d %llu 0 0 %llu 0 0 0 0 0 0\n", cpu, g_run.user[cpu],
                 g_run.idle[cpu]);
        text += line;
    }
    text += "intr 0\nctxt 0\nbtime 0\nprocesses 0\nprocs_running 1\nprocs_blocked 0\n";
    fuzz::put_node("/proc/stat", text.data(), text.size());
}

void one_tick() {
    if (g_run.ticks_left <= 0) return;
    --g_run.ticks_left;
    if (g_run.generate_proc_stat) write_proc_stat();
    load_detect_task();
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

// Splits "word rest" into the first word and the rest (leading blanks dropped).
std::string first_word(const std::string& s, std::string* rest) {
    size_t start = s.find_first_not_of(' ');
    if (start == std::string::npos) {
        rest->clear();
        return "";
    }
    size_t end = s.find(' ', start);
    if (end == std::string::npos) end = s.size();
    size_t next = s.find_first_not_of(' ', end);
    *rest = next == std::string::npos ? "" : s.substr(next);
    return s.substr(start, end - start);
}

void run_block(const std::string& command, const char* content, size_t content_size) {
    std::string args;
    const std::string word = first_word(command, &args);
    std::string more;
    const std::string arg = first_word(args, &more);
    if (word == "node") {
        if (!is_known_node(arg)) return;
        if (arg == "/proc/stat") g_run.generate_proc_stat = false;
        fuzz::put_node(arg.c_str(), content, content_size);
    } else if (word == "dir") {
        if (is_known_node(arg)) fuzz::make_node_dir(arg.c_str());
    } else if (word == "rm") {
        if (is_known_node(arg)) fuzz::remove_node(arg.c_str());
    } else if (word == "init") {
        platform_identify();
        check_state("init");
    } else if (word == "tick") {
        long n = strtol(arg.c_str(), nullptr, 10);
        if (n < 1) n = 1;
        for (long i = 0; i < n && g_run.ticks_left > 0; ++i) one_tick();
    } else if (word == "cpu-busy") {
        std::string rest = args;
        int last = 100;
        for (int& busy : g_run.busy) {
            std::string tail;
            const std::string value = first_word(rest, &tail);
            if (!value.empty()) last = static_cast<int>(strtol(value.c_str(), nullptr, 10));
            if (last < 0) last = 0;
            if (last > 100) last = 100;
            busy = last;
            rest = tail;
        }
        g_run.generate_proc_stat = true;
    } else if (word == "reset") {
        reset_load_detect();
        check_state("reset");
    } else if (word == "param") {
        std::string tail;
        const std::string second = first_word(more, &tail);
        change_load_detect_parameter(to_int32(arg.c_str()), to_int32(second.c_str()));
        check_state("param");
    } else if (word == "on-report") {
        report_action action;
        if (arg == "reset") {
            action.what = report_action::RESET;
        } else if (arg == "param") {
            std::string tail;
            std::string unused;
            action.what = report_action::PARAM;
            action.a = to_int32(first_word(more, &tail).c_str());
            action.b = to_int32(first_word(tail, &unused).c_str());
        } else if (arg == "init") {
            action.what = report_action::INIT;
        } else if (arg == "tick") {
            action.what = report_action::TICK;
        }
        g_run.on_report = action;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::init_fixture_root();
    // "open schedstat fail!" goes to standard output on every tick without
    // the node; libFuzzer reports on standard error.
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    fuzz::remove_node("/sys");
    fuzz::remove_node("/proc");
    fuzz::remove_node("/system");
    fuzz::reset_library_state();
    g_run = run_state{};
    fuzz::g_report_hook = on_report;

    // Block starts: "@" at the start of the input or right after a newline.
    std::vector<size_t> starts;
    for (size_t i = 0; i < size && starts.size() < kMaxBlocks; ++i) {
        if (data[i] == '@' && (i == 0 || data[i - 1] == '\n')) starts.push_back(i);
    }
    for (size_t b = 0; b < starts.size(); ++b) {
        const size_t begin = starts[b] + 1;
        const size_t end = b + 1 < starts.size() ? starts[b + 1] : size;
        const char* newline = static_cast<const char*>(memchr(data + begin, '\n', end - begin));
        const size_t command_end = newline != nullptr ? static_cast<size_t>(newline - data) : end;
        std::string command(data + begin, command_end - begin);
        command = command.substr(0, strlen(command.c_str()));
        if (!command.empty() && command.back() == '\r') command.pop_back();
        const size_t content_begin = newline != nullptr ? command_end + 1 : end;
        run_block(command, data + content_begin, end - content_begin);
    }
    fuzz::g_report_hook = nullptr;
    return 0;
}
