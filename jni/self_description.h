// The library's description of itself: one JSON document written at compile
// time from the platform table, the kind records, the node paths, the counter
// table and the decision's fixed numbers, so that whoever reads the library
// file reads those tables, not a copy of them. docs/self-description.md gives
// the form, field by field. self_description.cpp places it in the library's
// ".zelm_describe" section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "detect/counter_table.h"
#include "detect/detector_state.h"
#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "platform/platform_table.h"

namespace android {
namespace describe {

// Written as the first member, so a reader can check the form before relying on the rest.
inline constexpr int64_t kFormat = 1;

// Writes into `buf` up to `cap` bytes and counts every byte it was given, so
// that a first pass with no buffer measures the document.
struct json_out {
    // Null during the measuring pass.
    char* buf = nullptr;
    size_t cap = 0;
    // Bytes given so far, including those not stored; after a complete pass it is the length of
    // the document.
    size_t len = 0;

    constexpr void put(char c) {
        // A byte beyond the capacity is dropped but still counted, so len may exceed cap and no
        // write goes past the buffer.
        if (buf != nullptr && len < cap) buf[len] = c;
        ++len;
    }
    // Copies without quotes or escapes, so it is for JSON syntax and literals; text values go
    // through str().
    constexpr void raw(const char* s) {
        while (*s != '\0') put(*s++);
    }
    // A string that may be absent. Only pointers that are string literals or
    // internal arrays come here: comparing the address of an inline variable
    // with null is no constant expression where sanitizers keep null checks.
    constexpr void str_or_null(const char* s) {
        if (s == nullptr) {
            raw("null");
        } else {
            str(s);
        }
    }
    constexpr void str(const char* s) {
        constexpr char hex[] = "0123456789abcdef";
        put('"');
        for (; *s != '\0'; ++s) {
            // Where char is signed, a byte from 0x80 up would be negative and would be taken for a
            // control character below.
            const unsigned char c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\') {
                put('\\');
                put(static_cast<char>(c));
            } else if (c < 0x20) {
                raw("\\u00");
                put(hex[c >> 4]);
                put(hex[c & 15]);
            } else {
                put(static_cast<char>(c));
            }
        }
        put('"');
    }
    constexpr void num(int64_t v) {
        // The magnitude as unsigned, so INT64_MIN needs no special case.
        uint64_t m = v < 0 ? ~static_cast<uint64_t>(v) + 1 : static_cast<uint64_t>(v);
        if (v < 0) put('-');
        // Enough for any 64-bit magnitude; the largest one here, that of INT64_MIN, has 19 digits.
        char digits[20] = {};
        int n = 0;
        // Runs at least once, so that zero gives "0". Digits come out lowest first, 1203 as 3, 0,
        // 2, 1, and the loop after this one writes them backwards.
        do {
            digits[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        while (n > 0) put(digits[--n]);
    }
    constexpr void boolean(bool b) { raw(b ? "true" : "false"); }
    constexpr void null() { raw("null"); }
    // The key of the next member, after a comma unless it is the first.
    constexpr void key(bool* first, const char* k) {
        // The flag belongs to one object. A nested object or array needs its own, which is why the
        // writers below use f, g and h side by side.
        if (!*first) put(',');
        *first = false;
        str(k);
        put(':');
    }
    // Called before an array element is written, not after, so no comma is left behind the last
    // one.
    constexpr void item(bool* first) {
        if (!*first) put(',');
        *first = false;
    }
};

// The names returned here and by the next four functions are values in the document: renaming one
// changes what readers see. A value without a case gives null, which str_or_null writes as JSON
// null.
constexpr const char* when_name(counter_when when) {
    switch (when) {
        case WHEN_CONSTANTS: return "constants";
        case WHEN_COMPLETE: return "complete";
        case WHEN_EVALUATION: return "evaluation";
        case WHEN_EVERY: return "every";
    }
    return nullptr;
}

// SLOTS_NONE has a case of its own although it also gives null: it is a known value with no name,
// not a forgotten one.
constexpr const char* slot_order_name(slot_order o) {
    switch (o) {
        case SLOTS_NONE: return nullptr;
        case SLOTS_BY_CPU: return "by_cpu";
        case SLOTS_AS_LISTED: return "as_listed";
    }
    return nullptr;
}

constexpr const char* gpu_load_name(gpu_load_format f) {
    switch (f) {
        case GPU_LOAD_NONE: return nullptr;
        case GPU_LOAD_BUSY_TOTAL: return "busy_total";
        case GPU_LOAD_PERCENT: return "percent";
    }
    return nullptr;
}

constexpr const char* gpu_streak_name(gpu_streak_rule r) {
    switch (r) {
        case GPU_STREAK_NONE: return nullptr;
        case GPU_STREAK_SATURATED_UNTIL_IDLE: return "saturated_until_idle";
        case GPU_STREAK_CONSECUTIVE: return "consecutive";
    }
    return nullptr;
}

constexpr const char* active_cores_name(active_cores_source s) {
    switch (s) {
        case ACTIVE_CORES_NONE: return nullptr;
        case ACTIVE_CORES_SCHEDSTAT: return "schedstat";
        case ACTIVE_CORES_SCHEDSTAT_CPU0_7: return "schedstat_cpu0_7";
        case ACTIVE_CORES_LOADED_SLOTS: return "loaded_slots";
    }
    return nullptr;
}

// For the default rule only. A row's own rule also carries a place, so write_row writes that
// object itself.
constexpr void write_cpu_heavy(json_out& o, const cpu_heavy_rule& rule) {
    bool f = true;
    o.put('{');
    o.key(&f, "cores");
    o.num(rule.cores);
    o.key(&f, "freq");
    o.num(rule.freq);
    o.put('}');
}

constexpr void write_decision(json_out& o) {
    bool f = true;
    o.put('{');
    o.key(&f, "full_load");
    o.num(kFullLoad);
    o.key(&f, "cpu_heavy_sum_above");
    o.num(kCpuHeavySumAbove);
    o.key(&f, "window_hit_at");
    o.num(kWindowHitLoad);
    o.key(&f, "window_slots");
    o.num(kLoadWindowSize);
    o.key(&f, "history_slots");
    o.num(kHistorySize);
    o.key(&f, "eval_interval");
    o.num(kEvalInterval);
    o.key(&f, "first_eval_counter");
    o.num(kFirstEvalCounter);
    o.key(&f, "first_eval_above");
    o.num(kFirstEvalAbove);
    o.key(&f, "hold_at");
    o.num(kHoldAt);
    o.key(&f, "defaults");
    {
        // Default-constructed, so the floors and the CPU rule below come from the struct's own
        // initialisers and follow them when they change.
        const platform_rules rules;
        bool g = true;
        o.put('{');
        o.key(&g, "trigger_limit");
        o.num(kDefaultTriggerLimit);
        o.key(&g, "gpu_heavy_limit");
        o.num(kDefaultGpuHeavyLimit);
        o.key(&g, "gpu_clock_floor");
        o.num(kDefaultGpuClockFloor);
        o.key(&g, "cpu_heavy");
        write_cpu_heavy(o, rules.cpu_heavy);
        o.key(&g, "window_floor");
        o.num(rules.load_window_floor);
        o.key(&g, "heavy_task_floor");
        // The floor counts only when the heavy task is read; null keeps a reader from taking an
        // unused number for a limit.
        if (rules.reads_heavy_task) {
            o.num(rules.heavy_task_floor);
        } else {
            o.null();
        }
        o.put('}');
    }
    o.put('}');
}

constexpr void write_nodes(json_out& o) {
    bool f = true;
    o.put('{');
    o.key(&f, "kernel_max");
    o.str(kKernelMaxNode);
    o.key(&f, "online");
    o.str(kOnlineNode);
    o.key(&f, "stat");
    o.str(kProcStat);
    o.key(&f, "schedstat");
    o.str(kSchedstat);
    o.key(&f, "heavy_task_cpu");
    o.str(kHeavyTaskNode);
    o.key(&f, "cpufreq");
    o.put('[');
    bool g = true;
    // The paths keep the order of the table.
    for (const auto& path : cpufreq_node_table) {
        o.item(&g);
        o.str(path);
    }
    o.put(']');
    o.put('}');
}

constexpr void write_kind(json_out& o, const kind_record& k) {
    bool f = true;
    o.put('{');
    o.key(&f, "name");
    o.str_or_null(k.name);
    o.key(&f, "slot_cpus");
    o.put('[');
    bool g = true;
    // Four consecutive CPUs from the first: first_slot_cpu 4 gives [4,5,6,7]. A kind without slots
    // gives an empty array.
    for (int slot = 0; slot < 4 && k.slots != SLOTS_NONE; ++slot) {
        o.item(&g);
        o.num(k.first_slot_cpu + slot);
    }
    o.put(']');
    o.key(&f, "slot_order");
    o.str_or_null(slot_order_name(k.slots));
    o.key(&f, "gpu_clock_divisor");
    o.num(k.gpu_clock_divisor);
    o.key(&f, "gpu_load_format");
    o.str_or_null(gpu_load_name(k.gpu_load));
    o.key(&f, "gpu_streak");
    o.str_or_null(gpu_streak_name(k.gpu_streak));
    o.key(&f, "gpu_saturated_at");
    o.num(static_cast<int64_t>(k.gpu_saturated_at));
    o.key(&f, "gpu_idle_at");
    // Only this streak rule has an idle threshold to show; for the others the field is null,
    // whatever the record holds.
    if (k.gpu_streak == GPU_STREAK_SATURATED_UNTIL_IDLE) {
        o.num(static_cast<int64_t>(k.gpu_idle_at));
    } else {
        o.null();
    }
    o.key(&f, "active_cores");
    o.str_or_null(active_cores_name(k.active_cores));
    o.key(&f, "active_cores_cap");
    o.num(k.active_cores_cap);
    o.put('}');
}

constexpr void write_row(json_out& o, size_t index, const platform_row& r) {
    // A row is keyed by board or by chip. Kind, low_cpufreq_cpu and probes_online are written for
    // board rows and are null for chip rows, so that null stays distinct from a real 0 or false.
    const bool board = r.key == ROW_BOARD;
    bool f = true;
    o.put('{');
    o.key(&f, "index");
    o.num(static_cast<int64_t>(index));
    o.key(&f, "key");
    o.str(board ? "board" : "chip");
    o.key(&f, "name");
    // The first name must be present, as str() reads it without a null check; the alias may be
    // absent.
    o.str(r.names[0]);
    o.key(&f, "alias");
    o.str_or_null(r.names[1]);
    o.key(&f, "kind");
    o.str_or_null(board ? kind_of(r.kind).name : nullptr);
    o.key(&f, "gpu_load_node");
    o.str_or_null(r.gpu_load_path);
    o.key(&f, "gpu_clock_node");
    o.str_or_null(r.gpu_clock_path);
    o.key(&f, "gpu_clock_floor");
    // A floor is shown only with the clock node it applies to.
    if (r.gpu_clock_path != nullptr) {
        o.num(r.gpu_clock_floor);
    } else {
        o.null();
    }
    o.key(&f, "cpu_heavy");
    // Place 0 marks a rule this row does not set, written as null. The two floors below follow the
    // same convention.
    if (r.cpu_heavy.place != 0) {
        bool g = true;
        o.put('{');
        o.key(&g, "place");
        o.num(r.cpu_heavy.place);
        o.key(&g, "cores");
        o.num(r.cpu_heavy.value.cores);
        o.key(&g, "freq");
        o.num(r.cpu_heavy.value.freq);
        o.put('}');
    } else {
        o.null();
    }
    o.key(&f, "window_floor");
    if (r.load_window_floor.place != 0) {
        bool g = true;
        o.put('{');
        o.key(&g, "place");
        o.num(r.load_window_floor.place);
        o.key(&g, "khz");
        o.num(r.load_window_floor.value);
        o.put('}');
    } else {
        o.null();
    }
    o.key(&f, "heavy_task_floor");
    if (r.heavy_task_floor.place != 0) {
        bool g = true;
        o.put('{');
        o.key(&g, "place");
        o.num(r.heavy_task_floor.place);
        o.key(&g, "cpu");
        o.num(r.heavy_task_floor.value);
        o.put('}');
    } else {
        o.null();
    }
    o.key(&f, "low_cpufreq_cpu");
    if (board) {
        o.num(r.low_cpufreq_cpu);
    } else {
        o.null();
    }
    o.key(&f, "probes_online");
    if (board) {
        o.boolean(r.probes_online);
    } else {
        o.null();
    }
    o.put('}');
}

// A counter's bits or values: [{"bit" or "value": N, "name": ..., "meaning": ...}, ...].
template <typename Entry, typename Number>
constexpr void write_named_numbers(json_out& o, const char* number_key, const Entry* entries,
                                   size_t count, Number Entry::*number) {
    // The member pointer lets one writer serve both counter_bit and counter_value. With a count of
    // 0 the entries are not touched and the result is [].
    o.put('[');
    bool g = true;
    for (size_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        o.item(&g);
        bool h = true;
        o.put('{');
        o.key(&h, number_key);
        o.num(e.*number);
        o.key(&h, "name");
        o.str(e.name);
        o.key(&h, "meaning");
        o.str(e.meaning);
        o.put('}');
    }
    o.put(']');
}

constexpr void write_counter(json_out& o, const counter_info& c) {
    bool f = true;
    o.put('{');
    o.key(&f, "name");
    o.str(c.name);
    o.key(&f, "unit");
    o.str(c.unit);
    o.key(&f, "when");
    o.str_or_null(when_name(c.when));
    o.key(&f, "meaning");
    o.str(c.meaning);
    o.key(&f, "bits");
    write_named_numbers(o, "bit", c.bits, c.bit_count, &counter_bit::bit);
    o.key(&f, "values");
    write_named_numbers(o, "value", c.values, c.value_count, &counter_value::value);
    o.put('}');
}

// One line per top-level member, one per kind, row and counter: the
// document stays readable with `strings` and diffs line by line.
constexpr void write_description(json_out& o) {
    bool f = true;
    o.put('{');
    o.key(&f, "format");
    o.num(kFormat);
    // The line breaks lie between JSON tokens, where white space is allowed. The comma comes from
    // the next key(), so the following line starts with it.
    o.put('\n');
    o.key(&f, "decision");
    write_decision(o);
    o.put('\n');
    o.key(&f, "nodes");
    write_nodes(o);
    o.put('\n');
    o.key(&f, "kinds");
    o.put('[');
    bool g = true;
    for (const kind_record& k : kind_table) {
        // Skipped before item(), so no stray comma appears. Positions in this array therefore need
        // not match the kind values; rows refer to a kind by its name.
        if (k.name == nullptr) continue;
        o.item(&g);
        o.put('\n');
        write_kind(o, k);
    }
    o.raw("]\n");
    o.key(&f, "platforms");
    o.put('[');
    // A new array starts, so its first element must again go without a comma.
    g = true;
    // No row is skipped, so "index" equals the row's position in the array.
    for (size_t i = 0; i < platform_table_size; ++i) {
        o.item(&g);
        o.put('\n');
        write_row(o, i, platform_table[i]);
    }
    o.raw("]\n");
    o.key(&f, "counters");
    o.put('[');
    g = true;
    for (const counter_info& c : counter_table) {
        o.item(&g);
        o.put('\n');
        write_counter(o, c);
    }
    o.raw("]}\n");
}

// The measuring pass: the writer has no buffer and only len moves. It must run the same
// write_description as make_description, or size and text would disagree.
constexpr size_t description_length() {
    json_out o;
    write_description(o);
    return o.len;
}

// A constant expression because it is the size of an array type; the tables it is computed from
// must be constexpr as well.
inline constexpr size_t kDescriptionLength = description_length();

constexpr std::array<char, kDescriptionLength> make_description() {
    std::array<char, kDescriptionLength> text{};
    json_out o;
    // The second pass writes into an array of exactly the measured length, so it fills the array
    // to the last byte. No terminating zero follows the final newline; readers have to go by the
    // length.
    o.buf = text.data();
    o.cap = text.size();
    write_description(o);
    return text;
}

}  // namespace describe
}  // namespace android
