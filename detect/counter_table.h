// Every trace counter the library publishes, once: its name, unit, moment,
// meaning and, for the condition counters, each bit; for zelm.tick_end, each
// value. The publishing code (trace_counters.cpp) names a counter by its id,
// and the library's self-description is written from the same rows, so a
// counter added here is published and described alike.
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

// When a counter is published.
enum counter_when : uint8_t {
    // Three of the four moments are conditional on how far a tick gets. A row's moment has to
    // agree with where its counter is published, because the description of the counter is written
    // from this field.
    WHEN_CONSTANTS,   // with the constants: initialisation, a parameter change, and again with a tick
    WHEN_COMPLETE,    // on every complete tick
    WHEN_EVALUATION,  // on the complete ticks that evaluate an open window
    // In the table below only zelm.tick_end has this moment, so it is the one counter that an
    // early-ended tick is described as publishing.
    WHEN_EVERY,       // on every tick, complete or ended early
};

// One bit of a condition counter: its position, a short name and the condition under which it is
// set.
struct counter_bit {
    // A position counted from 0, not a mask: the lists below start at 0, which as a mask would
    // select nothing.
    uint8_t bit;
    const char* name;
    const char* meaning;
};

// One value of a counter whose values are steps, not amounts: the name a
// reader finds it by, and a phrase that completes "the tick ...".
struct counter_value {
    // Must equal the entry's index in its array; numbered_from_zero below checks this for
    // tick_end.
    int32_t value;
    const char* name;
    const char* meaning;
};

// One row of counter_table. It holds only pointers and small integers, with strings and lists in
// static storage, so a row can be built at compile time and read without allocating. The helpers
// below fill it by position, so moving a field means changing all three of them.
struct counter_info {
    const char* name;
    const char* unit;
    const char* meaning;
    // The pointer drops the array's length, so bit_count has to travel with it; the same goes for
    // values and value_count. The helpers below set at most one of the two lists.
    const counter_bit* bits;      // nullptr for a counter that is not a set of bits
    const counter_value* values;  // nullptr for a counter whose values are amounts
    counter_when when;
    // 0 when bits is nullptr, so a loop bounded by the count never touches the null pointer.
    uint8_t bit_count;
    uint8_t value_count;
};

// Which step ended a tick; TICK_COMPLETE for a tick that reached the detector.
// Published as zelm.tick_end. A step is never renumbered; one may be added
// before TICK_END_COUNT.
enum tick_end : int32_t {
    TICK_COMPLETE = 0,
    TICK_END_NO_PLATFORM = 1,  // no GPU clock node selected: nothing to read
    TICK_END_GPU_CLOCK = 2,
    TICK_END_GPU_LOAD = 3,
    // A CPU frequency node that does not open is not this case: by the row of zelm.cpu_freq the
    // tick goes on with 0. An empty node, or a value with all bits set, ends the tick here.
    TICK_END_CPU_FREQ = 4,
    // Not a step but the number of them, now 5. A step added just before it without a value would
    // get 5 and push this to 6, and the static_assert on the tick_end array then fails until the
    // new step has its entry.
    TICK_END_COUNT,
};

