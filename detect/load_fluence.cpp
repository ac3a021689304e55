#include "detect/load_fluence.h"

#include "detect/counter_table.h"
#include "detect/detector_state.h"
#include "detect/report_port.h"
#include "detect/trace_counters.h"

namespace android {

// Threshold of each identify_level: the accumulator must reach it for the
// heavy state to hold.
const uint32_t history_load_fluence[4] = {65535, 0, 10, kHoldAt};

namespace {

// Stores a new reported_state and reports it if it changed. A report runs the
// managed callback, which may reset the detector, so the value is read back
// afterwards instead of trusting the one just stored.
int32_t store_reported_state(int32_t state) {
    const int32_t previous = g_detector.reported_state;
    g_detector.reported_state = state;
    if (state == previous) return state;
    load_detect_sendmsg(static_cast<report_stat>(state));
    return g_detector.reported_state;
}

void reset_fluence() {
    g_detector.fluence_acc = 0;
    g_detector.fluence_state = 0;
    g_detector.reported_state = 0;
}

}  // namespace

int __calculate_load_fluence(identify_level level, int count) {
    // Count and accumulator are unsigned 32-bit; the halve-and-add wraps
    // modulo 2^32 rather than overflowing.
    const uint32_t n = static_cast<uint32_t>(count);
    uint32_t acc;
    switch (level) {
        case IDENTIFY_LEVEL_0:
        case IDENTIFY_LEVEL_1:
            acc = 0;
            break;
        case IDENTIFY_LEVEL_2:
            acc = n;
            break;
        case IDENTIFY_LEVEL_3:
            acc = (g_detector.fluence_acc >> 1) + n;
            break;
        default:
            // Not a level: there is no threshold to compare with, so leave
            // the machine as it is.
            return 0;
    }
    g_detector.fluence_acc = acc;
    g_trace.fluence_acc = acc;
    const int32_t state = acc >= history_load_fluence[level] ? 1 : 0;
    g_trace.eval_conditions = state != 0 ? 1u << EVAL_HELD : 0;
    return store_reported_state(state);
}

int calculate_load_fluence(int count) {
    switch (g_detector.fluence_state) {
        case 0: {
            // A window has just opened: report the heavy state.
            g_detector.fluence_acc = 0;
            if (store_reported_state(1) == 0) {
                reset_fluence();
                return 0;
            }
            g_detector.fluence_state = 1;
            return g_detector.reported_state;
        }
        case 1: {
            // First evaluation: the window must have had more than 9 fully
            // loaded ticks for the heavy state to hold.
            const uint32_t n = static_cast<uint32_t>(count);
            g_detector.fluence_acc = n;
            g_trace.fluence_acc = n;
            const bool held = n > kFirstEvalAbove;
            g_trace.eval_conditions = 1u << EVAL_FIRST | (held ? 1u << EVAL_HELD : 0);
            if (store_reported_state(held ? 1 : 0) == 0) {
                reset_fluence();
                return 0;
            }
            g_detector.fluence_state = 2;
            return g_detector.reported_state;
        }
        case 2:
        case 3: {
            const int result = __calculate_load_fluence(IDENTIFY_LEVEL_3, count);
            if (result != 0) {
                g_detector.fluence_state = 3;
                return result;
            }
            const int32_t taken = g_detector.reported_state;
            reset_fluence();
            if (taken != 0) load_detect_sendmsg(LOAD_NORMAL);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace android
