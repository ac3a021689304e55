// What the library's own work costs a tick, without the kernel: complete
// ticks of every benchmark device over the in-memory side of the OS seam
// (os/memory), where opening and reading a node is a table look-up and a
// copy, so what is timed is the readings' scans, the decision and the seam's
// bookkeeping.
//
// The device is the one the tick-against-floor benchmarks lay, running a
// heavy game: every tick sees /proc/stat (and /proc/schedstat) one second on
// from the tick before, as a device's kernel would show them, so each tick
// computes fresh core loads. The changing nodes are built ahead, a batch of
// ticks at a time, outside the timed part.
//
// Each iteration times, in turns, a batch of ticks (each after setting its
// changing nodes) and a batch of only the setting of the same nodes; the
// difference is the ticks' own. Every batch is checked: the ticks complete,
// each reads the new bytes and opens exactly the floor's nodes, closes every
// descriptor, reports nothing, and the process allocates nothing meanwhile.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/memory_devices.h"
#include "os/memory/memory_nodes.h"
#include "sampling/sampling.h"
#include "tests/support/counting_allocator.h"

namespace android::bench {
namespace {

constexpr int kBatch = 32;              // ticks a batch
constexpr uint64_t kJiffiesATick = 100;  // a tick a second, USER_HZ 100

// The game phase of scenarios/heavy-game.scn: the big cluster (CPUs 4-7)
// nearly full, the little one about a third busy; a four-CPU device runs the
// game on all of its CPUs.
constexpr unsigned kGameLoad8[8] = {45, 40, 35, 30, 100, 95, 90, 80};
constexpr unsigned kGameLoad4[8] = {100, 95, 90, 80};

testing::cpu_time_run game_after(const bench_device& d, uint64_t ticks) {
    testing::cpu_time_run run;
    run.jiffies = ticks * kJiffiesATick;
    const unsigned* load = d.cpus == 4 ? kGameLoad4 : kGameLoad8;
    std::copy(load, load + 8, run.busy_percent);
    return run;
}

// The device's changing nodes for the next kBatch ticks.
struct game_frames {
    const bench_device* device;
    uint64_t next_tick = 1;
    std::vector<std::vector<device_node>> frames = std::vector<std::vector<device_node>>(kBatch);

