// The trace counters of scripted ticks, read back from a trace marker in the
// fixture root, against the values the detector used.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "detect/counter_table.h"
#include "detect/detector_state.h"
#include "detect/trace_counters.h"
#include "os/zelm_os.h"
#include "os/zelm_trace.h"
#include "platform/platform_profile.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"
#include "tests/support/library_state.h"
#include "tests/support/write_recorder.h"

namespace android {
namespace {

using testing::g_reports;
using testing::reset_library_state;
using testing::shared_root;

constexpr char kMarker[] = "/sys/kernel/tracing/trace_marker";
constexpr char kClockNode[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";
constexpr char kBusyNode[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr char kCpu4Freq[] = "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq";
constexpr char kOnlineNode[] = "/sys/devices/system/cpu/online";
constexpr char kKernelMax[] = "/sys/devices/system/cpu/kernel_max";
constexpr char kBuildProp[] = "/system/build.prop";
constexpr char kProcStat[] = "/proc/stat";
constexpr char kSchedstat[] = "/proc/schedstat";
constexpr char kHeavyNode[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";

const char* const kConstantNames[] = {
    "zelm.gpu_clock_floor", "zelm.cpu_heavy_freq", "zelm.cpu_heavy_cores", "zelm.window_floor",
    "zelm.heavy_task_floor", "zelm.trigger_limit", "zelm.gpu_heavy_limit", "zelm.board_row",
    "zelm.chip_row",        "zelm.chip_alias",
};
const char* const kTickNames[] = {
    "zelm.gpu_clock",         "zelm.gpu_load",          "zelm.cpu_freq",
    "zelm.cpu_freq_cpu",      "zelm.core_load0",        "zelm.core_load1",
    "zelm.core_load2",        "zelm.core_load3",        "zelm.max_load",
    "zelm.sum_load",          "zelm.active_cores",      "zelm.heavy_task_cpu",
    "zelm.gpu_conditions",    "zelm.gpu_streak_compared", "zelm.gpu_streak",
    "zelm.gpu_heavy",         "zelm.cpu_conditions",    "zelm.cpu_streak",
    "zelm.window_conditions", "zelm.window_hits",       "zelm.open_conditions",
    "zelm.detecting",         "zelm.eval_counter",      "zelm.reported",
    "zelm.tick_end",
};

// The counter events of one stretch of the marker, in the order written.
struct events {
    std::vector<std::pair<std::string, int64_t>> list;

    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& e : list) n += e.first == name ? 1 : 0;
        return n;
    }
    // The last value published under `name`.
    std::optional<int64_t> last(const std::string& name) const {
        std::optional<int64_t> v;
        for (const auto& e : list) {
            if (e.first == name) v = e.second;
        }
        return v;
    }
    int64_t operator[](const std::string& name) const {
        EXPECT_EQ(count(name), 1u) << name << " published once";
        return last(name).value_or(INT64_MIN);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : list) n.push_back(e.first);
        return n;
    }
};

std::string marker_path() { return shared_root().path() + kMarker; }

// An empty marker in the fixture root, looked for again at the next check.
void lay_marker() {
    shared_root().write(kMarker, "");
    host_trace_forget();
}

// Everything appended to the marker since the last call, each line checked
// for the kernel's counter form; the marker is emptied for the next stretch.
events take_events() {
    std::ifstream in(marker_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(truncate(marker_path().c_str(), 0), 0);
    const std::regex form("C\\|([0-9]+)\\|([a-z0-9_.]+)\\|(-?[0-9]+)");
    events e;
    std::string all = text.str();
    EXPECT_TRUE(all.empty() || all.back() == '\n') << "a line without its newline";
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, form)) {
            ADD_FAILURE() << "not a counter line: " << line;
            continue;
        }
        EXPECT_EQ(std::stol(m[1]), static_cast<long>(getpid()));
        e.list.emplace_back(m[2], std::stoll(m[3]));
    }
    return e;
}

std::vector<std::string> tick_names(bool evaluated) {
    std::vector<std::string> n(std::begin(kTickNames), std::end(kTickNames));
    if (evaluated) n.insert(n.end() - 2, {"zelm.eval_count", "zelm.fluence_acc", "zelm.eval_conditions"});
    return n;
}

// Initialisation as nativeLoadDetectInit runs it, after the monitor binding.
void initialise(const char* properties, bool kernel_max = true) {
    shared_root().write(kBuildProp, properties);
    if (kernel_max) {
        shared_root().write(kKernelMax, "7\n");
    } else {
        shared_root().remove(kKernelMax);
    }
    platform_identify();
    trace_constants();
    trace_flush();
}

// One tick's nodes on an eight-CPU kgsl device; the slots are CPUs 4 to 7.
struct kgsl_tick {
    int64_t clock_mhz;
    int gpu_load;   // percent, as busy/total over 1000
    uint64_t freq;  // kHz of cpu4
    std::array<int, 4> loads;
    int heavy;
};

const kgsl_tick kGame = {710, 82, 2457600, {100, 95, 90, 80}, 5};
const kgsl_tick kMenu = {342, 30, 1056000, {35, 20, 12, 8}, 2};

// Lays each tick's nodes, /proc/stat counting on from the last tick so that
// the loads over the interval are the tick's.
class kgsl_device {
  public:
    void lay(const kgsl_tick& t) {
        shared_root().write(kClockNode, std::to_string(t.clock_mhz * 1000000) + "\n");
        shared_root().write(kBusyNode, std::to_string(t.gpu_load * 10) + " 1000\n");
        shared_root().write(kCpu4Freq, std::to_string(t.freq) + "\n");
        shared_root().write(kHeavyNode, std::to_string(t.heavy) + "\n");
        std::string sched = "version 15\ntimestamp 1\n";
        for (int cpu = 0; cpu < 8; ++cpu) sched += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 0 0 0\n";
        shared_root().write(kSchedstat, sched);
        std::string stat = "cpu  0 0 0 0 0 0 0 0 0 0\n";
        for (int cpu = 0; cpu < 8; ++cpu) {
            const int load = cpu >= 4 ? t.loads[cpu - 4] : 10;
            busy_[cpu] += load;
            idle_[cpu] += 100 - load;
            stat += "cpu" + std::to_string(cpu) + " " + std::to_string(busy_[cpu]) + " 0 0 " +
                    std::to_string(idle_[cpu]) + " 0 0 0 0 0 0\n";
        }
        shared_root().write(kProcStat, stat);
    }

