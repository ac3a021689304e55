// Everything the detector remembers between ticks: one record per process.
#pragma once

#include <cstdint>

#include "detect/tick_sample.h"

namespace android {

constexpr int32_t kHistorySize = 600;
constexpr int32_t kLoadWindowSize = 5;

// The decision's fixed numbers.
constexpr uint32_t kFullLoad = 100;          // a core's load counted as fully loaded
constexpr uint32_t kCpuHeavySumAbove = 270;  // a CPU-heavy tick's summed load is above it
constexpr int32_t kWindowHitLoad = 360;      // a load-window slot at or above it is a hit
constexpr int32_t kEvalInterval = 50;        // complete ticks between two evaluations
constexpr int32_t kFirstEvalCounter = 60;    // eval_counter of a fresh detector
constexpr uint32_t kFirstEvalAbove = 9;      // first evaluation: fully loaded ticks above it hold
constexpr uint32_t kHoldAt = 25;             // later evaluations: the accumulator must reach it
constexpr int32_t kDefaultTriggerLimit = 3;
constexpr int32_t kDefaultGpuHeavyLimit = 5;

struct detector_state {
    int32_t trigger_limit = kDefaultTriggerLimit;
    int32_t gpu_heavy_limit = kDefaultGpuHeavyLimit;
    int32_t eval_counter = kFirstEvalCounter;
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
