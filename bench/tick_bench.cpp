// What a tick costs against what its kernel nodes cost.
//
// For every platform kind: complete ticks, each reading on its own, and the
// floor: a bare open, one read into a stack buffer and a close of exactly the
// nodes that the tick (or the reading) opens. The ratio to the floor comes
// from benchmarks that time the two in turns ("pair/..."), so a busy machine
// slows both alike; ticks and floors also run as benchmarks of their own, and
// the parsers over the nodes' bytes in memory. At the end the medians are
// printed side by side: the ratio tick / floor per platform kind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/fixture_devices.h"
#include "detect/detector_state.h"
#include "detect/trace_counters.h"
#include "os/node_file.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "tests/support/kernel_nodes.h"

namespace android::bench {
namespace {

// As much as the tick's readers ask of a node in one read.
constexpr size_t kFloorReadSize = 4096;

// Makes one open, one read and one close a path. A path that does not open is passed over, which
// would make the floor look cheaper than it is, so floor_paths tries each path before any timing
// starts.
void floor_pass(const std::vector<const char*>& paths) {
    char buf[kFloorReadSize];
    for (const char* path : paths) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = read(fd, buf, sizeof(buf));
        // The bytes are never looked at, so the compiler is told that the count and the buffer are
        // used and keeps both in the timed work.
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        close(fd);
    }
    benchmark::ClobberMemory();
}

// Lays the device and checks that the nodes are there and a tick completes.
bool set_up(benchmark::State& state, const bench_device& d, stat_source source) {
    lay_device(d, source);
    // This tick runs before any timing, so the timed ones never include the first tick after
    // start_library. An early end would make the subject look cheap against a floor that opens all
    // the nodes, hence the error.
    if (!tick_completes()) {
        state.SkipWithError("the tick ends early on this device");
        return false;
    }
    return true;
}

// Turns device paths into rooted C strings, so that floor_pass builds no strings while it is
// timed. The returned pointers lead into the strings of `storage`, which the caller must keep
// alive and unchanged for as long as it uses them.
std::vector<const char*> floor_paths(benchmark::State& state, const std::vector<std::string>& nodes,
                                     std::vector<std::string>* storage) {
    storage->clear();
    // All the strings are stored before a pointer is taken from one: a later push_back could move
    // them and leave earlier pointers dangling.
    for (const std::string& node : nodes) storage->push_back(rooted(node));
    std::vector<const char*> paths;
    for (const std::string& p : *storage) {
        int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        // An error set before the timing loop makes the library run no iterations, so a floor with
        // a missing node yields an error and no figure.
        if (fd < 0) state.SkipWithError(("floor node missing: " + p).c_str());
        if (fd >= 0) close(fd);
        paths.push_back(p.c_str());
    }
    return paths;
}

// Closes a benchmark. `reports_before` is the count taken after set-up; a different count now
// means that a timed call reported, and its time would then include the report's work.
void finish(benchmark::State& state, size_t nodes, long reports_before) {
    state.counters["nodes"] = static_cast<double>(nodes);
    if (reports_sent() != reports_before) state.SkipWithError("a timed tick reported");
}

void bm_tick(benchmark::State& state, const bench_device* d, stat_source source) {
    if (!set_up(state, *d, source)) return;
    const long reports = reports_sent();
    for (auto _ : state) load_detect_task();
    // Ticks that began to end early during the loop would still have been timed, so one more is
    // run afterwards to show that they still complete.
    if (!tick_completes()) state.SkipWithError("the tick stopped completing");
    finish(state, tick_nodes(*d).size(), reports);
}

// Lays the same device as the tick's benchmark and then times floor passes alone. `nodes` comes
// from tick_nodes, so both open the same files.
void bm_floor(benchmark::State& state, std::vector<std::string> nodes, const bench_device* d,
              stat_source source) {
    if (!set_up(state, *d, source)) return;
    std::vector<std::string> storage;
    const std::vector<const char*> paths = floor_paths(state, nodes, &storage);
    for (auto _ : state) floor_pass(paths);
    // No library code runs in this loop, so the report count is compared with itself and finish
    // just records the number of nodes.
    finish(state, nodes.size(), reports_sent());
}

// Times a step that opens no node and so has no floor to be paired with; register_all passes 0 for
// `nodes`. Steps with nodes go through bm_pair instead.
void bm_reading(benchmark::State& state, void (*reading)(), size_t nodes, const bench_device* d) {
    if (!set_up(state, *d, STAT_FIXTURE)) return;
    const long reports = reports_sent();
    for (auto _ : state) reading();
    finish(state, nodes, reports);
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the mean of
// the middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5. An empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The subject (a tick, or one reading) and its floor, timed in turns: each
// iteration runs a batch of one and a batch of the other, in alternating
// order, so both meet the same machine at the same moment. The counters are
// medians over the iterations: "ratio" of the two batches, and the time of
// one subject and of one floor pass.
constexpr int kPairBatch = 4;

// `subject` is a plain function without arguments, so a whole tick and a single reading go through
// the same code. `nodes` must name exactly what the subject opens, or the ratio compares different
// work.
void bm_pair(benchmark::State& state, void (*subject)(), std::vector<std::string> nodes,
             const bench_device* d, stat_source source) {
    if (!set_up(state, *d, source)) return;
    std::vector<std::string> storage;
    const std::vector<const char*> paths = floor_paths(state, nodes, &storage);
    const long reports = reports_sent();
    std::vector<double> ratios, subject_ns, floor_ns;
    // Room for one entry an iteration is set aside up front, so the vectors do not grow and copy
    // themselves between timed batches.
    const size_t expected = static_cast<size_t>(state.max_iterations);
    ratios.reserve(expected);
    subject_ns.reserve(expected);
    floor_ns.reserve(expected);
    using clock = std::chrono::steady_clock;
    auto run_subject = [subject] {
        for (int i = 0; i < kPairBatch; ++i) subject();
    };
    auto run_floor = [&paths] {
        for (int i = 0; i < kPairBatch; ++i) floor_pass(paths);
    };
    // The order flips at the end of each iteration, so neither side always has the place right
    // after the other. The three time points only mark first and second; which of them was the
    // subject is worked out afterwards.
    bool subject_first = true;
    for (auto _ : state) {
        const clock::time_point t0 = clock::now();
        if (subject_first) {
            run_subject();
        } else {
            run_floor();
        }
        const clock::time_point t1 = clock::now();
        if (subject_first) {
            run_floor();
        } else {
            run_subject();
        }
        const clock::time_point t2 = clock::now();
        const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
        // With the subject first, a first batch of 8000 ns and a second of 4000 ns give a ratio of
        // 2, a subject time of 8000 / 4 = 2000 ns and a floor time of 1000 ns. With the floor
        // first the same two times swap roles and the ratio is 0.5.
        const double s = subject_first ? first : second;
        const double f = subject_first ? second : first;
        ratios.push_back(s / f);
        subject_ns.push_back(s / kPairBatch);
        floor_ns.push_back(f / kPairBatch);
        subject_first = !subject_first;
    }
    // This is the median of the ratios of each iteration, not the quotient of the two medians
    // below, so the three counters need not divide out exactly.
    state.counters["ratio"] = median(ratios);
    state.counters["subject_ns"] = median(subject_ns);
    state.counters["floor_ns"] = median(floor_ns);
    finish(state, nodes.size(), reports);
}

// Gives the tick the void() form that bm_pair takes as its subject.
void tick() { load_detect_task(); }

// A complete tick with trace counters on against the same tick with them off,
// timed in turns as bm_pair does; the marker is switched (and emptied)
// between the timed batches. Counters: "ratio" of the batches, the time of
// one traced and one untraced tick, and "lines" published a tick.
void bm_traced(benchmark::State& state, const bench_device* d) {
    if (!set_up(state, *d, STAT_FIXTURE)) return;
    const long reports = reports_sent();
    std::vector<double> ratios, traced_ns, untraced_ns;
    using clock = std::chrono::steady_clock;
    bool traced_first = true;
    double lines = 0;
    // Runs one batch with tracing in the state asked for and returns its time in nanoseconds. The
    // marker is switched before the clock starts, so that file work is not in the figure. A result
    // of -1 means that the library did not take up the state; a real duration is never negative.
    auto batch = [](bool traced) {
        if (!set_trace_marker(traced)) return -1.0;
        const clock::time_point t0 = clock::now();
        for (int i = 0; i < kPairBatch; ++i) load_detect_task();
        return std::chrono::duration<double, std::nano>(clock::now() - t0).count();
    };
    for (auto _ : state) {
        const double first = batch(traced_first);
        const double second = batch(!traced_first);
        if (first < 0 || second < 0) {
            state.SkipWithError("the library does not see the trace marker as laid");
            break;
        }
        // The marker file outlives the iteration only when the traced batch ran second, since the
        // untraced batch removes it. traced_first is flipped further down, so this has to be taken
        // before that.
        const bool traced_last = !traced_first;
        const double on = traced_first ? first : second;
        const double off = traced_first ? second : first;
        ratios.push_back(on / off);
        traced_ns.push_back(on / kPairBatch);
        untraced_ns.push_back(off / kPairBatch);
        traced_first = !traced_first;
        // The first iteration runs the traced batch first and has no file left to count; the
        // second one has. Once a count above zero is found the file is not read again. The
        // counting lies outside both timed batches.
        if (lines == 0 && traced_last) {
            // The marker of the traced batch just run holds its lines.
            std::FILE* f = std::fopen(trace_marker_path().c_str(), "r");
            // The order has already been flipped by this point, so going on early does not upset
            // the alternation.
            if (f == nullptr) continue;
            int c;
            while ((c = std::fgetc(f)) != EOF) lines += c == '\n';
            std::fclose(f);
            // The file holds the lines of the whole batch: 40 lines from four ticks are 10 a tick.
            lines /= kPairBatch;
        }
    }
    // Leaves the counters off for the closing tick and for the benchmarks that run later in the
    // same fixture root.
    set_trace_marker(false);
    if (!tick_completes()) state.SkipWithError("the tick stopped completing");
    state.counters["ratio"] = median(ratios);
    state.counters["traced_ns"] = median(traced_ns);
    state.counters["untraced_ns"] = median(untraced_ns);
    state.counters["lines"] = lines;
    finish(state, tick_nodes(*d).size(), reports);
}

// ---- the readings, each as the tick calls it

void gpu_clock() {
    int64_t clock = 0;
    benchmark::DoNotOptimize(read_gpu_clock(&clock));
    benchmark::DoNotOptimize(clock);
}
void gpu_load() {
    uint64_t load = 0;
    benchmark::DoNotOptimize(read_gpu_load(&load));
    benchmark::DoNotOptimize(load);
}
// On a device that probes the online list, this reading includes the probe, so reading_steps gives
// it both nodes as its floor.
void cpu_freq() {
    uint64_t freq = 0;
    benchmark::DoNotOptimize(read_cpu_freq(&freq));
    benchmark::DoNotOptimize(freq);
}
void cpufreq_probe() { benchmark::DoNotOptimize(get_cpufreq_path()); }
// read_proc_stat hands nothing back here, so what it read can reach compute_core_loads only
// through the library's own state. The two are timed as one step, in this order.
void proc_stat() {
    tick_sample sample;
    read_proc_stat();
    compute_core_loads(&sample);
    benchmark::DoNotOptimize(sample);
}
void online_cores() { benchmark::DoNotOptimize(count_online_cores()); }
void heavy_task() {
    tick_sample sample;
    read_heavy_task_cpu(&sample);
    benchmark::DoNotOptimize(sample);
}
// Times the decision without any reading before it. start_library has raised both limits to
// INT32_MAX, so that even these loads should cause no report, and finish checks that none was
// sent.
void evaluate() {
    // A heavy tick as the detector sees one mid-game.
    tick_sample sample;
    sample.gpu_clock = 710;
    sample.gpu_load = 99;
    sample.cpu_freq = 2457600;
    sample.core_load[0] = 100;
    sample.core_load[1] = 90;
    sample.core_load[2] = 60;
    sample.core_load[3] = 50;
    sample.max_load = 100;
    // Kept in step with the loads above by hand: 100 + 90 + 60 + 50 = 300, with 100 as the
    // largest. Change them together.
    sample.sum_load = 300;
    sample.active_cores = 8;
    sample.heavy_task_cpu = 6;
    // Makes the compiler treat the sample as unknown, so that evaluate_tick cannot be worked out
    // ahead from the constants.
    benchmark::DoNotOptimize(sample);
    evaluate_tick(sample);
}

// What the counters cost a tick with tracing off: the check at its end.
void trace_off() {
    tick_sample sample;
    benchmark::DoNotOptimize(sample);
    trace_tick(sample);
    benchmark::ClobberMemory();
}

// The two line-structured parsers over the device's bytes in memory: what
// the readings cost beyond their system calls, on the common path and in the
// exact piece-by-piece form alone.
using proc_stat_parser = int (*)(const char*, size_t, platform_kind, core_sample*);
using schedstat_parser = int32_t (*)(const char*, size_t, platform_kind);

// The parser is passed in, so the common path and the exact form run over the same bytes in the
// same loop.
void bm_parse_proc_stat(benchmark::State& state, const bench_device* d, proc_stat_parser parse) {
    // The parser reads no node. The device is laid because start_library identifies the platform
    // from it, and the parse needs g_profile.kind to match the device.
    lay_device(*d, STAT_FIXTURE);
    const std::string data = testing::device_proc_stat(d->cpus);
    core_sample slots[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse(data.data(), data.size(), g_profile.kind, slots));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}

// Works as bm_parse_proc_stat does, but this parser gives its result as a return value and has no
// slots to fill.
void bm_parse_schedstat(benchmark::State& state, const bench_device* d, schedstat_parser parse) {
    lay_device(*d, STAT_FIXTURE);
    const std::string data = testing::device_schedstat(d->cpus);
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse(data.data(), data.size(), g_profile.kind));
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}

// ---- ticks over nodes that never end or never answer: FIFOs, endless
// devices and files past the read caps. What one such tick costs at worst.

void replace_with_fifo(const std::string& node) {
    const std::string path = rooted(node);
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0600) != 0) perror("mkfifo");
}