  private:
    uint64_t busy_[8] = {};
    uint64_t idle_[8] = {};
};

// The inputs a complete tick published are the tick's readings.
void expect_inputs(const events& e, const kgsl_tick& t) {
    EXPECT_EQ(e["zelm.gpu_clock"], t.clock_mhz);
    EXPECT_EQ(e["zelm.gpu_load"], t.gpu_load);
    EXPECT_EQ(e["zelm.cpu_freq"], static_cast<int64_t>(t.freq));
    EXPECT_EQ(e["zelm.cpu_freq_cpu"], 4);
    int max = 0, sum = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(e["zelm.core_load" + std::to_string(i)], t.loads[i]);
        max = std::max(max, t.loads[i]);
        sum += t.loads[i];
    }
    EXPECT_EQ(e["zelm.max_load"], max);
    EXPECT_EQ(e["zelm.sum_load"], sum);
    EXPECT_EQ(e["zelm.active_cores"], 8);
    EXPECT_EQ(e["zelm.heavy_task_cpu"], t.heavy);
    EXPECT_EQ(e["zelm.tick_end"], TICK_COMPLETE);
}

// The state a complete tick published is the state the detector holds.
void expect_detector_state(const events& e) {
    const detector_state& d = g_detector;
    EXPECT_EQ(e["zelm.gpu_streak"], d.gpu_heavy_streak);
    EXPECT_EQ(e["zelm.cpu_streak"], d.cpu_heavy_streak);
    EXPECT_EQ(e["zelm.window_hits"], d.load_window_hits);
    EXPECT_EQ(e["zelm.detecting"], d.detecting ? 1 : 0);
    EXPECT_EQ(e["zelm.eval_counter"], d.eval_counter);
    EXPECT_EQ(e["zelm.reported"], d.reported_state);
}

struct constants {
    int64_t gpu_clock_floor, cpu_heavy_freq, cpu_heavy_cores, window_floor, heavy_task_floor,
        trigger_limit, gpu_heavy_limit;
};

void expect_constants(const events& e, const constants& c) {
    for (const char* name : kConstantNames) EXPECT_GE(e.count(name), 1u) << name;
    EXPECT_EQ(e.last("zelm.gpu_clock_floor"), c.gpu_clock_floor);
    EXPECT_EQ(e.last("zelm.cpu_heavy_freq"), c.cpu_heavy_freq);
    EXPECT_EQ(e.last("zelm.cpu_heavy_cores"), c.cpu_heavy_cores);
    EXPECT_EQ(e.last("zelm.window_floor"), c.window_floor);
    EXPECT_EQ(e.last("zelm.heavy_task_floor"), c.heavy_task_floor);
    EXPECT_EQ(e.last("zelm.trigger_limit"), c.trigger_limit);
    EXPECT_EQ(e.last("zelm.gpu_heavy_limit"), c.gpu_heavy_limit);
}

bool has_constants(const events& e) {
    for (const char* name : kConstantNames) {
        if (e.count(name) != 0) return true;
    }
    return false;
}

// The events of a tick without the constants published with it.
events without_constants(const events& e) {
    events rest;
    for (const auto& ev : e.list) {
        bool constant = false;
        for (const char* name : kConstantNames) constant = constant || ev.first == name;
        if (!constant) rest.list.push_back(ev);
    }
    return rest;
}

class TraceCounters : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_library_state();
        shared_root().remove("/sys");
        shared_root().remove("/proc");
        shared_root().remove("/system");
        lay_marker();
    }
    void TearDown() override { host_trace_forget(); }

    // One tick of the device; its events.
    events tick(const kgsl_tick& t) {
        ++testing::g_current_tick;
        device_.lay(t);
        load_detect_task();
        return take_events();
    }

    kgsl_device device_;
};

const constants kMsm8998 = {414, 1400000, 4, 1100001, 3, 3, 5};

// The condition counters' bits, as the trace's readers take them.
constexpr int64_t kSaturated = 1, kClockAtFloor = 2, kIdle = 4;
constexpr int64_t kCoreFull = 1, kSumAbove = 2, kCoresAbove = 4, kFreqAbove = 8;
constexpr int64_t kCpuAll = kCoreFull | kSumAbove | kCoresAbove | kFreqAbove;
constexpr int64_t kSumHit = 1, kFreqAtFloor = 2, kWindowAll = kSumHit | kFreqAtFloor;
constexpr int64_t kWindowAbove = 1, kStreakAbove = 2, kHeavyTaskAbove = 4, kNotDetecting = 8;
constexpr int64_t kOpenAll = kWindowAbove | kStreakAbove | kHeavyTaskAbove | kNotDetecting;
constexpr int64_t kFirst = 1, kHeld = 2;

