// The tick's node parsers as pure functions over a node's bytes (any bytes:
// NULs, binary, no newline), so tests, fuzzers and benchmarks feed them
// directly. The tick's readings are these parsers over what the node held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_profile.h"
#include "sampling/sampling.h"

namespace android {

// The GPU load that stands for "no reading": a failed open, an input that
// ended before the first number, or a node that really reports 333.
constexpr uint64_t gpu_load_marker = 333;

// GPU clock node ("%10lld"): kgsl reports Hz, scaled to MHz (truncated toward
// zero) on every kind but the chip family, whose node reports MHz. A first
// word that is not a number reads as 0. False when the input ends before a
// number or the clock is -1 after scaling.
bool parse_gpu_clock(const char* data, size_t length, platform_kind kind, int64_t* clock);

// GPU load node in percent, or gpu_load_marker when the input ends before the
// first number. kgsl: busy and total ("%10llu %10llu"), load busy*100/total,
// 0 for a total of 0, 100 for busy >= total. Chip family: the utilization as
// scanned ("%10llu"), 0 when the first word is not a number. Any other kind
// has no load node: gpu_load_marker.
uint64_t parse_gpu_load(const char* data, size_t length, platform_kind kind);

// scaling_cur_freq node ("%10llu") in kHz; 0 when the first word is not a
// number. False when the input ends before a number or the value has all 64
// bits set.
bool parse_cpu_freq(const char* data, size_t length, uint64_t* freq);

// heavy_task_cpu node ("%d"); 4 when nothing converts.
int32_t parse_heavy_task_cpu(const char* data, size_t length);

// /proc/stat, read in pieces of at most 99 bytes; stores idle and total of
// the slots `kind` takes into `slots` and leaves the other slots untouched.
// Returns the number of lines stored (at most 4 distinct slots are written).
int parse_proc_stat(const char* data, size_t length, platform_kind kind, core_sample slots[4]);

// The same reading in the exact piece-by-piece form alone, which
// parse_proc_stat and the tick's reading give on every input: for tests and
// fuzzers, which compare the two.
int parse_proc_stat_exact(const char* data, size_t length, platform_kind kind,
                          core_sample slots[4]);

// /proc/schedstat, read in pieces of at most 9 bytes: the online CPUs, capped
// at 4 (four_cpu_platforms) or 8 (eight_cpu_platforms); 0 on other kinds.
int32_t parse_schedstat(const char* data, size_t length, platform_kind kind);

// The same count in the exact piece-by-piece form alone (see
// parse_proc_stat_exact).
int32_t parse_schedstat_exact(const char* data, size_t length, platform_kind kind);

// Load of one slot in percent (0 to 100) over the interval from `prev` to
// `cur`, computed on the counters' low 32 bits modulo 2^32.
uint32_t slot_load(const core_sample& prev, const core_sample& cur);

}  // namespace android
