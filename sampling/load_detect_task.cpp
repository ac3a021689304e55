// nativeLoadDetectTask: one tick of the detector.
#include "detect/detector_state.h"
#include "detect/trace_counters.h"
#include "os/zelm_trace.h"
#include "platform/platform_profile.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace android {

namespace {

// Flattened, so that every reading's open, read and close is made from here
// (sampling/readings.h says why).
[[gnu::flatten]] void tick() {
    tick_sample sample;  // active_cores 0, heavy_task_cpu 4, everything else 0

    // Any of the three leading readings can end the tick. An ended tick moves
    // no detector state and leaves the core samples for the next complete one.
    if (!read_gpu_clock(&sample.gpu_clock)) return trace_tick_ended(TICK_END_GPU_CLOCK);
    if (!read_gpu_load(&sample.gpu_load)) return trace_tick_ended(TICK_END_GPU_LOAD);
    if (!read_cpu_freq(&sample.cpu_freq)) return trace_tick_ended(TICK_END_CPU_FREQ);

    read_proc_stat();
    compute_core_loads(&sample);  // the chip family's active_cores come from here
    if (counts_schedstat(kind_of(g_profile.kind))) sample.active_cores = count_online_cores();
    read_heavy_task_cpu(&sample);

    evaluate_tick(sample);
    trace_tick(sample);
}

}  // namespace

void load_detect_task() {
    tick();
    trace_flush();
}

}  // namespace android