TEST_F(TraceCounters, AWindowOpensHoldsThroughAnEvaluationAndCloses) {
    initialise("ro.board.platform=msm8998\n");
    const events init = take_events();
    EXPECT_EQ(init.names(), std::vector<std::string>(std::begin(kConstantNames), std::end(kConstantNames)))
        << "initialisation publishes the constants, and nothing else";
    expect_constants(init, kMsm8998);

    // The game: the streak and the window's hits count 1 to 4, and on tick 4
    // both exceed trigger_limit 3 with the heavy task on CPU 5 (> 3).
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("tick " + std::to_string(n));
        const events e = tick(kGame);
        EXPECT_EQ(has_constants(e), n == 1) << "the constants come again with the first tick only";
        if (n == 1) expect_constants(e, kMsm8998);
        const events own = without_constants(e);
        EXPECT_EQ(own.names(), tick_names(false));
        expect_inputs(own, kGame);
        expect_detector_state(own);
        EXPECT_EQ(own["zelm.cpu_streak"], n);
        EXPECT_EQ(own["zelm.window_hits"], n);
        EXPECT_EQ(own["zelm.gpu_streak"], 0) << "82% never saturates";
        EXPECT_EQ(own["zelm.gpu_conditions"], kClockAtFloor);
        EXPECT_EQ(own["zelm.cpu_conditions"], kCpuAll);
        EXPECT_EQ(own["zelm.window_conditions"], kWindowAll);
        // Hits and streak exceed 3 on tick 4 only; the heavy task is on CPU 5 > 3.
        EXPECT_EQ(own["zelm.open_conditions"], n == 4 ? kOpenAll : kHeavyTaskAbove | kNotDetecting);
        EXPECT_EQ(own["zelm.detecting"], n == 4 ? 1 : 0);
        EXPECT_EQ(own["zelm.reported"], n == 4 ? 1 : 0);
        // eval_counter starts at 60 and counts on until the window opens.
        EXPECT_EQ(own["zelm.eval_counter"], n == 4 ? 0 : 60 + n);
    }
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].state, LOAD_HEAVY);

    // Fifty complete ticks on the window is evaluated: ticks 6 to 54 were
    // fully loaded (the slot of tick 55 is still empty), 49 > 9 holds.
    for (int n = 5; n <= 54; ++n) {
        SCOPED_TRACE("tick " + std::to_string(n));
        const events e = tick(kGame);
        EXPECT_FALSE(has_constants(e));
        EXPECT_EQ(e.names(), tick_names(n == 54));
        expect_detector_state(e);
        EXPECT_EQ(e["zelm.detecting"], 1);
        EXPECT_EQ(e["zelm.eval_counter"], n == 54 ? 0 : n - 4);
        EXPECT_EQ(e["zelm.open_conditions"], kWindowAbove | kStreakAbove | kHeavyTaskAbove);
        if (n == 54) {
            EXPECT_EQ(e["zelm.eval_count"], 49);
            EXPECT_EQ(e["zelm.fluence_acc"], 49);
            EXPECT_EQ(e["zelm.eval_conditions"], kFirst | kHeld);
            EXPECT_EQ(e["zelm.reported"], 1);
        }
    }
    EXPECT_EQ(g_detector.fluence_acc, 49u);

    // The menu: no fully loaded tick in the next window, 49/2 + 0 = 24 < 25
    // ends the heavy state; the accumulator compared is published, although
    // the machine clears it as the window closes.
    for (int n = 55; n <= 104; ++n) {
        SCOPED_TRACE("tick " + std::to_string(n));
        const events e = tick(kMenu);
        EXPECT_EQ(e.names(), tick_names(n == 104));
        expect_inputs(e, kMenu);
        expect_detector_state(e);
        EXPECT_EQ(e["zelm.cpu_streak"], 0);
        // 1056000 kHz is below the window floor: each slot written drops a hit.
        EXPECT_EQ(e["zelm.window_hits"], std::max(0, 59 - n));
        EXPECT_EQ(e["zelm.gpu_conditions"], kIdle) << "342 MHz below the floor, 30%";
        EXPECT_EQ(e["zelm.cpu_conditions"], kCoresAbove);
        EXPECT_EQ(e["zelm.window_conditions"], 0);
        // The window was open when the decision compared, also on tick 104,
        // whose evaluation closes it.
        EXPECT_EQ(e["zelm.open_conditions"], n == 55 ? kWindowAbove : 0);
        if (n == 104) {
            EXPECT_EQ(e["zelm.eval_count"], 0);
            EXPECT_EQ(e["zelm.fluence_acc"], 24);
            EXPECT_EQ(e["zelm.eval_conditions"], 0) << "a later evaluation, not held";
            EXPECT_EQ(e["zelm.detecting"], 0);
            EXPECT_EQ(e["zelm.reported"], 0);
        } else {
            EXPECT_EQ(e["zelm.detecting"], 1);
            EXPECT_EQ(e["zelm.reported"], 1);
        }
    }
    EXPECT_EQ(g_detector.fluence_acc, 0u);
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[1].state, LOAD_NORMAL);
    EXPECT_EQ(g_reports[1].tick, 104);

    // Quiet evaluations after the window publish no count.
    for (int n = 105; n <= 160; ++n) EXPECT_EQ(tick(kMenu).count("zelm.eval_count"), 0u);
}

TEST_F(TraceCounters, AGpuStreakAndItsReport) {
    initialise("ro.board.platform=msm8998\n");
    take_events();
    // kgsl: 98% or more at the floor (414 MHz) counts, 50-97% and saturation
    // below the floor leave the streak, 49% or less restarts it; at
    // gpu_heavy_limit 5 the streak restarts and GPU_HEAVY is sent.
    struct step {
        int64_t clock;
        int load;
        int64_t streak;
        bool reports;
    } const steps[] = {
        {600, 99, 1, false}, {414, 98, 2, false}, {600, 60, 2, false}, {413, 100, 2, false},
        {600, 100, 3, false}, {600, 99, 4, false}, {600, 99, 0, true},  {600, 99, 1, false},
        {600, 49, 0, false},
    };
    for (const step& s : steps) {
        SCOPED_TRACE("tick " + std::to_string(testing::g_current_tick + 1));
        const size_t reports = g_reports.size();
        kgsl_tick t = kMenu;
        t.clock_mhz = s.clock;
        t.gpu_load = s.load;
        const events e = without_constants(tick(t));
        EXPECT_EQ(e["zelm.gpu_clock"], s.clock);
        EXPECT_EQ(e["zelm.gpu_load"], s.load);
        EXPECT_EQ(e["zelm.gpu_streak"], s.streak);
        EXPECT_EQ(e["zelm.gpu_streak"], g_detector.gpu_heavy_streak);
        EXPECT_EQ(e["zelm.gpu_streak_compared"], s.reports ? 5 : s.streak)
            << "the streak that reached the limit, before the report restarted it";
        EXPECT_EQ(e["zelm.gpu_conditions"], (s.load >= 98 ? kSaturated : 0) |
                                                (s.clock >= 414 ? kClockAtFloor : 0) |
                                                (s.load <= 49 ? kIdle : 0));
        EXPECT_EQ(e["zelm.gpu_heavy"], s.reports ? 1 : 0);
        ASSERT_EQ(g_reports.size(), reports + (s.reports ? 1 : 0));
        if (s.reports) {
            EXPECT_EQ(g_reports.back().state, GPU_HEAVY);
        }
    }
}