// The condition counters' bits. A bit list may grow; a bit is never renumbered.
enum gpu_condition_bit : uint8_t {
    // Positions in zelm.gpu_conditions, not exclusive states: saturated together with
    // clock_at_floor is bits 0 and 1, or 3 when each bit weighs 1 << position.
    GPU_SATURATED = 0,
    GPU_CLOCK_AT_FLOOR = 1,
    GPU_IDLE = 2,
};
enum cpu_condition_bit : uint8_t {
    CPU_CORE_FULL = 0,
    CPU_SUM_ABOVE = 1,
    // The unsigned comparison matters when /proc/schedstat cannot be read: active_cores is then
    // -1, which as unsigned is the largest value of its type, so the condition holds instead of
    // failing.
    CPU_CORES_ABOVE = 2,
    // Strictly above, unlike WINDOW_FREQ_AT_FLOOR, which also accepts equality: a cpu_freq exactly
    // at its limit sets the window's bit but not this one.
    CPU_FREQ_ABOVE = 3,
};
enum window_condition_bit : uint8_t {
    // Independent of the frequency bit. By the row of zelm.window_floor, a tick below that
    // frequency stores -1 in its slot, so a sum that sets this bit adds no hit unless
    // WINDOW_FREQ_AT_FLOOR is set too.
    WINDOW_SUM_HIT = 0,
    WINDOW_FREQ_AT_FLOOR = 1,
};
// By the rows' texts, opening needs either of the first two bits together with both of the last
// two. Weighing each bit 1 << position, 13 (bits 0, 2, 3) and 14 (bits 1, 2, 3) open a window,
// while 12 lacks a trigger.
enum open_condition_bit : uint8_t {
    OPEN_WINDOW_ABOVE = 0,
    OPEN_STREAK_ABOVE = 1,
    OPEN_HEAVY_TASK_ABOVE = 2,
    OPEN_NOT_DETECTING = 3,
};
enum eval_condition_bit : uint8_t {
    EVAL_FIRST = 0,
    // One bit for two different tests; EVAL_FIRST in the same value tells which of them was
    // applied.
    EVAL_HELD = 1,
};

namespace counter_bits {

// These lists carry no compile-time check against their enums, unlike tick_end below, so a new
// enumerator needs its row added here by hand. The counts in counter_table follow from the array's
// length.
inline constexpr counter_bit gpu[] = {
    {GPU_SATURATED, "saturated", "gpu_load is at or above the kind's gpu_saturated_at"},
    {GPU_CLOCK_AT_FLOOR, "clock_at_floor", "gpu_clock is at or above gpu_clock_floor"},
    {GPU_IDLE, "idle",
     "gpu_load is at or below the kind's gpu_idle_at (never set where the kind has none)"},
};
inline constexpr counter_bit cpu[] = {
    {CPU_CORE_FULL, "core_full", "max_load equals full_load"},
    {CPU_SUM_ABOVE, "sum_above", "sum_load is above cpu_heavy_sum_above"},
    {CPU_CORES_ABOVE, "cores_above",
     "active_cores, taken as unsigned (so -1 passes), is above cpu_heavy_cores"},
    {CPU_FREQ_ABOVE, "freq_above", "cpu_freq is above cpu_heavy_freq"},
};
inline constexpr counter_bit window[] = {
    {WINDOW_SUM_HIT, "sum_hit", "sum_load is at or above window_hit_at"},
    {WINDOW_FREQ_AT_FLOOR, "freq_at_floor",
     "cpu_freq is at or above window_floor: the tick's sum counts in its slot"},
};
inline constexpr counter_bit open_window[] = {
    {OPEN_WINDOW_ABOVE, "window_above", "window_hits is above trigger_limit"},
    {OPEN_STREAK_ABOVE, "streak_above", "cpu_streak is above trigger_limit"},
    {OPEN_HEAVY_TASK_ABOVE, "heavy_task_above", "heavy_task_cpu is above heavy_task_floor"},
    {OPEN_NOT_DETECTING, "not_detecting", "no detection window was open before this tick"},
};
inline constexpr counter_bit eval[] = {
    {EVAL_FIRST, "first", "the window's first evaluation"},
    {EVAL_HELD, "held",
     "the heavy state held: at the first evaluation eval_count is above first_eval_above, "
     "later fluence_acc is at or above hold_at"},
};

}  // namespace counter_bits

