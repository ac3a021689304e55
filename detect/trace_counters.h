// The detector's own view of every tick, published as trace counters (names,
// units and moments in docs/trace-counters.md).
//
// The tick calls one of trace_tick / trace_tick_ended at its end; with
// tracing off each costs one check and nothing else. evaluate_tick and the
// load-fluence machine fill g_trace with what only they see as they run.
#pragma once

#include <cstdint>

#include "detect/counter_table.h"
#include "detect/tick_sample.h"

namespace android {

// What the decision compared, kept by the decision itself only where a
// report is about to run managed code that may reset the detector or change
// its parameters; on every other tick the detector's state after the tick
// holds the same values, and nothing is kept.
struct compared_values {
    int32_t gpu_streak = 0;
    int32_t gpu_heavy_limit = 0;
    int32_t window_hits = 0;
    int32_t cpu_streak = 0;
    int32_t trigger_limit = 0;
    bool detecting = false;
};

struct trace_record {
    // This tick's, cleared when the tick ends.
    bool gpu_heavy = false;     // GPU_HEAVY was reported
    bool evaluated = false;     // an open window was evaluated
    uint32_t eval_count = 0;    // its fully loaded ticks
    uint32_t fluence_acc = 0;   // the accumulator the load-fluence machine compared
    uint32_t eval_conditions = 0;  // the evaluation's outcome, eval_condition_bit
    bool gpu_kept = false;      // compared.gpu_streak and gpu_heavy_limit hold the values compared
    bool open_kept = false;     // compared's window-opening values hold those compared
    compared_values compared;
    // The decision's constants still owe their publication with a tick.
    bool constants_pending = true;
};

extern trace_record g_trace;

// After evaluate_tick: the sample's readings, the detector's state, the
// evaluation if there was one.
void trace_tick(const tick_sample& sample);
// At the step that ended the tick: TICK_END_GPU_CLOCK becomes
// TICK_END_NO_PLATFORM when no GPU clock node was ever selected.
void trace_tick_ended(tick_end step);
// Whenever the decision's constants are set (initialisation, a parameter
// change): published now, and again with the next tick.
void trace_constants();

// For the decision, before a report: keeps the GPU streak and its limit as
// the decision compared them (once a tick: the first keep wins).
inline void keep_gpu_compared(int32_t streak, int32_t limit) {
    if (g_trace.gpu_kept) return;
    g_trace.gpu_kept = true;
    g_trace.compared.gpu_streak = streak;
    g_trace.compared.gpu_heavy_limit = limit;
}
// The same for the values the window-opening rule compared.
inline void keep_open_compared(int32_t window_hits, int32_t cpu_streak, int32_t trigger_limit,
                               bool detecting) {
    if (g_trace.open_kept) return;
    g_trace.open_kept = true;
    g_trace.compared.window_hits = window_hits;
    g_trace.compared.cpu_streak = cpu_streak;
    g_trace.compared.trigger_limit = trigger_limit;
    g_trace.compared.detecting = detecting;
}

}  // namespace android