TEST_F(TraceCounters, AnEndedTickPublishesWhichStepEndedIt) {
    struct ended_case {
        const char* what;
        const char* properties;  // null: no initialisation
        bool kernel_max;
        std::function<void()> change;
        tick_end end;
    } const cases[] = {
        {"before initialisation", nullptr, true, [] {}, TICK_END_NO_PLATFORM},
        {"an initialisation whose kernel_max read failed", "ro.board.platform=msm8998\n", false,
         [] {}, TICK_END_NO_PLATFORM},
        {"an unknown board", "ro.board.platform=msm8999\n", true, [] {}, TICK_END_NO_PLATFORM},
        {"GPU clock node missing", "ro.board.platform=msm8998\n", true,
         [] { shared_root().remove(kClockNode); }, TICK_END_GPU_CLOCK},
        {"GPU clock -1 MHz", "ro.board.platform=msm8998\n", true,
         [] { shared_root().write(kClockNode, "-1000000\n"); }, TICK_END_GPU_CLOCK},
        {"GPU load empty", "ro.board.platform=msm8998\n", true,
         [] { shared_root().write(kBusyNode, ""); }, TICK_END_GPU_LOAD},
        {"an unknown board after an earlier initialisation", "ro.board.platform=msm8998\n", true,
         [] {
             shared_root().write(kBuildProp, "ro.board.platform=msm8999\n");
             platform_identify();
         },
         TICK_END_GPU_LOAD},
        {"CPU frequency empty", "ro.board.platform=msm8998\n", true,
         [] { shared_root().write(kCpu4Freq, ""); }, TICK_END_CPU_FREQ},
        {"CPU frequency all ones", "ro.board.platform=msm8998\n", true,
         [] { shared_root().write(kCpu4Freq, "-1\n"); }, TICK_END_CPU_FREQ},
    };
    for (const ended_case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.properties != nullptr) initialise(c.properties, c.kernel_max);
        take_events();
        for (int n = 1; n <= 2; ++n) {
            device_.lay(kGame);
            c.change();
            load_detect_task();
            const events e = take_events();
            EXPECT_EQ(g_detector.history_pos, 0) << "the tick ended";
            EXPECT_EQ(has_constants(e), n == 1);
            EXPECT_EQ(without_constants(e).names(), std::vector<std::string>{"zelm.tick_end"});
            EXPECT_EQ(e["zelm.tick_end"], c.end);
        }
    }
}

TEST_F(TraceCounters, AParameterChangePublishesTheConstantsAtOnceAndWithTheNextTick) {
    initialise("ro.board.platform=msm8998\n");
    take_events();
    EXPECT_TRUE(has_constants(tick(kMenu)));
    EXPECT_FALSE(has_constants(tick(kMenu)));

    change_load_detect_parameter(1, 2);
    constants changed = kMsm8998;
    changed.trigger_limit = 1;
    changed.gpu_heavy_limit = 2;
    const events now = take_events();
    EXPECT_EQ(now.names(), std::vector<std::string>(std::begin(kConstantNames), std::end(kConstantNames)));
    expect_constants(now, changed);

    // The next tick brings them again, the one after does not; trigger_limit
    // 1 opens the window as soon as the streak reaches 2.
    events e = tick(kGame);
    expect_constants(e, changed);
    EXPECT_EQ(e["zelm.cpu_streak"], 1);
    EXPECT_EQ(e["zelm.detecting"], 0);

    // A change made by the managed callback of this tick's report is
    // published in the tick, with the values the rest of the tick used.
    testing::g_report_hook = [](report_stat state) {
        if (state == LOAD_HEAVY) change_load_detect_parameter(7, 9);
    };
    e = tick(kGame);
    EXPECT_EQ(e["zelm.cpu_streak"], 2);
    EXPECT_EQ(e["zelm.detecting"], 1);
    changed.trigger_limit = 7;
    changed.gpu_heavy_limit = 9;
    expect_constants(e, changed);
    EXPECT_EQ(g_detector.trigger_limit, 7);
    testing::g_report_hook = nullptr;
    EXPECT_FALSE(has_constants(tick(kGame)));
}

TEST_F(TraceCounters, TheConstantsAsEachPlatformResolvesThem) {
    struct platform_case {
        const char* properties;
        constants want;
        // The rows the constants name, by their first name; nullptr: -1.
        const char* board_row;
        const char* chip_row;
        int64_t chip_alias;
    } const cases[] = {
        {"ro.board.platform=msm8998\n", kMsm8998, "msm8998", nullptr, 0},
        {"ro.board.platform=msm8976\n", {480, 1100000, 4, 1100001, 0, 3, 5}, "msm8976", nullptr, 0},
        {"ro.board.platform=msm8996\n", {400, 1400000, 2, 1100001, 2, 3, 5}, "msm8996", nullptr, 0},
        {"ro.board.platform=sdm845\n", {520, 1600000, 4, 1459200, 3, 3, 5}, "sdm845", nullptr, 0},
        {"ro.board.platform=msm8974\n", {389, 1500000, 2, 1500001, 0, 3, 5}, "msm8974", nullptr, 0},
        {"ro.board.platform=zorvex\nro.chipname=zorvex3200\n", {455, 1400000, 4, 1352000, 3, 3, 5},
         "zorvex", "zorvex3200", 0},
        {"ro.board.platform=zorvex\nro.chipname=zorvex4100\n", {455, 1500000, 4, 1500001, 3, 3, 5},
         "zorvex", "zorvex4100", 0},
        {"ro.board.platform=zorvex\nro.chipname=tarn3100\n", {419, 1500000, 2, 1500001, 0, 3, 5},
         "zorvex", "zorvex3100", 1},
        {"ro.board.platform=zorvex\nro.chipname=zorvex9999\n", {600, 1500000, 2, 1500001, 0, 3, 5},
         "zorvex", nullptr, 0},
        {"ro.board.platform=msm8999\n", {600, 1500000, 2, 1500001, 0, 3, 5}, nullptr, nullptr, 0},
    };
    const auto row_name = [](std::optional<int64_t> row) -> std::string {
        if (!row) return "(not published)";
        if (*row == -1) return "(none)";
        if (*row < 0 || static_cast<size_t>(*row) >= platform_table_size) return "(out of range)";
        return platform_table[*row].names[0];
    };
    for (const platform_case& c : cases) {
        SCOPED_TRACE(c.properties);
        SetUp();
        initialise(c.properties);
        const events e = take_events();
        expect_constants(e, c.want);
        EXPECT_EQ(row_name(e.last("zelm.board_row")), c.board_row ? c.board_row : "(none)");
        EXPECT_EQ(row_name(e.last("zelm.chip_row")), c.chip_row ? c.chip_row : "(none)");
        EXPECT_EQ(e.last("zelm.chip_alias"), c.chip_alias);
        if (c.board_row != nullptr) {
            EXPECT_EQ(platform_table[*e.last("zelm.board_row")].key, ROW_BOARD);
        }
        if (c.chip_row != nullptr) {
            EXPECT_EQ(platform_table[*e.last("zelm.chip_row")].key, ROW_CHIP);
        }
    }
}

