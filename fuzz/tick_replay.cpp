// Replays tick harness inputs through one harness (linked with either
// tick_fuzzer.cpp over a fixture root or tick_memory_fuzzer.cpp over the
// in-memory seam) and writes, per input, the reports it sent and the state it
// left: two builds of this program given the same inputs must write the same
// file (tests/fuzz_replay).
//
// usage: tick_replay OUT [--generate N SEED] [FILE|DIR...]
//   FILE, DIR   inputs (a directory's files in name order)
//   --generate  N inputs made from SEED: scripts built from the harness's
//               commands and realistic node values, and byte-level
//               mutations of the FILE inputs, as a fuzzer would make them
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "detect/detector_state.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"

// Both entry points come from the harness this program is linked with. Here main plays the
// fuzzer's part: it calls LLVMFuzzerInitialize once, then LLVMFuzzerTestOneInput once per input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace android;

// The name is the label that begins the result line, a path or "generated-N"; the bytes are what
// the harness is given.
struct named_input {
    std::string name;
    std::string bytes;
};

// Binary mode keeps the bytes as they are on disk. False means the file could not be opened; an
// empty file is a valid input.
bool read_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Whether opendir succeeds decides how a path is taken: what cannot be opened as a directory is
// tried as a file. A path that fails both ways ends the program with status 2, so that a partial
// set of inputs is never replayed as if it were whole.
void add_path(const std::string& path, std::vector<named_input>* inputs) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        named_input input{path, ""};
        if (!read_file(path, &input.bytes)) {
            fprintf(stderr, "tick_replay: cannot read %s\n", path.c_str());
            exit(2);
        }
        inputs->push_back(input);
        return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno tells the two apart, so it
    // has to be zero before the loop.
    errno = 0;
    while (const dirent* e = readdir(dir)) {
        // This drops "." and "..", without which the recursion below would not end, and hidden
        // files with them.
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    if (errno != 0) {
        // EOVERFLOW on a 32-bit build without large-file support, for one.
        fprintf(stderr, "tick_replay: cannot list %s: %s\n", path.c_str(), strerror(errno));
        exit(2);
    }
    // Closed before the recursion, so that nested directories do not hold one open handle per
    // level.
    closedir(dir);
    // readdir gives names in the file system's order. Sorting fixes the order of the result lines
    // and also which file a given random index picks in main.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) add_path(path + "/" + name, inputs);
}