    void build_next() {
        for (std::vector<device_node>& frame : frames) {
            frame = changing_nodes(*device, game_after(*device, next_tick++));
        }
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

using clock_type = std::chrono::steady_clock;

double ns_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::nano>(clock_type::now() - t0).count();
}

// What a batch must leave behind; an empty string when it did.
std::string check_batch(const bench_device& d, const memory_node_counts& c, long allocations,
                        const core_sample& slot_before, int ticks) {
    const long nodes = static_cast<long>(tick_nodes(d).size());
    const uint64_t advanced = g_prev_samples[0].total - slot_before.total;
    if (allocations != 0) return "a tick allocated";
    if (c.opens != nodes * ticks || c.failed_opens != 0) return "a tick did not open the floor's nodes";
    if (c.closes != c.opens || c.open_now != 0) return "a tick left a descriptor open";
    if (c.bad_calls != 0) return "a tick used a descriptor it had not open";
    if (c.stdout_writes != 0) return "a tick wrote to standard output";
    if (advanced != static_cast<uint64_t>(ticks) * kJiffiesATick) {
        return "the ticks did not read one second of CPU time each";
    }
    return "";
}

void bm_own_work(benchmark::State& state, const bench_device* d) {
    lay_memory_device(*d);
    // The first tick measures since boot; the timed ones one second each.
    if (!tick_completes()) {
        state.SkipWithError("the tick ends early on this device");
        return;
    }
    game_frames game{d};
    const long reports = reports_sent();
    std::vector<double> tick_ns, lay_ns;
    bool ticks_first = true;
    std::string failure;
    for (auto _ : state) {
        game.build_next();
        const core_sample slot_before = g_prev_samples[0];
        memory_nodes_reset_counts();
        const long allocations_before = testing::allocation_count();
        auto ticks = [&game] {
            const clock_type::time_point t0 = clock_type::now();
            for (const std::vector<device_node>& frame : game.frames) {
                put_memory_nodes(frame);
                load_detect_task();
            }
            return ns_since(t0);
        };
        auto lays = [&game] {
            const clock_type::time_point t0 = clock_type::now();
            for (const std::vector<device_node>& frame : game.frames) {
                put_memory_nodes(frame);
                benchmark::ClobberMemory();
            }
            return ns_since(t0);
        };
        double with_ticks, lay_only;
        if (ticks_first) {
            with_ticks = ticks();
            lay_only = lays();
        } else {
            lay_only = lays();
            with_ticks = ticks();
        }
        ticks_first = !ticks_first;
        failure = check_batch(*d, memory_nodes_counts(),
                              testing::allocation_count() - allocations_before, slot_before, kBatch);
        if (!failure.empty()) break;
        state.SetIterationTime(with_ticks * 1e-9);
        tick_ns.push_back((with_ticks - lay_only) / kBatch);
        lay_ns.push_back(lay_only / kBatch);
    }
    if (failure.empty() && reports_sent() != reports) failure = "a timed tick reported";
    if (failure.empty() && !tick_completes()) failure = "the tick stopped completing";
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["tick_ns"] = median(tick_ns);
    state.counters["lay_ns"] = median(lay_ns);
    state.counters["nodes"] = static_cast<double>(tick_nodes(*d).size());
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// ---- the table: console output as usual, then a tick's own work per device

// Each repetition's counters reach the reporter as runs of their own, or,
// with --benchmark_display_aggregates_only, only as the aggregates.
class own_work_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                failed_.push_back(name + ": " + run.error_message);
                continue;
            }
            auto tick = run.counters.find("tick_ns");
            auto lay = run.counters.find("lay_ns");
            if (tick == run.counters.end() || lay == run.counters.end()) continue;
            figures& f = figures_[name];
            if (run.run_type == Run::RT_Iteration) {
                f.tick_ns.push_back(tick->second.value);
                f.lay_ns.push_back(lay->second.value);
            } else if (run.aggregate_name == "median") {
                f.median_tick = tick->second.value;
                f.median_lay = lay->second.value;
                f.repetitions = run.repetitions;
            } else if (run.aggregate_name == "cv") {
                f.cv_tick = tick->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        char line[256];
        out << "\nown work a tick over the in-memory seam (heavy-game ticks; median of the "
               "repetitions, each the median of its batches; cv across the repetitions)\n";
        snprintf(line, sizeof(line), "  %-11s %-29s %9s %7s %9s %5s\n", "device", "kind", "tick ns",
                 "cv %", "lay ns", "reps");
        out << line;
        for (const bench_device& device : bench_devices()) {
            const std::string name = std::string("own/") + device.name;
            if (figures_.count(name) == 0) continue;
            figures f = figures_.at(name);
            if (!f.tick_ns.empty()) {
                f.median_tick = median(f.tick_ns);
                f.median_lay = median(f.lay_ns);
                f.repetitions = static_cast<int64_t>(f.tick_ns.size());
                f.cv_tick = cv(f.tick_ns);
            }
            if (f.median_tick < 0) continue;
            snprintf(line, sizeof(line), "  %-11s %-29s %9.0f %7.1f %9.0f %5lld\n", device.name,
                     device.kind, f.median_tick, 100 * f.cv_tick, f.median_lay,
                     static_cast<long long>(f.repetitions));
            out << line;
        }
        out << "\n";
        for (const std::string& name : failed_) out << "FAILED: " << name << "\n";
        ConsoleReporter::Finalize();
    }

    bool ok() const { return failed_.empty(); }

  private:
    struct figures {
        std::vector<double> tick_ns, lay_ns;  // per repetition, when shown
        double median_tick = -1;
        double median_lay = -1;
        double cv_tick = 0;
        int64_t repetitions = 0;
    };

    static double cv(const std::vector<double>& v) {
        if (v.size() < 2) return 0;
        double mean = 0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        double var = 0;
        for (double x : v) var += (x - mean) * (x - mean);
        var /= static_cast<double>(v.size() - 1);
        return mean > 0 ? std::sqrt(var) / mean : 0;
    }

    std::map<std::string, figures> figures_;
    std::vector<std::string> failed_;
};

void register_all() {
    for (const bench_device& d : bench_devices()) {
        const bench_device* dp = &d;
        benchmark::RegisterBenchmark(("own/" + std::string(d.name)).c_str(),
                                     [dp](benchmark::State& st) { bm_own_work(st, dp); })
            ->UseManualTime();
    }
}

}  // namespace
}  // namespace android::bench

int main(int argc, char** argv) {
    using namespace android::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("seam", "in memory (os/memory)");
    register_all();
    own_work_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ok() ? 0 : 1;
}