TEST_F(TraceCounters, TheProbedCpuAndAnUnknownCoreCount) {
    initialise("ro.board.platform=msm8976\n");
    take_events();
    device_.lay(kGame);
    for (int cpu = 0; cpu < 8; ++cpu) shared_root().write(cpufreq_node_table[cpu], "1300000\n");
    shared_root().write(kOnlineNode, "0-3,6-7\n");
    shared_root().remove(kSchedstat);
    ::testing::internal::CaptureStdout();
    load_detect_task();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "open schedstat fail!\n")
        << "standard output holds the one message, as without tracing";
    const events e = take_events();
    EXPECT_EQ(e["zelm.cpu_freq_cpu"], 6);
    EXPECT_EQ(e["zelm.cpu_freq"], 1300000);
    EXPECT_EQ(e["zelm.active_cores"], -1);
    EXPECT_EQ(e["zelm.cpu_streak"], 1) << "-1 passes the core count";
}

// Each condition bit on one tick of a fresh detector, at and around its
// threshold, on both GPU rules; the rest of the tick as kGame has it.
TEST_F(TraceCounters, EachConditionBitAtItsThreshold) {
    constexpr char kMaliClock[] = "/sys/devices/platform/13900000.mali/clock";
    constexpr char kMaliLoad[] = "/sys/devices/platform/13900000.mali/utilization";
    struct condition_case {
        const char* what;
        bool chip_family;  // zorvex3200: floor 455, 96% consecutive; else msm8998
        int64_t clock;
        int gpu_load;
        std::array<int, 4> loads;
        uint64_t freq;
        bool schedstat;  // false: /proc/schedstat is missing, active_cores -1
        int64_t gpu, cpu, window;
    } const cases[] = {
        {"kgsl saturated at the floor", false, 414, 98, {100, 95, 90, 80}, 2457600, true,
         kSaturated | kClockAtFloor, kCpuAll, kWindowAll},
        {"kgsl 97% above the floor", false, 600, 97, {100, 95, 90, 80}, 2457600, true,
         kClockAtFloor, kCpuAll, kWindowAll},
        {"kgsl saturated below the floor", false, 413, 100, {100, 95, 90, 80}, 2457600, true,
         kSaturated, kCpuAll, kWindowAll},
        {"kgsl idle at 49%", false, 600, 49, {100, 95, 90, 80}, 2457600, true,
         kClockAtFloor | kIdle, kCpuAll, kWindowAll},
        {"kgsl 50% is not idle", false, 100, 50, {100, 95, 90, 80}, 2457600, true, 0, kCpuAll,
         kWindowAll},
        {"sum 270 is not above", false, 600, 50, {100, 60, 60, 50}, 2457600, true, kClockAtFloor,
         kCoreFull | kCoresAbove | kFreqAbove, kFreqAtFloor},
        {"no core at 100", false, 600, 50, {99, 99, 99, 99}, 2457600, true, kClockAtFloor,
         kSumAbove | kCoresAbove | kFreqAbove, kWindowAll},
        {"frequency at the rule's, not above; at the window floor", false, 600, 50,
         {100, 100, 100, 60}, 1400000, true, kClockAtFloor, kCoreFull | kSumAbove | kCoresAbove,
         kWindowAll},
        {"sum 360 at the window floor", false, 600, 50, {100, 100, 100, 60}, 1100001, true,
         kClockAtFloor, kCoreFull | kSumAbove | kCoresAbove, kWindowAll},
        {"sum 359, below the window floor", false, 600, 50, {100, 100, 100, 59}, 1100000, true,
         kClockAtFloor, kCoreFull | kSumAbove | kCoresAbove, 0},
        {"an unreadable schedstat passes the core count", false, 600, 50, {100, 95, 90, 80},
         2457600, false, kClockAtFloor, kCpuAll, kWindowAll},
        // The chip family counts loaded slots as its cores: four at most,
        // never above the rule's 4.
        {"chip family saturated at 96% at the floor", true, 455, 96, {100, 95, 90, 80}, 2457600,
         true, kSaturated | kClockAtFloor, kCoreFull | kSumAbove | kFreqAbove, kWindowAll},
        {"chip family 5%: never idle", true, 455, 5, {100, 95, 90, 80}, 2457600, true,
         kClockAtFloor, kCoreFull | kSumAbove | kFreqAbove, kWindowAll},
        {"chip family 95% below the floor", true, 454, 95, {100, 95, 90, 0}, 2457600, true, 0,
         kCoreFull | kSumAbove | kFreqAbove, kFreqAtFloor},
    };
    for (const condition_case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        initialise(c.chip_family ? "ro.board.platform=zorvex\nro.chipname=zorvex3200\n"
                                 : "ro.board.platform=msm8998\n");
        take_events();
        device_ = kgsl_device{};  // the loads since boot are this tick's
        kgsl_tick t = kGame;
        t.clock_mhz = c.clock;
        t.gpu_load = c.gpu_load;
        t.loads = c.loads;
        t.freq = c.freq;
        device_.lay(t);
        if (c.chip_family) {
            shared_root().write(kMaliClock, std::to_string(c.clock) + "\n");
            shared_root().write(kMaliLoad, std::to_string(c.gpu_load) + "\n");
        }
        if (!c.schedstat) shared_root().remove(kSchedstat);
        ::testing::internal::CaptureStdout();
        load_detect_task();
        ::testing::internal::GetCapturedStdout();
        const events e = without_constants(take_events());
        ASSERT_EQ(e["zelm.tick_end"], TICK_COMPLETE);
        EXPECT_EQ(e["zelm.gpu_clock"], c.clock);
        EXPECT_EQ(e["zelm.gpu_conditions"], c.gpu);
        EXPECT_EQ(e["zelm.cpu_conditions"], c.cpu);
        EXPECT_EQ(e["zelm.window_conditions"], c.window);
        // A fresh detector: a streak of 1 at most, no window.
        EXPECT_EQ(e["zelm.open_conditions"], kHeavyTaskAbove | kNotDetecting);
        EXPECT_EQ(e["zelm.cpu_streak"], c.cpu == kCpuAll ? 1 : 0);
    }
}