namespace counter_values {

// Inside this namespace the array's name hides the enum tick_end of the enclosing one, so the
// sizeof and the checks below refer to the array.
inline constexpr counter_value tick_end[] = {
    {TICK_COMPLETE, "complete", "completed"},
    {TICK_END_NO_PLATFORM, "no_platform",
     "ended with no platform (no GPU clock node selected: before init, or an unknown board)"},
    {TICK_END_GPU_CLOCK, "gpu_clock",
     "ended at the GPU clock (node missing, unreadable, empty, or -1)"},
    {TICK_END_GPU_LOAD, "gpu_load", "ended at the GPU load (node missing or empty, or 333)"},
    {TICK_END_CPU_FREQ, "cpu_freq", "ended at the CPU frequency (node empty, or all bits set)"},
};

// Readers index a value's entry by the value itself.
template <size_t N>
constexpr bool numbered_from_zero(const counter_value (&values)[N]) {
    for (size_t i = 0; i < N; ++i) {
        // Entries with the values 0, 2, 1 fail at i = 1, where 2 is not 1. The cast keeps the
        // comparison between signed numbers of one width.
        if (values[i].value != static_cast<int32_t>(i)) return false;
    }
    return true;
}

// Catches a step without an entry; the next assertion catches entries that are out of order or
// repeated, which the length alone would let through.
static_assert(sizeof(tick_end) / sizeof(counter_value) == TICK_END_COUNT,
              "one entry per step a tick ends at");
static_assert(numbered_from_zero(tick_end), "the steps in order, each at its value");

}  // namespace counter_values

// In publication order: the constants, then a complete tick's counters, the
// evaluation's among them, zelm.tick_end last.
enum counter_id : uint8_t {
    // The first ten ids, 0 to 9, are the WHEN_CONSTANTS rows. Each id is an index into
    // counter_table, so an id and its row must be inserted at the same place.
    COUNTER_GPU_CLOCK_FLOOR,
    COUNTER_CPU_HEAVY_FREQ,
    COUNTER_CPU_HEAVY_CORES,
    COUNTER_WINDOW_FLOOR,
    COUNTER_HEAVY_TASK_FLOOR,
    COUNTER_TRIGGER_LIMIT,
    COUNTER_GPU_HEAVY_LIMIT,
    COUNTER_BOARD_ROW,
    COUNTER_CHIP_ROW,
    COUNTER_CHIP_ALIAS,
    COUNTER_GPU_CLOCK,
    COUNTER_GPU_LOAD,
    COUNTER_CPU_FREQ,
    COUNTER_CPU_FREQ_CPU,
    COUNTER_CORE_LOAD0,
    COUNTER_CORE_LOAD1,
    COUNTER_CORE_LOAD2,
    COUNTER_CORE_LOAD3,
    COUNTER_MAX_LOAD,
    COUNTER_SUM_LOAD,
    COUNTER_ACTIVE_CORES,
    COUNTER_HEAVY_TASK_CPU,
    COUNTER_GPU_CONDITIONS,
    // Differs from COUNTER_GPU_STREAK on a reporting tick: with a limit of 3 and a streak reaching
    // 3, this one shows 3, the streak shows 0 and COUNTER_GPU_HEAVY shows 1.
    COUNTER_GPU_STREAK_COMPARED,
    COUNTER_GPU_STREAK,
    COUNTER_GPU_HEAVY,
    COUNTER_CPU_CONDITIONS,
    COUNTER_CPU_STREAK,
    COUNTER_WINDOW_CONDITIONS,
    COUNTER_WINDOW_HITS,
    COUNTER_OPEN_CONDITIONS,
    COUNTER_DETECTING,
    COUNTER_EVAL_COUNTER,
    COUNTER_EVAL_COUNT,
    // As its row describes it, counts of 8 and then 6 give 8 at the first evaluation and 8 / 2 + 6
    // = 10 at the second.
    COUNTER_FLUENCE_ACC,
    COUNTER_EVAL_CONDITIONS,
    COUNTER_REPORTED,
#ifdef ZELM_TEST_EXTRA_COUNTER
    // The same macro guards the matching row in counter_table. Every source file of a program must
    // agree on it, since it changes both the ids and the table.
    COUNTER_TEST_EXTRA,
#endif
    // 37 without the extra counter and 38 with it, so ids are not stable between builds; the name
    // identifies a counter to a reader.
    COUNTER_TICK_END,
    COUNTER_COUNT,
};

// For amounts, flags and indices, which need no list. The moment stands between the unit and the
// meaning here, while the struct keeps it after the lists.
constexpr counter_info plain_counter(const char* name, const char* unit, counter_when when,
                                     const char* meaning) noexcept {
    return {name, unit, meaning, nullptr, nullptr, when, 0, 0};
}