// `node` is placed under the fixture root, but `target` is used as given, so /dev/zero means the
// host's own device. The old node is unlinked first because symlink does not replace a path.
void replace_with_link(const std::string& node, const char* target) {
    const std::string path = rooted(node);
    unlink(path.c_str());
    if (symlink(target, path.c_str()) != 0) perror("symlink");
}

// Opening with "w" empties the node that was laid, so afterwards it holds `content` and nothing of
// the old bytes.
void replace_with_file(const std::string& node, const std::string& content) {
    const std::string path = rooted(node);
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) return;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

const char* const kProcNodes[] = {"/proc/stat", "/proc/schedstat"};

// One way of spoiling a laid device. bm_hostile calls `change` once, after the device is laid and
// before timing, so the cost of changing the nodes is not measured.
struct hostile_case {
    const char* name;
    bool init;  // times initialisation's platform step instead of a tick
    void (*change)(const bench_device& d);
};

// Each case starts from a freshly laid device, so changes do not add up from one to the next. The
// name becomes the last part of the benchmark's name and the row label in hostile_table.
const hostile_case kHostileCases[] = {
    {"fifo-proc-nodes", false,
     [](const bench_device&) {
         for (const char* node : kProcNodes) replace_with_fifo(node);
     }},
    {"zero-proc-nodes", false,
     [](const bench_device&) {
         for (const char* node : kProcNodes) replace_with_link(node, "/dev/zero");
     }},
    {"urandom-proc-nodes", false,
     [](const bench_device&) {
         for (const char* node : kProcNodes) replace_with_link(node, "/dev/urandom");
     }},
    {"proc-nodes-past-cap", false,
     [](const bench_device& d) {
         // The filler alone is as long as the cap, so the genuine lines begin one byte beyond it,
         // after the newline. A reader that stops at the cap sees nothing but the filler.
         replace_with_file("/proc/stat", std::string(kProcStatReadCap, 'x') + "\n" +
                                             testing::device_proc_stat(d.cpus));
         replace_with_file("/proc/schedstat", std::string(kSchedstatReadCap, 'x') + "\n" +
                                                  testing::device_schedstat(d.cpus));
     }},
    {"zero-every-node", false,
     [](const bench_device& d) {
         // tick_nodes gives the list, so the case follows the device's flags and covers exactly
         // the nodes that a complete tick opens.
         for (const std::string& node : tick_nodes(d)) replace_with_link(node, "/dev/zero");
     }},
    {"attributes-at-cap", false,
     [](const bench_device& d) {
         // White space up to the cap before each value: the stream scan's
         // longest reading of a whole-value node.
         replace_with_file(d.gpu_clock_node,
                           std::string(kAttributeReadCap - 16, ' ') + d.gpu_clock);
         // The load text of msm8998 is 16 bytes long (7 + 1 + 7 + 1 for "%7d %7d\n"), so with
         // kAttributeReadCap - 16 spaces before it the node ends exactly at the cap. The other
         // values are shorter and end a little before it. A longer value would be cut off.
         replace_with_file(d.gpu_load_node, std::string(kAttributeReadCap - 16, ' ') + d.gpu_load);
         replace_with_file(d.cpufreq_node, std::string(kAttributeReadCap - 16, ' ') + "2457600\n");
         replace_with_file("/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu",
                           std::string(kAttributeReadCap - 16, ' ') + "6\n");
     }},
    {"fifo-every-node", false,
     [](const bench_device& d) {
         for (const std::string& node : tick_nodes(d)) replace_with_fifo(node);
     }},
    {"init-zero-build-prop", true,
     [](const bench_device&) { replace_with_link("/system/build.prop", "/dev/zero"); }},
    {"init-urandom-build-prop", true,
     [](const bench_device&) { replace_with_link("/system/build.prop", "/dev/urandom"); }},
    {"init-real-nodes", true, [](const bench_device&) {}},
};