// A report runs managed code, which may reset the detector or change the
// limits before the tick's counters are published: the conditions are still
// those the decision compared.
TEST_F(TraceCounters, TheConditionsComparedBeforeAReportChangedTheState) {
    struct report_case {
        const char* what;
        report_stat on;
        std::function<void()> action;
    } const cases[] = {
        {"LOAD_HEAVY resets", LOAD_HEAVY, [] { reset_load_detect(); }},
        {"LOAD_HEAVY raises trigger_limit", LOAD_HEAVY, [] { change_load_detect_parameter(9, 5); }},
        {"GPU_HEAVY resets", GPU_HEAVY, [] { reset_load_detect(); }},
        {"GPU_HEAVY raises gpu_heavy_limit", GPU_HEAVY, [] { change_load_detect_parameter(3, 50); }},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        initialise("ro.board.platform=msm8998\n");
        take_events();
        device_ = kgsl_device{};
        testing::g_report_hook = [&c](report_stat state) {
            if (state == c.on) c.action();
        };
        kgsl_tick t = c.on == GPU_HEAVY ? kMenu : kGame;
        if (c.on == GPU_HEAVY) {
            t.clock_mhz = 600;
            t.gpu_load = 100;
        }
        // The report comes on tick 4 (LOAD_HEAVY) or 5 (GPU_HEAVY at limit 5).
        const int report_tick = c.on == GPU_HEAVY ? 5 : 4;
        for (int n = 1; n <= report_tick; ++n) {
            SCOPED_TRACE("tick " + std::to_string(n));
            const events e = without_constants(tick(t));
            const bool reported = n == report_tick;
            if (c.on == LOAD_HEAVY) {
                EXPECT_EQ(e["zelm.open_conditions"],
                          reported ? kOpenAll : kHeavyTaskAbove | kNotDetecting);
            } else {
                EXPECT_EQ(e["zelm.gpu_streak_compared"], n);
                EXPECT_EQ(e["zelm.gpu_heavy"], reported ? 1 : 0);
                EXPECT_EQ(e["zelm.gpu_conditions"], kSaturated | kClockAtFloor);
                EXPECT_EQ(e["zelm.open_conditions"], kNotDetecting) << "heavy task on CPU 2";
            }
            expect_detector_state(e);
        }
        testing::g_report_hook = nullptr;
    }
}

// The counter table, which the description carries, is the order a tick
// publishes in: a tick with the constants and an evaluation publishes every
// counter of the table, in its order; an ended tick those of its moments.
TEST_F(TraceCounters, TheCounterTableIsThePublicationOrder) {
    std::vector<std::string> all;
    std::vector<std::string> ended;
    for (const counter_info& info : counter_table) {
        all.push_back(info.name);
        if (info.when == WHEN_CONSTANTS || info.when == WHEN_EVERY) ended.push_back(info.name);
    }
    initialise("ro.board.platform=msm8998\n");
    take_events();
    for (int n = 1; n <= 53; ++n) tick(kGame);
    change_load_detect_parameter(3, 5);  // the constants are due with the next tick
    take_events();
    const events e = tick(kGame);
    ASSERT_EQ(e.count("zelm.eval_count"), 1u) << "tick 54 evaluates the window";
    EXPECT_EQ(e.names(), all);

    change_load_detect_parameter(3, 5);
    take_events();
    shared_root().remove(kClockNode);
    load_detect_task();
    EXPECT_EQ(take_events().names(), ended);
}

// A tick run by the managed callback from inside another tick's report
// publishes what it compared itself, not what the outer tick kept.
TEST_F(TraceCounters, ATickInsideAReportPublishesItsOwnComparisons) {
    initialise("ro.board.platform=msm8998\n");
    take_events();
    kgsl_tick saturated = kMenu;
    saturated.clock_mhz = 600;
    saturated.gpu_load = 100;
    bool nested = false;
    testing::g_report_hook = [&](report_stat state) {
        if (state != GPU_HEAVY || nested) return;
        nested = true;
        device_.lay(kMenu);  // 342 MHz, 30%: idle
        load_detect_task();
    };
    for (int n = 1; n <= 4; ++n) tick(saturated);
    const events both = tick(saturated);  // reports GPU_HEAVY: the inner tick runs
    testing::g_report_hook = nullptr;
    ASSERT_TRUE(nested);
    events inner;
    for (const auto& ev : both.list) {
        inner.list.push_back(ev);
        if (ev.first == "zelm.tick_end") break;
    }
    EXPECT_EQ(inner["zelm.gpu_load"], 30);
    EXPECT_EQ(inner["zelm.gpu_conditions"], kIdle);
    EXPECT_EQ(inner["zelm.gpu_streak_compared"], 0) << "the outer tick compared 5";
    EXPECT_EQ(inner["zelm.gpu_streak"], 0);
}

