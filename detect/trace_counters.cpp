#include "detect/trace_counters.h"

#include <cstring>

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

void publish_constants() {
    // As the profile resolved them for the platform: what the decision compares with.
    const platform_rules& rules = g_profile.rules;
    trace_counter("zelm.gpu_clock_floor", g_profile.gpu_clock_floor);
    trace_counter("zelm.cpu_heavy_freq", rules.cpu_heavy.freq);
    trace_counter("zelm.cpu_heavy_cores", rules.cpu_heavy.cores);
    trace_counter("zelm.window_floor", rules.load_window_floor);
    trace_counter("zelm.heavy_task_floor", rules.heavy_task_floor);
    trace_counter("zelm.trigger_limit", g_detector.trigger_limit);
    trace_counter("zelm.gpu_heavy_limit", g_detector.gpu_heavy_limit);
}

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
    trace_counter("zelm.tick_end", step);
}

void trace_tick(const tick_sample& s) {
    if (!trace_counters_enabled()) {
        untraced_tick();
        return;
    }
    publish_pending_constants();
    // What the decision read, as it compares it: cpu_freq as a signed number.
    trace_counter("zelm.gpu_clock", s.gpu_clock);
    trace_counter("zelm.gpu_load", static_cast<int64_t>(s.gpu_load));
    trace_counter("zelm.cpu_freq", static_cast<int64_t>(s.cpu_freq));
    trace_counter("zelm.cpu_freq_cpu", cpufreq_cpu());
    trace_counter("zelm.core_load0", s.core_load[0]);
    trace_counter("zelm.core_load1", s.core_load[1]);
    trace_counter("zelm.core_load2", s.core_load[2]);
    trace_counter("zelm.core_load3", s.core_load[3]);
    trace_counter("zelm.max_load", s.max_load);
    trace_counter("zelm.sum_load", s.sum_load);
    trace_counter("zelm.active_cores", s.active_cores);
    trace_counter("zelm.heavy_task_cpu", s.heavy_task_cpu);
    // The detector's state as the tick left it.
    const detector_state& d = g_detector;
    trace_counter("zelm.gpu_streak", d.gpu_heavy_streak);
    trace_counter("zelm.gpu_heavy", g_trace.gpu_heavy ? 1 : 0);
    trace_counter("zelm.cpu_streak", d.cpu_heavy_streak);
    trace_counter("zelm.window_hits", d.load_window_hits);
    trace_counter("zelm.detecting", d.detecting ? 1 : 0);
    trace_counter("zelm.eval_counter", d.eval_counter);
    if (g_trace.evaluated) {
        trace_counter("zelm.eval_count", g_trace.eval_count);
        trace_counter("zelm.fluence_acc", g_trace.fluence_acc);
    }
    trace_counter("zelm.reported", d.reported_state);
    trace_counter("zelm.tick_end", TICK_COMPLETE);
    const bool pending = g_trace.constants_pending;
    g_trace = trace_record{};
    g_trace.constants_pending = pending;
}

}  // namespace android