template <size_t N>
constexpr counter_info bits_counter(const char* name, counter_when when, const char* meaning,
                                    const counter_bit (&bits)[N]) noexcept {
    // N is deduced from the array, so the count cannot drift from the list. It must fit in a
    // uint8_t, at most 255 entries.
    return {name, "bits", meaning, bits, nullptr, when, static_cast<uint8_t>(N), 0};
}

template <size_t N>
constexpr counter_info values_counter(const char* name, counter_when when, const char* meaning,
                                      const counter_value (&values)[N]) noexcept {
    // The unit is a dash because the values name steps and measure nothing.
    return {name, "-", meaning, nullptr, values, when, 0, static_cast<uint8_t>(N)};
}

// Indexed by counter_id.
inline constexpr counter_info counter_table[] = {
    plain_counter("zelm.gpu_clock_floor", "MHz", WHEN_CONSTANTS,
                  "GPU clock at or above which a saturated tick counts (gpu_clock_floor)"),
    plain_counter("zelm.cpu_heavy_freq", "kHz", WHEN_CONSTANTS,
                  "CPU-heavy rule: cpu_freq must be greater"),
    plain_counter("zelm.cpu_heavy_cores", "CPUs", WHEN_CONSTANTS,
                  "CPU-heavy rule: active_cores (unsigned) must be greater"),
    plain_counter("zelm.window_floor", "kHz", WHEN_CONSTANTS,
                  "below this frequency a tick's slot of the load window is -1"),
    plain_counter("zelm.heavy_task_floor", "CPU index", WHEN_CONSTANTS,
                  "the heavy task's CPU must be above it for a window to open; 0 where the "
                  "node is not read"),
    plain_counter("zelm.trigger_limit", "ticks", WHEN_CONSTANTS,
                  "a window opens when the window's hits or the CPU streak exceed it"),
    plain_counter("zelm.gpu_heavy_limit", "ticks", WHEN_CONSTANTS,
                  "a GPU streak at or above it reports GPU_HEAVY"),
    plain_counter("zelm.board_row", "row index", WHEN_CONSTANTS,
                  "the index in the platform table of the board row board_platform names; "
                  "-1 for none"),
    plain_counter("zelm.chip_row", "row index", WHEN_CONSTANTS,
                  "the index in the platform table of the chip row chip_name names, as its "
                  "name or its alias; -1 for none"),
    plain_counter("zelm.chip_alias", "0/1", WHEN_CONSTANTS,
                  "1 when chip_name is the chip row's alias, which shares the row's GPU nodes "
                  "and floor but none of its rules"),
    plain_counter("zelm.gpu_clock", "MHz", WHEN_COMPLETE,
                  "GPU clock as scaled (the clock node's value over the kind's divisor)"),
    plain_counter("zelm.gpu_load", "percent", WHEN_COMPLETE, "GPU load"),
    plain_counter("zelm.cpu_freq", "kHz", WHEN_COMPLETE,
                  "frequency of the CPU read, 0 when its node did not open (as a signed "
                  "number)"),
    plain_counter("zelm.cpu_freq_cpu", "CPU index", WHEN_COMPLETE,
                  "the CPU whose frequency node was read (the probed one where the board "
                  "probes the online list)"),
    plain_counter("zelm.core_load0", "percent", WHEN_COMPLETE, "load of slot 0"),
    plain_counter("zelm.core_load1", "percent", WHEN_COMPLETE, "load of slot 1"),
    plain_counter("zelm.core_load2", "percent", WHEN_COMPLETE, "load of slot 2"),
    plain_counter("zelm.core_load3", "percent", WHEN_COMPLETE, "load of slot 3"),
    plain_counter("zelm.max_load", "percent", WHEN_COMPLETE, "the slots' maximum load"),
    plain_counter("zelm.sum_load", "percent", WHEN_COMPLETE, "the slots' summed load"),
    plain_counter("zelm.active_cores", "CPUs", WHEN_COMPLETE,
                  "online CPUs (schedstat kinds; -1 when /proc/schedstat is unreadable) or "
                  "loaded slots (loaded_slots kind)"),
    plain_counter("zelm.heavy_task_cpu", "CPU index", WHEN_COMPLETE,
                  "CPU of the heaviest task, 4 when not read"),
    bits_counter("zelm.gpu_conditions", WHEN_COMPLETE,
                 "the GPU rule's conditions on this tick's readings, whatever the branch taken",
                 counter_bits::gpu),
    plain_counter("zelm.gpu_streak_compared", "ticks", WHEN_COMPLETE,
                  "the GPU streak the decision compared with gpu_heavy_limit, before a "
                  "GPU_HEAVY report reset it"),
    plain_counter("zelm.gpu_streak", "ticks", WHEN_COMPLETE,
                  "gpu_heavy_streak (0 on the tick that reported GPU_HEAVY)"),
    plain_counter("zelm.gpu_heavy", "0/1", WHEN_COMPLETE,
                  "1 on a tick that reported GPU_HEAVY, else 0"),
    bits_counter("zelm.cpu_conditions", WHEN_COMPLETE,
                 "the CPU-heavy rule's conditions, all of them, on this tick's readings",
                 counter_bits::cpu),
    plain_counter("zelm.cpu_streak", "ticks", WHEN_COMPLETE, "cpu_heavy_streak"),
    bits_counter("zelm.window_conditions", WHEN_COMPLETE,
                 "the load window's conditions on this tick's readings", counter_bits::window),
    plain_counter("zelm.window_hits", "slots", WHEN_COMPLETE,
                  "slots of the load window at window_hit_at or more"),
    bits_counter("zelm.open_conditions", WHEN_COMPLETE,
                 "the conditions for opening a detection window, with the streak and hits of "
                 "this tick",
                 counter_bits::open_window),
    plain_counter("zelm.detecting", "0/1", WHEN_COMPLETE, "1 while a detection window is open"),
    plain_counter("zelm.eval_counter", "ticks", WHEN_COMPLETE,
                  "eval_counter: complete ticks since the window opened or was last evaluated"),
    plain_counter("zelm.eval_count", "ticks", WHEN_EVALUATION,
                  "fully loaded ticks (max_load equal to full_load) counted in the window just "
                  "ended"),
    plain_counter("zelm.fluence_acc", "ticks", WHEN_EVALUATION,
                  "the load-fluence accumulator as the machine compared it: the count at the "
                  "first evaluation, then half the previous plus the count; published even when "
                  "the machine clears it as the window closes"),
    bits_counter("zelm.eval_conditions", WHEN_EVALUATION, "the evaluation's outcome",
                 counter_bits::eval),
    plain_counter("zelm.reported", "0/1", WHEN_COMPLETE,
                  "reported_state: 1 from LOAD_HEAVY until the window closes"),
#ifdef ZELM_TEST_EXTRA_COUNTER
    plain_counter("zelm.test_extra", "ticks", WHEN_COMPLETE,
                  "a counter of the test build only: the complete ticks it has seen"),
#endif
    values_counter("zelm.tick_end", WHEN_EVERY,
                   "0 when the tick completed, else the step that ended it (its values)",
                   counter_values::tick_end),
};
// Compares lengths only: two rows swapped with each other would still pass, and their counters
// would then be published under each other's names.
static_assert(sizeof(counter_table) / sizeof(counter_info) == COUNTER_COUNT,
              "one row per counter id");
// Compares addresses, so it holds only if the row at this id was built from that very array. It
// catches a zelm.tick_end row that is out of step with its id.
static_assert(counter_table[COUNTER_TICK_END].values == counter_values::tick_end,
              "zelm.tick_end takes the values of enum tick_end");

// Does no range check: id must be below COUNTER_COUNT. The result points to a string literal, so
// it stays valid for the whole run and must not be freed.
constexpr const char* counter_name(counter_id id) noexcept { return counter_table[id].name; }

}  // namespace android