void bm_hostile(benchmark::State& state, const bench_device* d, const hostile_case* h) {
    // Uses lay_device and not set_up: over such nodes a tick may well end early, and here that is
    // no error.
    lay_device(*d, STAT_FIXTURE);
    // Must follow lay_device, which lays every node anew and identifies the platform. For the tick
    // cases the library thus knows the device from good nodes, and just the ticks meet the changed
    // ones.
    h->change(*d);
    const long reports = reports_sent();
    if (h->init) {
        for (auto _ : state) platform_identify();
    } else {
        for (auto _ : state) load_detect_task();
    }
    finish(state, tick_nodes(*d).size(), reports);
}

// A reading and the nodes it opens, which make up its floor. An empty list sends it to bm_reading,
// without a floor.
struct reading_step {
    const char* name;
    void (*run)();
    std::vector<std::string> nodes;
};

// Lists the steps that a tick makes on this device. The node lists have to match what each reading
// opens: one too many makes the floor too dear and the ratio too low, one too few does the
// opposite.
std::vector<reading_step> reading_steps(const bench_device& d) {
    const std::vector<std::string> all = tick_nodes(d);
    // Asks tick_nodes whether this device reads a node at all, so that a reading the tick would
    // not make is not benchmarked.
    auto has = [&all](const std::string& node) {
        return std::find(all.begin(), all.end(), node) != all.end();
    };
    std::vector<reading_step> steps = {
        {"gpu_clock", gpu_clock, {d.gpu_clock_node}},
        {"gpu_load", gpu_load, {d.gpu_load_node}},
    };
    if (d.probes_online) {
        steps.push_back({"cpufreq_probe", cpufreq_probe, {"/sys/devices/system/cpu/online"}});
        // The probe opens the online list before the frequency node is read, so both belong to the
        // floor of this reading.
        steps.push_back({"cpu_freq", cpu_freq, {"/sys/devices/system/cpu/online", d.cpufreq_node}});
    } else {
        steps.push_back({"cpu_freq", cpu_freq, {d.cpufreq_node}});
    }
    steps.push_back({"proc_stat", proc_stat, {"/proc/stat"}});
    if (has("/proc/schedstat")) steps.push_back({"online_cores", online_cores, {"/proc/schedstat"}});
    if (has("/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu")) {
        steps.push_back({"heavy_task", heavy_task, {"/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu"}});
    }
    // The last two steps have no floor. With tracing off, trace_tick is expected to cost a check
    // and no node.
    steps.push_back({"evaluate_tick", evaluate, {}});
    steps.push_back({"trace_tick_off", trace_off, {}});
    return steps;
}

