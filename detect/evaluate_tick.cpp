#include <cstdint>

#include "detect/detector_state.h"
#include "detect/load_fluence.h"
#include "detect/report_port.h"
#include "detect/trace_counters.h"
#include "platform/platform_profile.h"

namespace android {

namespace {

// The streaks and eval_counter can grow without bound (a heavy load held for
// ever, a limit nobody reaches, a detector that never opens a window); they
// stop at INT32_MAX instead of overflowing. Every comparison then answers as
// it would for a count that went on, with one exception: a cpu_heavy_streak
// stopped at INT32_MAX never exceeds a trigger_limit of INT32_MAX, so that
// setting never opens a window (load_window_hits is at most 5).
inline int32_t saturating_increment(int32_t v) {
    return v == INT32_MAX ? v : v + 1;
}

void update_gpu_streak(const tick_sample& s) {
    detector_state& d = g_detector;
    const int64_t floor = static_cast<int64_t>(g_profile.gpu_clock_floor);
    const kind_record& kind = kind_of(g_profile.kind);
    if (kind.gpu_streak == GPU_STREAK_SATURATED_UNTIL_IDLE) {
        // Saturated ticks need not be consecutive: only a clearly idle GPU
        // restarts the count.
        if (s.gpu_load >= kind.gpu_saturated_at) {
            if (s.gpu_clock >= floor) d.gpu_heavy_streak = saturating_increment(d.gpu_heavy_streak);
        } else if (s.gpu_load <= kind.gpu_idle_at) {
            d.gpu_heavy_streak = 0;
        }
    } else if (kind.gpu_streak == GPU_STREAK_CONSECUTIVE) {
        if (s.gpu_load >= kind.gpu_saturated_at && s.gpu_clock >= floor) {
            d.gpu_heavy_streak = saturating_increment(d.gpu_heavy_streak);
        } else {
            d.gpu_heavy_streak = 0;
        }
    }
}

bool is_cpu_heavy_tick(const tick_sample& s) {
    if (s.max_load != kFullLoad || s.sum_load <= kCpuHeavySumAbove) return false;
    const cpu_heavy_rule& rule = g_profile.rules.cpu_heavy;
    // active_cores is -1 when the online count is unknown, which passes.
    return static_cast<uint32_t>(s.active_cores) > rule.cores &&
           static_cast<int64_t>(s.cpu_freq) > rule.freq;
}

void update_load_window(const tick_sample& s) {
    detector_state& d = g_detector;
    const uint32_t slot = static_cast<uint32_t>(d.load_window_pos) % kLoadWindowSize;
    d.load_window_pos = static_cast<int32_t>(slot + 1);
    // Below the floor a tick's summed load does not count in the load window.
    d.load_window[slot] = static_cast<int64_t>(s.cpu_freq) < g_profile.rules.load_window_floor
                              ? -1
                              : static_cast<int32_t>(s.sum_load);
    int32_t hits = 0;
    for (int32_t v : d.load_window) hits += v >= kWindowHitLoad ? 1 : 0;
    d.load_window_hits = hits;
}

// Fully loaded ticks from history_pos down to window_start (not included),
// wrapping below slot 0. The first slot visited is the one the next tick will
// overwrite and the one after window_start is skipped, so every evaluation of
// an open window looks at exactly 50 slots.
uint32_t count_full_load_ticks() {
    const detector_state& d = g_detector;
    uint32_t count = 0;
    for (int32_t i = d.history_pos; i != d.window_start; i = i == 0 ? kHistorySize - 1 : i - 1) {
        count += d.load_history[i] == static_cast<int32_t>(kFullLoad) ? 1 : 0;
    }
    return count;
}

void evaluate_open_window() {
    detector_state& d = g_detector;
    const uint32_t count = count_full_load_ticks();
    g_trace.evaluated = true;
    g_trace.eval_count = count;
    if (calculate_load_fluence(static_cast<int>(count)) == 0) {
        // The machine has already reported LOAD_NORMAL; the report is only
        // sent here if something left the heavy state standing.
        const int32_t taken = d.reported_state;
        d.cpu_heavy_streak = 0;
        d.detecting = false;
        d.fluence_state = 0;
        d.fluence_acc = 0;
        d.reported_state = 0;
        if (taken != 0) load_detect_sendmsg(LOAD_NORMAL);
    }
    d.eval_counter = 0;
    d.window_start = d.history_pos;
}

void evaluate_quiet() {
    detector_state& d = g_detector;
    const int32_t taken = d.reported_state;
    d.fluence_acc = 0;
    d.fluence_state = 0;
    d.reported_state = 0;
    if (taken != 0) load_detect_sendmsg(LOAD_NORMAL);
}

}  // namespace

// Every report below runs managed code that may reset the detector or change
// its parameters, so each step reads g_detector afresh; nothing is cached in
// locals across a load_detect_sendmsg.
void evaluate_tick(const tick_sample& s) {
    detector_state& d = g_detector;
    // A tick run from inside a report of another keeps its own values, not
    // those the outer tick kept before that report.
    g_trace.gpu_kept = false;
    g_trace.open_kept = false;

    update_gpu_streak(s);
    if (d.gpu_heavy_streak >= d.gpu_heavy_limit) {
        keep_gpu_compared(d.gpu_heavy_streak, d.gpu_heavy_limit);
        d.gpu_heavy_streak = 0;
        g_trace.gpu_heavy = true;
        load_detect_sendmsg(GPU_HEAVY);
    }

    d.cpu_heavy_streak = is_cpu_heavy_tick(s) ? saturating_increment(d.cpu_heavy_streak) : 0;

    d.load_history[d.history_pos] = static_cast<int32_t>(s.max_load);
    d.history_pos = d.history_pos + 1 == kHistorySize ? 0 : d.history_pos + 1;

    update_load_window(s);

    if ((d.load_window_hits > d.trigger_limit || d.cpu_heavy_streak > d.trigger_limit) &&
        s.heavy_task_cpu > s.heavy_task_floor && !d.detecting) {
        keep_gpu_compared(d.gpu_heavy_streak, d.gpu_heavy_limit);
        keep_open_compared(d.load_window_hits, d.cpu_heavy_streak, d.trigger_limit, false);
        d.detecting = true;
        d.window_start = d.history_pos;
        d.eval_counter = 0;
        calculate_load_fluence(0);  // reports LOAD_HEAVY
        return;
    }

    const int32_t previous = d.eval_counter;
    d.eval_counter = saturating_increment(previous);
    if (previous < kEvalInterval - 1) return;

    // An evaluation may report: what the tick compared is kept for its trace.
    keep_gpu_compared(d.gpu_heavy_streak, d.gpu_heavy_limit);
    keep_open_compared(d.load_window_hits, d.cpu_heavy_streak, d.trigger_limit, d.detecting);
    if (d.detecting) {
        evaluate_open_window();
    } else {
        evaluate_quiet();
    }
}

}  // namespace android
