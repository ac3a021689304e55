#include "detect/trace_counters.h"

#include <cstring>

#include "detect/counter_table.h"
#include "detect/detector_state.h"
#include "os/zelm_trace.h"
#include "platform/platform_profile.h"

namespace android {

trace_record g_trace;

namespace {

constexpr char kCpufreqPrefix[] = "/sys/devices/system/cpu/cpu";

// The CPU whose frequency node the tick read: its index in the node's path,
// -1 when the path names no CPU.
int64_t cpufreq_cpu() {
    const char* path = g_profile.cpufreq_path;
    constexpr size_t prefix = sizeof(kCpufreqPrefix) - 1;
    static_assert(prefix < sizeof(g_profile.cpufreq_path), "the buffer holds the prefix");
    if (memcmp(path, kCpufreqPrefix, prefix) != 0) return -1;
    const char* p = path + prefix;
    if (*p < '0' || *p > '9') return -1;
    int64_t cpu = 0;
    for (; *p >= '0' && *p <= '9' && cpu < 100000; ++p) cpu = cpu * 10 + (*p - '0');
    return *p == '/' ? cpu : -1;
}

void publish(counter_id id, int64_t value) { trace_counter(counter_table[id].name, value); }

#ifndef ZELM_DEVICE
// The longest a tick can publish: every counter once, each line as long as
// its name allows ("C|" PID "|" NAME "|" VALUE "\n", a PID of up to 7 digits,
// a value of up to 20 characters). It must fit the host's buffer, so that a
// tick with no call nested in it is one write.
constexpr size_t longest_tick() {
    size_t bytes = 0;
    for (const counter_info& c : counter_table) {
        size_t name = 0;
        while (c.name[name] != '\0') ++name;
        bytes += 2 + 7 + 1 + name + 1 + 20 + 1;
    }
    return bytes;
}
static_assert(longest_tick() <= kHostTraceBufferSize, "a tick's lines fit one write");
#endif

void publish_constants() {
    // As the profile resolved them for the platform: what the decision compares with.
    const platform_rules& rules = g_profile.rules;
    publish(COUNTER_GPU_CLOCK_FLOOR, g_profile.gpu_clock_floor);
    publish(COUNTER_CPU_HEAVY_FREQ, rules.cpu_heavy.freq);
    publish(COUNTER_CPU_HEAVY_CORES, rules.cpu_heavy.cores);
    publish(COUNTER_WINDOW_FLOOR, rules.load_window_floor);
    publish(COUNTER_HEAVY_TASK_FLOOR, rules.heavy_task_floor);
    publish(COUNTER_TRIGGER_LIMIT, g_detector.trigger_limit);
    publish(COUNTER_GPU_HEAVY_LIMIT, g_detector.gpu_heavy_limit);
    publish(COUNTER_BOARD_ROW, g_profile.board_row);
    publish(COUNTER_CHIP_ROW, g_profile.chip_row);
    publish(COUNTER_CHIP_ALIAS, g_profile.chip_alias ? 1 : 0);
}

int64_t bit(bool held, uint8_t n) { return held ? int64_t{1} << n : 0; }

// The GPU rule's conditions on the tick's readings, whichever the kind's
// streak rule looks at.
int64_t gpu_conditions(const tick_sample& s) {
    const kind_record& kind = kind_of(g_profile.kind);
    const bool has_idle = kind.gpu_streak == GPU_STREAK_SATURATED_UNTIL_IDLE;
    return bit(kind.gpu_streak != GPU_STREAK_NONE && s.gpu_load >= kind.gpu_saturated_at,
               GPU_SATURATED) |
           bit(s.gpu_clock >= static_cast<int64_t>(g_profile.gpu_clock_floor),
               GPU_CLOCK_AT_FLOOR) |
           bit(has_idle && s.gpu_load <= kind.gpu_idle_at, GPU_IDLE);
}

// Every condition of the CPU-heavy rule, compared as the decision compares it.
int64_t cpu_conditions(const tick_sample& s) {
    const cpu_heavy_rule& rule = g_profile.rules.cpu_heavy;
    return bit(s.max_load == kFullLoad, CPU_CORE_FULL) |
           bit(s.sum_load > kCpuHeavySumAbove, CPU_SUM_ABOVE) |
           bit(static_cast<uint32_t>(s.active_cores) > rule.cores, CPU_CORES_ABOVE) |
           bit(static_cast<int64_t>(s.cpu_freq) > rule.freq, CPU_FREQ_ABOVE);
}

int64_t window_conditions(const tick_sample& s) {
    return bit(static_cast<int32_t>(s.sum_load) >= kWindowHitLoad, WINDOW_SUM_HIT) |
           bit(static_cast<int64_t>(s.cpu_freq) >= g_profile.rules.load_window_floor,
               WINDOW_FREQ_AT_FLOOR);
}

int64_t open_conditions(const tick_sample& s, const compared_values& c) {
    return bit(c.window_hits > c.trigger_limit, OPEN_WINDOW_ABOVE) |
           bit(c.cpu_streak > c.trigger_limit, OPEN_STREAK_ABOVE) |
           bit(s.heavy_task_cpu > s.heavy_task_floor, OPEN_HEAVY_TASK_ABOVE) |
           bit(!c.detecting, OPEN_NOT_DETECTING);
}

// What the decision compared: kept by it where a report followed, else the
// state the tick left, which no report has touched since.
compared_values compared_by_decision() {
    const detector_state& d = g_detector;
    compared_values c = g_trace.compared;
    if (!g_trace.gpu_kept) {
        c.gpu_streak = d.gpu_heavy_streak;
        c.gpu_heavy_limit = d.gpu_heavy_limit;
    }
    if (!g_trace.open_kept) {
        c.window_hits = d.load_window_hits;
        c.cpu_streak = d.cpu_heavy_streak;
        c.trigger_limit = d.trigger_limit;
        c.detecting = d.detecting;
    }
    return c;
}

#ifdef ZELM_TEST_EXTRA_COUNTER
int64_t g_test_extra_ticks = 0;
#endif

// A tick seen with tracing off: whoever turns tracing on later still gets the
// constants with the first tick they see.
void untraced_tick() { g_trace = trace_record{}; }

void publish_pending_constants() {
    if (!g_trace.constants_pending) return;
    g_trace.constants_pending = false;
    publish_constants();
}

}  // namespace

void trace_constants() {
    g_trace.constants_pending = true;
    if (trace_counters_enabled()) publish_constants();
}

void trace_tick_ended(tick_end step) {
    if (!trace_counters_enabled()) {
        untraced_tick();
        return;
    }
    publish_pending_constants();
    if (step == TICK_END_GPU_CLOCK && g_profile.gpu_clock_path[0] == '\0') step = TICK_END_NO_PLATFORM;
    publish(COUNTER_TICK_END, step);
}

void trace_tick(const tick_sample& s) {
    if (!trace_counters_enabled()) {
        untraced_tick();
        return;
    }
    publish_pending_constants();
    // What the decision read, as it compares it: cpu_freq as a signed number.
    publish(COUNTER_GPU_CLOCK, s.gpu_clock);
    publish(COUNTER_GPU_LOAD, static_cast<int64_t>(s.gpu_load));
    publish(COUNTER_CPU_FREQ, static_cast<int64_t>(s.cpu_freq));
    publish(COUNTER_CPU_FREQ_CPU, cpufreq_cpu());
    publish(COUNTER_CORE_LOAD0, s.core_load[0]);
    publish(COUNTER_CORE_LOAD1, s.core_load[1]);
    publish(COUNTER_CORE_LOAD2, s.core_load[2]);
    publish(COUNTER_CORE_LOAD3, s.core_load[3]);
    publish(COUNTER_MAX_LOAD, s.max_load);
    publish(COUNTER_SUM_LOAD, s.sum_load);
    publish(COUNTER_ACTIVE_CORES, s.active_cores);
    publish(COUNTER_HEAVY_TASK_CPU, s.heavy_task_cpu);
    // Each rule's conditions beside the state it left.
    const detector_state& d = g_detector;
    const compared_values compared = compared_by_decision();
    publish(COUNTER_GPU_CONDITIONS, gpu_conditions(s));
    publish(COUNTER_GPU_STREAK_COMPARED, compared.gpu_streak);
    publish(COUNTER_GPU_STREAK, d.gpu_heavy_streak);
    publish(COUNTER_GPU_HEAVY, g_trace.gpu_heavy ? 1 : 0);
    publish(COUNTER_CPU_CONDITIONS, cpu_conditions(s));
    publish(COUNTER_CPU_STREAK, d.cpu_heavy_streak);
    publish(COUNTER_WINDOW_CONDITIONS, window_conditions(s));
    publish(COUNTER_WINDOW_HITS, d.load_window_hits);
    publish(COUNTER_OPEN_CONDITIONS, open_conditions(s, compared));
    publish(COUNTER_DETECTING, d.detecting ? 1 : 0);
    publish(COUNTER_EVAL_COUNTER, d.eval_counter);
    if (g_trace.evaluated) {
        publish(COUNTER_EVAL_COUNT, g_trace.eval_count);
        publish(COUNTER_FLUENCE_ACC, g_trace.fluence_acc);
        publish(COUNTER_EVAL_CONDITIONS, g_trace.eval_conditions);
    }
    publish(COUNTER_REPORTED, d.reported_state);
#ifdef ZELM_TEST_EXTRA_COUNTER
    publish(COUNTER_TEST_EXTRA, ++g_test_extra_ticks);
#endif
    publish(COUNTER_TICK_END, TICK_COMPLETE);
    const bool pending = g_trace.constants_pending;
    g_trace = trace_record{};
    g_trace.constants_pending = pending;
}

}  // namespace android