// Every benchmark's name, in the order registered: the order of the tables.
std::vector<std::string> g_names;

// The same name goes to the library and to g_names. The reporter later finds the figures by that
// name, so a benchmark registered without this function would be missing from the tables.
void add(const std::string& name, std::function<void(benchmark::State&)> fn) {
    g_names.push_back(name);
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) { fn(state); });
}

// Names have the form group/device/what. The tables pick their rows by the group and cut the rest
// apart with split, so a changed prefix or suffix here needs the same change there.
void register_all() {
    for (const bench_device& d : bench_devices()) {
        // The benchmarks run after this function has returned. The pointer leads into the constant
        // device table, which lives as long as the program.
        const bench_device* dp = &d;
        for (stat_source source : {STAT_FIXTURE, STAT_HOST}) {
            const std::string suffix = std::string(d.name) + "/" + stat_source_name(source);
            const std::vector<std::string> nodes = tick_nodes(d);
            // The lambda keeps its own copy of the node list, and bm_pair takes it by value, so
            // each repetition starts from the full list.
            add("pair/" + suffix, [=](benchmark::State& st) { bm_pair(st, tick, nodes, dp, source); });
            add("tick/" + suffix, [=](benchmark::State& st) { bm_tick(st, dp, source); });
            add("floor/" + suffix, [=](benchmark::State& st) { bm_floor(st, nodes, dp, source); });
        }
        add("traced/" + std::string(d.name) + "/fixture",
            [=](benchmark::State& st) { bm_traced(st, dp); });
    }
    for (const bench_device& d : bench_devices()) {
        const bench_device* dp = &d;
        for (const reading_step& step : reading_steps(d)) {
            const std::string suffix = std::string(d.name) + "/" + step.name;
            // The vector from reading_steps is gone once this loop ends, long before the
            // benchmarks run, so the lambdas hold a copy of the step.
            const reading_step st_copy = step;
            // Splits the steps by whether they have a floor: evaluate_tick and trace_tick_off
            // become "reading/..." benchmarks, the others join the "pair/..." group with the
            // fixture's /proc/stat.
            if (step.nodes.empty()) {
                add("reading/" + suffix, [=](benchmark::State& st) {
                    bm_reading(st, st_copy.run, 0, dp);
                });
            } else {
                add("pair/" + suffix, [=](benchmark::State& st) {
                    bm_pair(st, st_copy.run, st_copy.nodes, dp, STAT_FIXTURE);
                });
            }
        }
    }
    // The hostile cases run on this one device. Without it in the table they would be left out and
    // the rest would still be registered.
    if (const bench_device* dp = find_device("msm8998")) {
        for (const hostile_case& h : kHostileCases) {
            const hostile_case* hp = &h;
            add(std::string("hostile/msm8998/") + h.name,
                [=](benchmark::State& st) { bm_hostile(st, dp, hp); });
        }
    }
    for (const bench_device& d : bench_devices()) {
        const bench_device* dp = &d;
        const std::string prefix = std::string("parse/") + d.name + "/";
        add(prefix + "proc_stat",
            [=](benchmark::State& st) { bm_parse_proc_stat(st, dp, parse_proc_stat); });
        // The "_exact" ending matters: parse_table adds it to the name of the common path to find
        // the figure to compare with.
        add(prefix + "proc_stat_exact",
            [=](benchmark::State& st) { bm_parse_proc_stat(st, dp, parse_proc_stat_exact); });
        if (d.counts_schedstat) {
            add(prefix + "schedstat",
                [=](benchmark::State& st) { bm_parse_schedstat(st, dp, parse_schedstat); });
            add(prefix + "schedstat_exact",
                [=](benchmark::State& st) { bm_parse_schedstat(st, dp, parse_schedstat_exact); });
        }
    }
}

