#include "detect/detector_state.h"

#include "detect/trace_counters.h"
#include "os/zelm_trace.h"

namespace android {

detector_state g_detector;

void change_load_detect_parameter(int32_t trigger_limit, int32_t gpu_heavy_limit) {
    g_detector.trigger_limit = trigger_limit;
    g_detector.gpu_heavy_limit = gpu_heavy_limit;
    trace_constants();
    trace_flush();
}

void reset_load_detect() {
    // The history ring, its cursor, the window cursor and eval_counter survive
    // a reset; so do the parameters.
    g_detector.gpu_heavy_streak = 0;
    g_detector.cpu_heavy_streak = 0;
    for (int32_t& slot : g_detector.load_window) slot = 0;
    g_detector.load_window_hits = 0;
    g_detector.reported_state = 0;
    g_detector.detecting = false;
    g_detector.window_start = g_detector.history_pos;
    g_detector.fluence_state = 0;
    g_detector.fluence_acc = 0;
}

}  // namespace android
