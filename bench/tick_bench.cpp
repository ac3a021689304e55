// What a tick costs against what its kernel nodes cost.
//
// For every platform kind: complete ticks, each reading on its own, and the
// floor: a bare open, one read into a stack buffer and a close of exactly the
// nodes that the tick (or the reading) opens, timed the same way. At the end
// the medians are paired and the ratio tick / floor printed per platform kind.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_devices.h"
#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
#include "sampling/sampling.h"

namespace android::bench {
namespace {

// As much as the tick's readers ask of a node in one read.
constexpr size_t kFloorReadSize = 4096;

void floor_pass(const std::vector<const char*>& paths) {
    char buf[kFloorReadSize];
    for (const char* path : paths) {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ssize_t n = read(fd, buf, sizeof(buf));
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
        close(fd);
    }
    benchmark::ClobberMemory();
}

// Lays the device and checks that the nodes are there and a tick completes.
bool set_up(benchmark::State& state, const bench_device& d, stat_source source) {
    lay_device(d, source);
    if (!tick_completes()) {
        state.SkipWithError("the tick ends early on this device");
        return false;
    }
    return true;
}

std::vector<const char*> floor_paths(benchmark::State& state, const std::vector<std::string>& nodes,
                                     std::vector<std::string>* storage) {
    storage->clear();
    for (const std::string& node : nodes) storage->push_back(rooted(node));
    std::vector<const char*> paths;
    for (const std::string& p : *storage) {
        int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) state.SkipWithError(("floor node missing: " + p).c_str());
        if (fd >= 0) close(fd);
        paths.push_back(p.c_str());
    }
    return paths;
}

void finish(benchmark::State& state, size_t nodes, long reports_before) {
    state.counters["nodes"] = static_cast<double>(nodes);
    if (reports_sent() != reports_before) state.SkipWithError("a timed tick reported");
}

void bm_tick(benchmark::State& state, const bench_device* d, stat_source source) {
    if (!set_up(state, *d, source)) return;
    const long reports = reports_sent();
    for (auto _ : state) load_detect_task();
    if (!tick_completes()) state.SkipWithError("the tick stopped completing");
    finish(state, tick_nodes(*d).size(), reports);
}

void bm_floor(benchmark::State& state, std::vector<std::string> nodes, const bench_device* d,
              stat_source source) {
    if (!set_up(state, *d, source)) return;
    std::vector<std::string> storage;
    const std::vector<const char*> paths = floor_paths(state, nodes, &storage);
    for (auto _ : state) floor_pass(paths);
    finish(state, nodes.size(), reports_sent());
}

void bm_reading(benchmark::State& state, void (*reading)(), size_t nodes, const bench_device* d) {
    if (!set_up(state, *d, STAT_FIXTURE)) return;
    const long reports = reports_sent();
    for (auto _ : state) reading();
    finish(state, nodes, reports);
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
void cpu_freq() {
    uint64_t freq = 0;
    benchmark::DoNotOptimize(read_cpu_freq(&freq));
    benchmark::DoNotOptimize(freq);
}
void cpufreq_probe() { benchmark::DoNotOptimize(get_cpufreq_path()); }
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
    sample.sum_load = 300;
    sample.active_cores = 8;
    sample.heavy_task_cpu = 6;
    benchmark::DoNotOptimize(sample);
    evaluate_tick(sample);
}

// The two line-structured parsers over the device's bytes in memory: what
// the readings cost beyond their system calls.
void bm_parse_proc_stat(benchmark::State& state, const bench_device* d) {
    lay_device(*d, STAT_FIXTURE);
    const std::string data = device_proc_stat(d->cpus);
    core_sample slots[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_proc_stat(data.data(), data.size(), g_profile.kind, slots));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}

void bm_parse_schedstat(benchmark::State& state, const bench_device* d) {
    lay_device(*d, STAT_FIXTURE);
    const std::string data = device_schedstat(d->cpus);
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_schedstat(data.data(), data.size(), g_profile.kind));
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}

struct reading_step {
    const char* name;
    void (*run)();
    std::vector<std::string> nodes;
};

std::vector<reading_step> reading_steps(const bench_device& d) {
    const std::vector<std::string> all = tick_nodes(d);
    auto has = [&all](const std::string& node) {
        return std::find(all.begin(), all.end(), node) != all.end();
    };
    std::vector<reading_step> steps = {
        {"gpu_clock", gpu_clock, {d.gpu_clock_node}},
        {"gpu_load", gpu_load, {d.gpu_load_node}},
    };
    if (d.probes_online) {
        steps.push_back({"cpufreq_probe", cpufreq_probe, {"/sys/devices/system/cpu/online"}});
        steps.push_back({"cpu_freq", cpu_freq, {"/sys/devices/system/cpu/online", d.cpufreq_node}});
    } else {
        steps.push_back({"cpu_freq", cpu_freq, {d.cpufreq_node}});
    }
    steps.push_back({"proc_stat", proc_stat, {"/proc/stat"}});
    if (has("/proc/schedstat")) steps.push_back({"online_cores", online_cores, {"/proc/schedstat"}});
    if (has("/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu")) {
        steps.push_back({"heavy_task", heavy_task, {"/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu"}});
    }
    steps.push_back({"evaluate_tick", evaluate, {}});
    return steps;
}