// ---- the tables: console output as usual, then the medians side by side

struct figures {
    std::vector<double> time_ns;  // per repetition
    std::map<std::string, std::vector<double>> counters;
    // A time is never negative, so -1 can stand for "no aggregate seen" and makes time() fall back
    // to the single repetitions.
    double median_time = -1;      // from the "median" aggregate, when there is one
    std::map<std::string, double> median_counters;
};

// Prints the usual console output and gathers the figures behind it by benchmark name. The library
// calls ReportRuns as results come in and Finalize once at the end, when the tables can look
// across benchmarks: a parser against its exact form, or a paired tick beside the one run on its
// own.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // This is the name as registered, without the repetition or aggregate parts that the
            // library adds for display, so it matches the entries of g_names.
            const std::string& name = run.run_name.function_name;
            // A failed run adds no figures. It is noted by name, listed under the tables and
            // turned into a failing exit status by main.
            if (run.error_occurred) {
                failed_.push_back(name + ": " + run.error_message);
                continue;
            }
            figures& f = figures_[name];
            // Nanoseconds per iteration, whatever the unit on display.
            const double ns = run.GetAdjustedRealTime() * 1e9 /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Single repetitions are collected to take a median from later. With aggregates alone
            // on display they do not arrive here, and the library's own "median" run fills in; its
            // mean and deviation are not kept.
            if (run.run_type == Run::RT_Iteration) {
                f.time_ns.push_back(ns);
                for (const auto& c : run.counters) f.counters[c.first].push_back(c.second.value);
            } else if (run.aggregate_name == "median") {
                f.median_time = ns;
                for (const auto& c : run.counters) f.median_counters[c.first] = c.second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        out << "\n";
        tick_table(out);
        reading_table(out);
        parse_table(out);
        hostile_table(out);
        traced_table(out);
        for (const std::string& name : failed_) out << "FAILED: " << name << "\n";
        ConsoleReporter::Finalize();
    }

    bool ok() const { return failed_.empty(); }

  private:
    // Gives the median time in nanoseconds, or -1 when the benchmark has no figures, for instance
    // because a filter left it out. The library's aggregate goes before a median taken here.
    double time(const std::string& name) const {
        auto it = figures_.find(name);
        if (it == figures_.end()) return -1;
        if (it->second.median_time >= 0) return it->second.median_time;
        return it->second.time_ns.empty() ? -1 : median(it->second.time_ns);
    }

    // Follows the same order as time(): the aggregate, then the repetitions, then -1 for a
    // benchmark or key that is not there. The tables use a negative "ratio" as the sign that a
    // pair did not run.
    double counter(const std::string& name, const std::string& key) const {
        auto it = figures_.find(name);
        if (it == figures_.end()) return -1;
        auto m = it->second.median_counters.find(key);
        if (m != it->second.median_counters.end()) return m->second;
        auto c = it->second.counters.find(key);
        return c == it->second.counters.end() ? -1 : median(c->second);
    }

    // Cuts at the first two slashes. In "pair/msm8998/fixture" they are at 4 and 12, so the device
    // is the 7 characters from 5 on, "msm8998", and the rest is "fixture". The name must hold two
    // slashes, as all the registered ones do.
    static void split(const std::string& name, std::string* device, std::string* what) {
        const size_t a = name.find('/');
        const size_t b = name.find('/', a + 1);
        *device = name.substr(a + 1, b - a - 1);
        *what = name.substr(b + 1);
    }

    static const char* kind_of(const std::string& device) {
        const bench_device* d = find_device(device);
        return d != nullptr ? d->kind : "";
    }

    void tick_table(std::ostream& out) const {
        char line[256];
        out << "complete ticks against the floor (tick and floor timed in turns; medians)\n";
        snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9s %9s %7s   %9s %9s\n", "device", "kind",
                 "/proc/stat", "tick ns", "floor ns", "ratio", "tick ns", "floor ns");
        out << line;
        snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9s %9s %7s   %19s\n", "", "", "", "", "",
                 "", "(run on their own)");
        out << line;
        for (const std::string& name : g_names) {
            if (name.compare(0, 5, "pair/") != 0) continue;
            std::string device, what;
            split(name, &device, &what);
            // Whole ticks and single readings share the "pair/" prefix. The last part tells them
            // apart: ticks end in the name of a /proc/stat source, which must stay the strings
            // that stat_source_name gives.
            if (what != "fixture" && what != "host-proc-stat") continue;
            const std::string rest = device + "/" + what;
            if (counter(name, "ratio") < 0) continue;
            // The first three figures come from the paired run, the last two from the separate
            // tick and floor benchmarks. If a filter left those out, their columns show -1.
            snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9.0f %9.0f %7.3f   %9.0f %9.0f\n",
                     device.c_str(), kind_of(device), what.c_str(), counter(name, "subject_ns"),
                     counter(name, "floor_ns"), counter(name, "ratio"), time("tick/" + rest),
                     time("floor/" + rest));
            out << line;
        }
        out << "\n";
    }

    void reading_table(std::ostream& out) const {
        char line[256];
        out << "readings on their own against the floor of their nodes (in turns; medians)\n";
        snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9s %9s %7s\n", "device", "kind", "reading",
                 "ns", "floor ns", "ratio");
        out << line;
        for (const std::string& name : g_names) {
            std::string device, what;
            if (name.compare(0, 5, "pair/") == 0) {
                split(name, &device, &what);
                // The reverse of the test in tick_table, so each "pair/" benchmark falls into one
                // of the two tables. A new source name must be added to both tests.
                if (what == "fixture" || what == "host-proc-stat") continue;
                if (counter(name, "ratio") < 0) continue;
                snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9.0f %9.0f %7.3f\n", device.c_str(),
                         kind_of(device), what.c_str(), counter(name, "subject_ns"),
                         counter(name, "floor_ns"), counter(name, "ratio"));
                out << line;
            } else if (name.compare(0, 8, "reading/") == 0) {
                split(name, &device, &what);
                if (time(name) < 0) continue;
                // These steps open no node, so there is no floor or ratio to show. They are short,
                // hence the extra decimal.
                snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9.1f %9s %7s\n", device.c_str(),
                         kind_of(device), what.c_str(), time(name), "-", "-");
                out << line;
            }
        }
        out << "\n";
    }

    void parse_table(std::ostream& out) const {
        char line[256];
        out << "parsers alone, over the node's bytes in memory (medians)\n";
        snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9s %9s %9s\n", "device", "kind", "node",
                 "ns", "bytes", "x exact");
        out << line;
        for (const std::string& name : g_names) {
            if (name.compare(0, 6, "parse/") != 0 || time(name) < 0) continue;
            std::string device, what;
            split(name, &device, &what);
            // The common path against the exact form, timed in the same run.
            const double exact = time(name + "_exact");
            char ratio[16] = "";
            // Below 1 the common path is the faster one: 300 ns against 600 ns prints 0.50. A row
            // that is itself an exact form looks for a name ending in "_exact_exact", finds
            // nothing and leaves the column blank.
            if (exact > 0) snprintf(ratio, sizeof(ratio), "%.2f", time(name) / exact);
            snprintf(line, sizeof(line), "  %-11s %-29s %-15s %9.0f %9.0f %9s\n", device.c_str(),
                     kind_of(device), what.c_str(), time(name), counter(name, "bytes"), ratio);
            out << line;
        }
        out << "\n";
    }

    void hostile_table(std::ostream& out) const {
        char line[256];
        out << "ticks (and initialisations) over nodes that never end or never answer (medians)\n";
        snprintf(line, sizeof(line), "  %-11s %-29s %12s\n", "device", "nodes", "ns");
        out << line;
        for (const std::string& name : g_names) {
            // The time here is the library's own measurement of the loop, as these benchmarks are
            // not paired with a floor.
            if (name.compare(0, 8, "hostile/") != 0 || time(name) < 0) continue;
            std::string device, what;
            split(name, &device, &what);
            snprintf(line, sizeof(line), "  %-11s %-29s %12.0f\n", device.c_str(), what.c_str(),
                     time(name));
            out << line;
        }
        out << "\n";
    }

    void traced_table(std::ostream& out) const {
        char line[256];
        out << "complete ticks with trace counters on and off (timed in turns; medians)\n";
        snprintf(line, sizeof(line), "  %-11s %-29s %9s %9s %9s %7s %7s\n", "device", "kind", "off ns",
                 "on ns", "extra ns", "ratio", "lines");
        out << line;
        for (const std::string& name : g_names) {
            // time() serves here just to tell whether the benchmark ran. Its value also covers
            // switching the marker and counting lines, so the figures shown come from the
            // counters.
            if (name.compare(0, 7, "traced/") != 0 || time(name) < 0) continue;
            std::string device, what;
            split(name, &device, &what);
            const double off = counter(name, "untraced_ns");
            const double on = counter(name, "traced_ns");
            // The extra time is the difference of the two medians: 12000 ns on and 10000 ns off
            // give 2000. The ratio is the median of the ratios of each iteration and may differ
            // slightly from 12000 / 10000.
            snprintf(line, sizeof(line), "  %-11s %-29s %9.0f %9.0f %9.0f %7.3f %7.0f\n", device.c_str(),
                     kind_of(device), off, on, on - off, counter(name, "ratio"), counter(name, "lines"));
            out << line;
        }
        out << "\n";
    }

    std::map<std::string, figures> figures_;
    std::vector<std::string> failed_;
};

}  // namespace
}  // namespace android::bench

// Initialize takes the library's own flags out of argv, so whatever is left is unknown and ends
// the run with status 1. The status is also 1 when a benchmark failed, which lets a script notice
// it.
int main(int argc, char** argv) {
    using namespace android::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // This first call of bench_root creates the fixture root and sets ZELM_ROOT. It has to come
    // before library code runs, since the variable is read just once.
    benchmark::AddCustomContext("fixture_root", bench_root());
    benchmark::AddCustomContext("fixture_root_fs", bench_root_is_tmpfs() ? "tmpfs" : "not tmpfs");
    // Has to come before the run, which covers what is registered by then and leaves g_names
    // complete for the tables.
    register_all();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ok() ? 0 : 1;
}
