// Everything the detector remembers between ticks: one record per process.
#pragma once

#include <cstdint>

#include "detect/tick_sample.h"

namespace android {

constexpr int32_t kHistorySize = 600;
constexpr int32_t kLoadWindowSize = 5;

struct detector_state {
    int32_t trigger_limit = 3;
    int32_t gpu_heavy_limit = 5;
    int32_t eval_counter = 60;
    int32_t gpu_heavy_streak = 0;
    int32_t cpu_heavy_streak = 0;
    int32_t load_history[kHistorySize] = {};
    int32_t history_pos = 0;
    int32_t load_window[kLoadWindowSize] = {};
    int32_t load_window_pos = 0;
    int32_t load_window_hits = 0;
    int32_t reported_state = 0;
    bool detecting = false;
    int32_t window_start = 0;
    int32_t fluence_state = 0;
    uint32_t fluence_acc = 0;
};

extern detector_state g_detector;

// nativeChangeLoadDetectParameter: no validation, used from the next step on.
void change_load_detect_parameter(int32_t trigger_limit, int32_t gpu_heavy_limit);

// nativeResetLoadDetect: closes any window without a report.
void reset_load_detect();

// The decision over one complete tick; may report through load_detect_sendmsg.
void evaluate_tick(const tick_sample& sample);

}  // namespace android