// splitmix64: the same sequence on every build.
struct random_bits {
    uint64_t state;
    uint64_t next() {
        // The state moves on by a fixed step and the lines below mix a copy of it, so the sequence
        // depends on the seed alone. The arithmetic is unsigned and wraps by definition.
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be zero. The remainder is taken in 64 bits before the cast, so
    // 32-bit and 64-bit builds draw the same number.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    template <size_t N>
    const char* pick(const char* const (&list)[N]) {
        return list[below(N)];
    }
};

const char* const kBoards[] = {"sdm845", "msm8996", "msm8976", "msm8952", "sdm660", "msm8998",
                               "msm8974", "apq8084", "zorvex",  "unknown", ""};
const char* const kChips[] = {"zorvex1100", "zorvex1200", "zorvex1210", "zorvex2100", "zorvex3100",
                              "zorvex3200", "zorvex4100", "tarn1100",   "tarn3100",   ""};
const char* const kNodes[] = {
    "/sys/devices/system/cpu/kernel_max",
    "/sys/devices/system/cpu/online",
    "/sys/class/kgsl/kgsl-3d0/gpuclk",
    "/sys/class/kgsl/kgsl-3d0/gpubusy",
    "/proc/stat",
    "/proc/schedstat",
    "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu",
    "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq",
    "/sys/devices/system/cpu/cpu6/cpufreq/scaling_cur_freq",
    "/sys/devices/11800000.mali/utilization",
    "/sys/devices/11800000.mali/clock",
    "/sys/devices/14ac0000.mali/utilization",
    "/sys/devices/14ac0000.mali/clock",
    "/sys/devices/platform/13900000.mali/utilization",
    "/sys/devices/platform/13900000.mali/clock",
    "/system/build.prop",
};
// Any of these may land in any node of kNodes: the two are drawn independently, so a clock node
// can be given a CPU list, an empty text or a number too large for 32 bits.
const char* const kValues[] = {"710000000\n", "257000000\n", "0\n", "990000 1000000\n", "0 0\n",
                               "  99 100\n", "7\n", "3\n", "5\n", "0-7\n", "0-3,6-7\n", "4\n",
                               "2649600\n", "300000\n", "-1\n", "<unknown>\n", "99\n", "480\n",
                               "18446744073709551615\n", "", "x\n", "4294967296 1\n"};
// Pieces that mutated() inserts at arbitrary offsets. Besides whole commands there are fragments
// such as "@" or a digit, which can break a command line or alter a number inside it.
const char* const kWords[] = {"@tick 1\n", "@tick 50\n", "@reset\n", "@init\n", "@cpu-busy 100\n",
                              "@param 3 5\n", "@on-report tick\n", "@dir /proc/stat\n",
                              "@rm /proc/schedstat\n", "\n", "@", "0", "9", " ", "\r"};

// Two header lines, then a "cpuN" line and a domain line per CPU; with cpus 0 only the header is
// left.
std::string schedstat(size_t cpus) {
    std::string s = "version 15\ntimestamp 4295103421\n";
    for (size_t i = 0; i < cpus; ++i) {
        s += "cpu" + std::to_string(i) + " 0 0 0 0 0 0 1592470372473 186343233553 89402\n";
        s += "domain0 ff 0 0 0 0 0 0 0 0\n";
    }
    return s;
}

// A whole device for a random platform, its values mostly those of a busy
// phone (so that ticks complete and windows open), some odd.
std::string structured(random_bits* r) {
    std::string s = "@node /system/build.prop\nro.board.platform=";
    s += r->pick(kBoards);
    s += "\n";
    // About half of the scripts get this line. It continues the build.prop text begun above, so it
    // must stay ahead of the next "@node".
    if (r->below(2) == 0) s += std::string("ro.chipname=") + r->pick(kChips) + "\n";
    s += "@node /sys/devices/system/cpu/kernel_max\n" + std::to_string(r->below(10)) + "\n";
    // One script in four describes 0 to 9 CPUs, the others 8. The count is drawn apart from
    // kernel_max, so the two can disagree.
    s += "@node /proc/schedstat\n" + schedstat(r->below(4) == 0 ? r->below(10) : 8);
    const char* const clocks[] = {"710000000\n", "600000000\n", "257000000\n", "0\n", "x\n"};
    const char* const busy[] = {"990000 1000000\n", "999 1000\n", "10 100\n", "0 0\n", "7\n"};
    const char* const mali_clocks[] = {"800\n", "500\n", "419\n", "100\n", "-5\n"};
    const char* const mali_loads[] = {"100\n", "99\n", "50\n", "0\n", "x\n"};
    const char* const freqs[] = {"2649600\n", "1900800\n", "300000\n", "4294967295\n", "\n"};
    const char* const heavy[] = {"7\n", "4\n", "6\n", "0\n", "-1\n"};
    const char* const online[] = {"0-7\n", "0-3,6-7\n", "0-5\n", "8\n", "\n"};
    // Mostly the first value of each list: a busy device.
    auto value = [r](const char* const (&list)[5]) { return list[r->below(3) == 0 ? r->below(5) : 0]; };
    // value() returns the first entry in 11 of 15 draws: 2/3 without a second draw, plus 1/3 times
    // 1/5 when the second draw happens to give 0.
    s += std::string("@node /sys/class/kgsl/kgsl-3d0/gpuclk\n") + value(clocks);
    s += std::string("@node /sys/class/kgsl/kgsl-3d0/gpubusy\n") + value(busy);
    for (const char* mali : {"/sys/devices/11800000.mali/", "/sys/devices/14ac0000.mali/",
                             "/sys/devices/platform/13900000.mali/",
                             "/sys/devices/platform/17500000.mali/"}) {
        s += std::string("@node ") + mali + "clock\n" + value(mali_clocks);
        s += std::string("@node ") + mali + "utilization\n" + value(mali_loads);
    }
    for (int cpu = 0; cpu < 8; ++cpu) {
        s += "@node /sys/devices/system/cpu/cpu" + std::to_string(cpu) +
             "/cpufreq/scaling_cur_freq\n" + value(freqs);
    }
    s += std::string("@node /sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu\n") + value(heavy);
    s += std::string("@node /sys/devices/system/cpu/online\n") + value(online);
    // Four loads of 100 and a last one from 60 to 100.
    s += "@cpu-busy 100 100 100 100 " + std::to_string(60 + r->below(41)) + "\n";
    // Up to two extra nodes with arbitrary values, which may name a path already written above.
    const size_t odd = r->below(3);
    for (size_t i = 0; i < odd; ++i) {
        const char* node = r->pick(kNodes);
        s += std::string("@node ") + node + "\n" + r->pick(kValues);
    }
    s += "@init\n";
    const size_t steps = 2 + r->below(14);
    for (size_t i = 0; i < steps; ++i) {
        // Three draws in ten give a run of ticks; each other step has one in ten.
        switch (r->below(10)) {
            case 0:
            case 1:
            case 2:
                s += "@tick " + std::to_string(1 + r->below(120)) + "\n";
                break;
            case 3: {
                s += "@cpu-busy";
                // One to eight loads from 0 to 129, so some lie above 100 per cent and the list
                // may be shorter or longer than usual.
                const size_t n = 1 + r->below(8);
                for (size_t k = 0; k < n; ++k) s += " " + std::to_string(r->below(130));
                s += "\n";
                break;
            }
            case 4: {
                // One draw a statement: the order is then the same on every compiler.
                const int a = static_cast<int>(r->below(12)) - 2;
                // Both parameters range from -2 to 9, which takes in negative values and zero.
                const int b = static_cast<int>(r->below(12)) - 2;
                s += "@param " + std::to_string(a) + " " + std::to_string(b) + "\n";
                break;
            }
            case 5: {
                const char* const actions[] = {"none", "reset", "param 0 0", "param 1 1", "init",
                                               "tick"};
                s += std::string("@on-report ") + r->pick(actions) + "\n";
                break;
            }
            case 6:
                s += "@reset\n";
                break;
            case 7: {
                const char* command = r->below(2) == 0 ? "@dir " : "@rm ";
                s += std::string(command) + r->pick(kNodes) + "\n";
                break;
            }
            case 8: {
                const char* node = r->pick(kNodes);
                s += std::string("@node ") + node + "\n" + r->pick(kValues);
                break;
            }
            default:
                s += "@init\n";
                break;
        }
    }
    return s;
}

// Applies one to eight edits in turn, each to the result of the one before, on a copy of the seed.
// Later edits can therefore cut into text inserted by earlier ones.
std::string mutated(random_bits* r, const std::string& seed) {
    std::string s = seed;
    const size_t edits = 1 + r->below(8);
    for (size_t i = 0; i < edits; ++i) {
        // The offset may equal the size, so that text can be inserted at the very end. The cases
        // that change or erase a byte test for this, as there is no byte at that offset; an empty
        // text can only grow.
        const size_t at = s.empty() ? 0 : r->below(s.size() + 1);
        switch (r->below(4)) {
            case 0:
                if (at < s.size()) s[at] = static_cast<char>(r->below(256));
                break;
            case 1:
                s.insert(at, r->pick(kWords));
                break;
            case 2:
                // erase stops at the end of the string: asking for 16 bytes at offset 10 of 12
                // removes 2.
                if (at < s.size()) s.erase(at, 1 + r->below(16));
                break;
            default:
                s.insert(at, r->pick(kValues));
                break;
        }
    }
    return s;
}

// Each byte is xored in before the multiplication, so the result depends on the order of the bytes
// as well as their values. It hashes memory as it lies, so builds being compared need the same
// element size and byte order.
uint64_t fnv(const void* data, size_t n, uint64_t h = 1469598103934665603ULL) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

// A profile string as printable text: other bytes, and ';' (CMake's list
// separator), as \xNN.
std::string printable(const char* s) {
    std::string out;
    for (; *s != '\0'; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        // The backslash is escaped too, so that an escape in the output cannot be confused with
        // the same characters in the input.
        if (c >= 0x20 && c < 0x7f && c != ';' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the terminator: ';' becomes \x3b. The
            // unsigned char above keeps a byte such as 0xff to two digits.
            char hex[5];
            snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Reads the globals the run has left behind, so it must be called after an input and before the
// next one changes them.
void write_result(FILE* out, const std::string& name) {
    fprintf(out, "%s: %ld reports ", printable(name.c_str()).c_str(), fuzz::g_report_count);
    // The total printed above can exceed what was recorded; at most kRecordedReports single states
    // follow it.
    const long shown = std::min(fuzz::g_report_count, fuzz::kRecordedReports);
    for (long i = 0; i < shown; ++i) fputc('0' + static_cast<int>(fuzz::g_reports[i]), out);
    const detector_state& d = g_detector;
    // The two arrays go in as hashes, which keeps the line short yet lets a difference in a slot
    // show. Field order and format are part of what gets compared between builds.
    fprintf(out,
            " | limits %d %d eval %d streaks %d %d history %d %016llx window %d %d %d %016llx"
            " reported %d detecting %d start %d fluence %d %u",
            d.trigger_limit, d.gpu_heavy_limit, d.eval_counter, d.gpu_heavy_streak,
            d.cpu_heavy_streak, d.history_pos,
            static_cast<unsigned long long>(fnv(d.load_history, sizeof(d.load_history))),
            d.load_window_pos, d.load_window_hits, d.load_window[0],
            static_cast<unsigned long long>(fnv(d.load_window, sizeof(d.load_window))),
            d.reported_state, d.detecting ? 1 : 0, d.window_start, d.fluence_state, d.fluence_acc);
    const platform_profile& p = g_profile;
    // The strings returned by printable() live until the end of this call, so their c_str()
    // pointers stay valid while fprintf reads them.
    fprintf(out, " | \"%s\" \"%s\" %d \"%s\" \"%s\" \"%s\" %u kind %d\n",
            printable(p.board_platform).c_str(), printable(p.chip_name).c_str(), p.kernel_max,
            printable(p.cpufreq_path).c_str(), printable(p.gpu_load_path).c_str(),
            printable(p.gpu_clock_path).c_str(), p.gpu_clock_floor, static_cast<int>(p.kind));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: tick_replay OUT [--generate N SEED] [FILE|DIR...]\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) {
        perror(argv[1]);
        return 2;
    }
    size_t generate = 0;
    uint64_t seed = 0;
    std::vector<named_input> inputs;
    for (int i = 2; i < argc; ++i) {
        // Without two arguments after it, "--generate" is taken as a path like any other.
        if (strcmp(argv[i], "--generate") == 0 && i + 2 < argc) {
            generate = strtoull(argv[i + 1], nullptr, 10);
            seed = strtoull(argv[i + 2], nullptr, 10);
            i += 2;
        } else {
            add_path(argv[i], &inputs);
        }
    }
    random_bits r{seed};
    // Taken before generation appends to the list, so mutations start from file inputs and never
    // from generated ones.
    const size_t files = inputs.size();
    for (size_t i = 0; i < generate; ++i) {
        named_input input{"generated-" + std::to_string(i), ""};
        // With no files the test stops before below(files), which would divide by zero, and each
        // input is a structured script. Otherwise about half are mutations.
        input.bytes = files > 0 && r.below(2) == 0 ? mutated(&r, inputs[r.below(files)].bytes)
                                                   : structured(&r);
        inputs.push_back(input);
    }

    LLVMFuzzerInitialize(&argc, &argv);
    for (const named_input& input : inputs) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.bytes.data()),
                               input.bytes.size());
        write_result(out, input.name);
    }
    fprintf(stderr, "tick_replay: %zu inputs\n", inputs.size());
    // Output is buffered, so a full disk may show only when fclose flushes it; that gives status
    // 1.
    return fclose(out) == 0 ? 0 : 1;
}