void register_all() {
    for (const bench_device& d : bench_devices()) {
        for (stat_source source : {STAT_FIXTURE, STAT_HOST}) {
            const std::string suffix = std::string(d.name) + "/" + stat_source_name(source);
            benchmark::RegisterBenchmark(("tick/" + suffix).c_str(), bm_tick, &d, source);
            benchmark::RegisterBenchmark(("floor/" + suffix).c_str(), bm_floor, tick_nodes(d), &d,
                                         source);
        }
    }
    for (const bench_device& d : bench_devices()) {
        for (const reading_step& step : reading_steps(d)) {
            const std::string suffix = std::string(d.name) + "/" + step.name;
            benchmark::RegisterBenchmark(("reading/" + suffix).c_str(), bm_reading, step.run,
                                         step.nodes.size(), &d);
            if (!step.nodes.empty()) {
                benchmark::RegisterBenchmark(("floor/" + suffix).c_str(), bm_floor, step.nodes, &d,
                                             STAT_FIXTURE);
            }
        }
    }
    for (const bench_device& d : bench_devices()) {
        const std::string prefix = std::string("parse/") + d.name + "/";
        benchmark::RegisterBenchmark((prefix + "proc_stat").c_str(), bm_parse_proc_stat, &d);
        if (d.counts_schedstat) {
            benchmark::RegisterBenchmark((prefix + "schedstat").c_str(), bm_parse_schedstat, &d);
        }
    }
}

// ---- the ratio table: console output as usual, then tick / floor per pair

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                failed_.push_back(name);
                continue;
            }
            // Nanoseconds per iteration, whatever the unit on display.
            const double ns = run.GetAdjustedRealTime() * 1e9 /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                iterations_[name].push_back(ns);
                if (std::find(order_.begin(), order_.end(), name) == order_.end()) {
                    order_.push_back(name);
                }
            } else if (run.aggregate_name == "median") {
                medians_[name] = ns;
                if (std::find(order_.begin(), order_.end(), name) == order_.end()) {
                    order_.push_back(name);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        out << "\n";
        table(out, "tick", "complete ticks: tick / floor (median real time per tick)");
        table(out, "reading", "readings on their own: reading / floor (median real time)");
        table(out, "parse", "parsers alone, over the node's bytes in memory (median real time)");
        for (const std::string& name : failed_) out << "FAILED: " << name << "\n";
        ConsoleReporter::Finalize();
    }

    bool ok() const { return failed_.empty(); }

  private:
    double value(const std::string& name) const {
        auto m = medians_.find(name);
        if (m != medians_.end()) return m->second;
        auto it = iterations_.find(name);
        return it == iterations_.end() ? -1 : median(it->second);
    }

    void table(std::ostream& out, const std::string& prefix, const char* title) const {
        bool header = false;
        for (const std::string& name : order_) {
            if (name.compare(0, prefix.size() + 1, prefix + "/") != 0) continue;
            const std::string rest = name.substr(prefix.size() + 1);  // device/what
            const std::string device = rest.substr(0, rest.find('/'));
            const std::string what = rest.substr(rest.find('/') + 1);
            const double t = value(name);
            const double f = value("floor/" + rest);
            if (!header) {
                out << title << "\n";
                char line[160];
                snprintf(line, sizeof(line), "  %-11s %-30s %-15s %10s %10s %7s\n", "device",
                         "kind", prefix == "tick" ? "/proc/stat" : "reading", "ns", "floor ns",
                         "ratio");
                out << line;
                header = true;
            }
            const bench_device* d = find_device(device);
            char line[200];
            if (f > 0) {
                snprintf(line, sizeof(line), "  %-11s %-30s %-15s %10.0f %10.0f %7.3f\n",
                         device.c_str(), d != nullptr ? d->kind : "", what.c_str(), t, f, t / f);
            } else {
                snprintf(line, sizeof(line), "  %-11s %-30s %-15s %10.1f %10s %7s\n",
                         device.c_str(), d != nullptr ? d->kind : "", what.c_str(), t, "-", "-");
            }
            out << line;
        }
        if (header) out << "\n";
    }

    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> iterations_;
    std::map<std::string, double> medians_;
    std::vector<std::string> failed_;
};

}  // namespace
}  // namespace android::bench

int main(int argc, char** argv) {
    using namespace android::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("fixture_root", bench_root());
    benchmark::AddCustomContext("fixture_root_fs", bench_root_is_tmpfs() ? "tmpfs" : "not tmpfs");
    register_all();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ok() ? 0 : 1;
}