TEST_F(TraceCounters, WithoutAMarkerNothingIsWrittenOrCreated) {
    shared_root().remove("/sys/kernel");
    host_trace_forget();
    initialise("ro.board.platform=msm8998\n");
    for (int n = 0; n < 60; ++n) {
        device_.lay(kGame);
        load_detect_task();
    }
    EXPECT_TRUE(g_detector.detecting);
    EXPECT_FALSE(std::filesystem::exists(shared_root().path() + "/sys/kernel"));
    // Not even an empty write: with tracing off a call makes no write call at all.
    testing::record_writes_to(shared_root().path() + kBuildProp);
    change_load_detect_parameter(3, 5);
    for (int n = 0; n < 5; ++n) {
        device_.lay(kGame);
        load_detect_task();
    }
    EXPECT_EQ(testing::write_calls(), 0);
    testing::stop_recording_writes();
    // The marker is looked for once: one laid in later is not seen until the
    // library looks again.
    shared_root().write(kMarker, "");
    device_.lay(kGame);
    load_detect_task();
    struct stat st;
    ASSERT_EQ(stat(marker_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(TraceCounters, OnlyARegularFileWithOneLinkReachedThroughRealDirectoriesIsAMarker) {
    const std::string root = shared_root().path();
    struct marker_case {
        const char* what;
        std::function<void()> lay;
        bool used;
        const char* outside;  // a file the lines must not reach, if the case lays one
    } const cases[] = {
        {"a regular file", [] { shared_root().write(kMarker, ""); }, true, nullptr},
        {"no file", [] { shared_root().remove(kMarker); }, false, nullptr},
        {"a directory", [] { shared_root().make_dir(kMarker); }, false, nullptr},
        {"a link to a regular file",
         [&] {
             shared_root().write("/elsewhere/trace_marker", "");
             shared_root().symlink(root + "/elsewhere/trace_marker", kMarker);
         },
         false, "/elsewhere/trace_marker"},
        {"a regular file with a second (hard) link outside",
         [&] {
             shared_root().write(kMarker, "");
             shared_root().make_dir("/elsewhere");
             ASSERT_EQ(link(marker_path().c_str(), (root + "/elsewhere/trace_marker").c_str()), 0);
         },
         false, "/elsewhere/trace_marker"},
        {"tracing a link to an ordinary folder holding a marker",
         [&] {
             shared_root().write("/elsewhere/trace_marker", "");
             shared_root().symlink(root + "/elsewhere", "/sys/kernel/tracing");
         },
         false, "/elsewhere/trace_marker"},
        {"kernel a link to an ordinary folder",
         [&] {
             shared_root().write("/elsewhere/tracing/trace_marker", "");
             shared_root().symlink(root + "/elsewhere", "/sys/kernel");
         },
         false, "/elsewhere/tracing/trace_marker"},
        {"sys a relative link to an ordinary folder",
         [] {
             shared_root().write("/elsewhere/kernel/tracing/trace_marker", "");
             shared_root().symlink("elsewhere", "/sys");
         },
         false, "/elsewhere/kernel/tracing/trace_marker"},
        {"a FIFO without a reader",
         [] {
             shared_root().make_dir("/sys/kernel/tracing");
             ASSERT_EQ(mkfifo(marker_path().c_str(), 0600), 0);
         },
         false, nullptr},
        // Where the host has tracefs mounted, its trace_marker is a regular
        // file: a root that links to it must still not reach it.
        {"under a link to the host's own tracing directory",
         [] { shared_root().symlink("/sys/kernel/tracing", "/sys/kernel/tracing"); }, false, nullptr},
    };
    const std::string line = "C|" + std::to_string(getpid()) + "|zelm.test|1\n";
    for (const marker_case& c : cases) {
        SCOPED_TRACE(c.what);
        shared_root().remove("/sys");
        shared_root().remove("/elsewhere");
        shared_root().make_dir("/sys/kernel");
        c.lay();
        host_trace_forget();
        EXPECT_EQ(trace_counters_enabled(), c.used);
        trace_counter("zelm.test", 1);
        trace_flush();
        if (c.outside != nullptr) {
            ASSERT_TRUE(std::filesystem::exists(root + c.outside));
            EXPECT_EQ(std::filesystem::file_size(root + c.outside), 0u) << "lines outside the root's marker";
        }
        if (c.used) {
            std::ifstream in(marker_path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), line);
        }
        host_trace_forget();
    }
    shared_root().remove("/elsewhere");
}

TEST_F(TraceCounters, TheLineForm) {
    ASSERT_TRUE(trace_counters_enabled());
    const std::string pid = std::to_string(getpid());
    trace_counter("zelm.zero", 0);
    trace_counter("zelm.min", INT64_MIN);
    trace_counter("zelm.max", INT64_MAX);
    trace_counter("zelm.minus_one", -1);
    const std::string long_name(200, 'n');
    trace_counter(long_name.c_str(), 7);
    trace_flush();
    std::ifstream in(marker_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "C|" + pid + "|zelm.zero|0\n" +
                          "C|" + pid + "|zelm.min|-9223372036854775808\n" +
                          "C|" + pid + "|zelm.max|9223372036854775807\n" +
                          "C|" + pid + "|zelm.minus_one|-1\n" +
                          "C|" + pid + "|" + std::string(96, 'n') + "|7\n");
}


// ---- how the lines reach the marker: the lines of one call in as few writes
// as the buffer allows, each of whole lines, all written before the call
// returns, in the order they were published.

std::string marker_text() {
    std::ifstream in(marker_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> line_names(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find('|', 2);
        names.push_back(line.substr(first + 1, line.rfind('|') - first - 1));
    }
    return names;
}

std::string joined(const std::vector<std::string>& writes) {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
}

class TraceWrites : public TraceCounters {
  protected:
    void SetUp() override {
        TraceCounters::SetUp();
        testing::record_writes_to(marker_path());
    }
    void TearDown() override {
        testing::stop_recording_writes();
        TraceCounters::TearDown();
    }

    // Runs one call; checks that what it wrote is in the marker when it
    // returns, in `writes` write calls of whole lines, and returns the names.
    std::vector<std::string> call(const std::function<void()>& run, size_t writes) {
        const std::string before = marker_text();
        run();
        const std::string after = marker_text();
        const std::vector<std::string> taken = testing::take_recorded_writes();
        EXPECT_EQ(taken.size(), writes);
        for (const std::string& w : taken) {
            EXPECT_TRUE(!w.empty() && w.back() == '\n') << "a write that ends inside a line: " << w;
        }
        EXPECT_EQ(after.substr(0, before.size()), before);
        EXPECT_EQ(after.substr(before.size()), joined(taken)) << "all written when the call returned";
        return line_names(joined(taken));
    }
};

std::vector<std::string> constant_names() {
    return std::vector<std::string>(std::begin(kConstantNames), std::end(kConstantNames));
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TraceWrites, EachCallIsOneWriteBeforeItReturns) {
    struct step {
        const char* what;
        std::function<void()> run;
        size_t writes;
        std::vector<std::string> names;
    };
    kgsl_device& device = device_;
    const step steps[] = {
        {"initialisation", [] { initialise("ro.board.platform=msm8998\n"); }, 1, constant_names()},
        {"the first tick, with the constants",
         [&] {
             device.lay(kGame);
             load_detect_task();
         },
         1, constant_names() + tick_names(false)},
        {"a complete tick",
         [&] {
             device.lay(kMenu);
             load_detect_task();
         },
         1, tick_names(false)},
        {"a parameter change", [] { change_load_detect_parameter(3, 5); }, 1, constant_names()},
        {"a reset, which publishes nothing", [] { reset_load_detect(); }, 0, {}},
        {"a tick ended by the GPU load",
         [&] {
             device.lay(kMenu);
             shared_root().write(kBusyNode, "");
             load_detect_task();
         },
         1, constant_names() + std::vector<std::string>{"zelm.tick_end"}},
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_EQ(call(st.run, st.writes), st.names);
    }
}

TEST_F(TraceWrites, ATickWithTheConstantsAndAnEvaluationIsOneWrite) {
    initialise("ro.board.platform=msm8998\n");
    for (int n = 1; n <= 53; ++n) tick(kGame);
    change_load_detect_parameter(3, 5);
    testing::take_recorded_writes();
    take_events();
    kgsl_device& device = device_;
    EXPECT_EQ(call(
                  [&] {
                      device.lay(kGame);
                      load_detect_task();
                  },
                  1),
              constant_names() + tick_names(true));
}

TEST_F(TraceWrites, ACallFromInsideAReportIsWrittenBeforeItReturns) {
    initialise("ro.board.platform=msm8998\n");
    change_load_detect_parameter(1, 2);  // the window opens on the second heavy tick
    tick(kGame);
    testing::take_recorded_writes();

    // The managed callback of the report changes the parameters: the
    // change's constants are in the marker when it returns, in one write of
    // their own, and the tick's lines follow them in one more when the tick
    // returns.
    std::vector<std::string> inside;
    std::string written_inside;
    testing::g_report_hook = [&](report_stat state) {
        if (state != LOAD_HEAVY) return;
        inside = call([] { change_load_detect_parameter(7, 9); }, 1);
        written_inside = marker_text();
    };
    const std::string before = marker_text();
    device_.lay(kGame);
    load_detect_task();
    testing::g_report_hook = nullptr;
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(inside, constant_names());
    const std::string after = marker_text();
    ASSERT_EQ(after.substr(0, written_inside.size()), written_inside);
    const std::vector<std::string> taken = testing::take_recorded_writes();
    ASSERT_EQ(taken.size(), 1u) << "the tick's own lines in one write";
    EXPECT_EQ(after.substr(written_inside.size()), taken[0]);
    EXPECT_EQ(line_names(taken[0]), constant_names() + tick_names(false));
    EXPECT_EQ(line_names(after.substr(before.size())), constant_names() + constant_names() + tick_names(false))
        << "the order one write a line gives";
    EXPECT_EQ(take_events().last("zelm.trigger_limit"), 7);
}

TEST_F(TraceWrites, ANestedCallWritesTheOuterCallsEarlierLinesFirst) {
    ASSERT_TRUE(trace_counters_enabled());
    trace_counter("zelm.outer_before", 1);
    EXPECT_EQ(call(
                  [] {
                      trace_counter("zelm.inner", 2);
                      trace_flush();
                  },
                  1),
              (std::vector<std::string>{"zelm.outer_before", "zelm.inner"}));
    trace_counter("zelm.outer_after", 3);
    EXPECT_EQ(call([] { trace_flush(); }, 1), std::vector<std::string>{"zelm.outer_after"});
    EXPECT_EQ(call([] { trace_flush(); }, 0), std::vector<std::string>{}) << "nothing left to write";
}

TEST_F(TraceWrites, AFullBufferIsWrittenAtALineEnd) {
    ASSERT_TRUE(trace_counters_enabled());
    const std::string pid = std::to_string(getpid());
    // Lines of the longest name, and of names of every length in turn.
    auto longest = [](size_t) { return std::string(96, 'n'); };
    auto mixed = [](size_t i) { return "zelm." + std::string(i % 92, 'm'); };
    struct full_case {
        const char* what;
        size_t lines;
        std::function<std::string(size_t)> name;
    } const cases[] = {
        {"one line", 1, longest},
        {"just under a buffer", kHostTraceBufferSize / (2 + pid.size() + 1 + 96 + 3), longest},
        {"just over a buffer", kHostTraceBufferSize / (2 + pid.size() + 1 + 96 + 3) + 1, longest},
        {"three buffers and more", 150, longest},
        {"names of every length", 400, mixed},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = marker_text().size();
        std::string want;
        for (size_t i = 0; i < c.lines; ++i) {
            const int64_t value = static_cast<int64_t>(i * 7919) - 500;
            trace_counter(c.name(i).c_str(), value);
            want += "C|" + pid + "|" + c.name(i) + "|" + std::to_string(value) + "\n";
        }
        trace_flush();
        const std::vector<std::string> writes = testing::take_recorded_writes();
        EXPECT_EQ(marker_text().substr(before), want);
        EXPECT_EQ(joined(writes), want);
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_LE(writes[i].size(), kHostTraceBufferSize);
            EXPECT_EQ(writes[i].back(), '\n') << "write " << i << " ends inside a line";
            // No fewer writes would do: the line after each write did not fit with it.
            if (i + 1 < writes.size()) {
                const size_t next_line = writes[i + 1].find('\n') + 1;
                EXPECT_GT(writes[i].size() + next_line, kHostTraceBufferSize) << "write " << i;
            }
        }
        EXPECT_GE(writes.size(), (want.size() + kHostTraceBufferSize - 1) / kHostTraceBufferSize);
    }
}

// ---- a fixture root that is itself a link (or reached through one) is
// followed: only the way from the root to the marker must be real
// directories. The root is read once per process, so each case runs in a
// child forked before anything has read it (see OpenNodeDeathTest).

[[noreturn]] void child_exit(int status, const char* message) {
    if (message != nullptr) fprintf(stderr, "%s\n", message);
    fflush(stderr);
    _exit(status);
}

struct linked_root_case {
    const char* what;
    const char* link;    // made in the shared root...
    const char* target;  // ...pointing at this folder of it
    const char* root;    // ZELM_ROOT below the shared root
};

[[noreturn]] void trace_under_linked_root(const linked_root_case& c) {
    const std::string base = shared_root().path();
    shared_root().write("/real/dev1/sys/kernel/tracing/trace_marker", "");
    shared_root().symlink(base + c.target, c.link);
    const std::string root = base + c.root;
    setenv("ZELM_ROOT", root.c_str(), 1);
    if (host_root() != root) child_exit(3, "the fixture root was read before this child started");
    if (!trace_counters_enabled()) child_exit(1, "the marker was not used");
    trace_counter("zelm.test", 1);
    trace_flush();
    std::ifstream in(base + "/real/dev1/sys/kernel/tracing/trace_marker", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str() != "C|" + std::to_string(getpid()) + "|zelm.test|1\n") child_exit(1, "the line did not arrive");
    child_exit(0, nullptr);
}

TEST(TraceMarkerDeathTest, ARootThatIsALinkIsFollowed) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const linked_root_case cases[] = {
        {"the root a link", "/link1", "/real/dev1", "/link1"},
        {"a link above the root", "/link2", "/real", "/link2/dev1"},
    };
    for (const linked_root_case& c : cases) {
        EXPECT_EXIT(trace_under_linked_root(c), ::testing::ExitedWithCode(0), "") << c.what;
    }
}

}  // namespace
}  // namespace android
