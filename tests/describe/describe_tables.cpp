// Prints the library's tables, read at run time, one line per fact, in the
// form describe_lines.jq makes of the description: the two must agree.
#include <cstdio>

#include "detect/counter_table.h"
#include "detect/detector_state.h"
#include "platform/node_paths.h"
#include "platform/platform_profile.h"
#include "platform/platform_table.h"

using namespace android;

namespace {

// Walks the platform and counter tables once, in table order, and writes each entry to standard
// output as a record of space-separated fields whose first word tells its sort, such as kind, row
// or bit. main takes no input and keeps no state; or_dash and when_text turn null strings and enum
// values into words. A field without a value is printed as a dash instead of being dropped, so the
// fields after it keep their positions.
const char* or_dash(const char* s) { return s != nullptr ? s : "-"; }

// The enum value is itself the index, so the words must stand in the order of counter_when, and a
// new enumerator needs its word here. Value 2, for instance, prints "evaluation".
const char* when_text(counter_when w) {
    const char* const names[] = {"constants", "complete", "evaluation", "every"};
    return names[w];
}

}  // namespace

int main() {
    std::printf("decision %u %u %d %d %d %d %d %u %u\n", kFullLoad, kCpuHeavySumAbove,
                kWindowHitLoad, kLoadWindowSize, kHistorySize, kEvalInterval, kFirstEvalCounter,
                kFirstEvalAbove, kHoldAt);
    // Default-constructed, so the rule defaults printed below come from the type itself and follow
    // a change made there.
    const platform_rules rules;
    std::printf("defaults %d %d %u %u %lld %lld -\n", kDefaultTriggerLimit, kDefaultGpuHeavyLimit,
                kDefaultGpuClockFloor, rules.cpu_heavy.cores,
                static_cast<long long>(rules.cpu_heavy.freq),
                static_cast<long long>(rules.load_window_floor));
    std::printf("nodes %s %s %s %s %s\n", kKernelMaxNode, kOnlineNode, kProcStat, kSchedstat,
                kHeavyTaskNode);
    for (const auto& path : cpufreq_node_table) std::printf("cpufreq %s\n", path);
    for (const kind_record& k : kind_table) {
        // Entries of the table without a name are left out of the output.
        if (k.name == nullptr) continue;
        // Only the first slot's CPU is stored; the other three follow it in sequence, so a first
        // CPU of 4 prints 4,5,6,7. The load format goes out as its enum number.
        std::printf("kind %s %d,%d,%d,%d %d %lld %d %d %llu %llu %d %d\n", k.name, k.first_slot_cpu,
                    k.first_slot_cpu + 1, k.first_slot_cpu + 2, k.first_slot_cpu + 3, k.slots,
                    static_cast<long long>(k.gpu_clock_divisor), k.gpu_load, k.gpu_streak,
                    static_cast<unsigned long long>(k.gpu_saturated_at),
                    static_cast<unsigned long long>(k.gpu_idle_at), k.active_cores,
                    k.active_cores_cap);
    }
    for (size_t i = 0; i < platform_table_size; ++i) {
        const platform_row& r = platform_table[i];
        const bool board = r.key == ROW_BOARD;
        // names[0] is printed without or_dash and so must be set in each row, while names[1] may
        // be null. The index is part of the line, so moving a row changes the output.
        std::printf("row %zu %s %s %s %s %s %s", i, board ? "board" : "chip", r.names[0],
                    or_dash(r.names[1]), board ? or_dash(kind_of(r.kind).name) : "-",
                    or_dash(r.gpu_load_path), or_dash(r.gpu_clock_path));
        // The floor belongs to the clock path: without a path a dash is printed, whatever number
        // the floor holds.
        if (r.gpu_clock_path != nullptr) {
            std::printf(" %u", r.gpu_clock_floor);
        } else {
            std::printf(" -");
        }
        // A place of 0 means the row does not set this rule. The test is on the place and not on
        // the value, so a rule whose value is 0 is still printed. The two floors below work the
        // same way.
        if (r.cpu_heavy.place != 0) {
            std::printf(" %d/%u/%lld", r.cpu_heavy.place, r.cpu_heavy.value.cores,
                        static_cast<long long>(r.cpu_heavy.value.freq));
        } else {
            std::printf(" -");
        }
        if (r.load_window_floor.place != 0) {
            std::printf(" %d/%lld", r.load_window_floor.place,
                        static_cast<long long>(r.load_window_floor.value));
        } else {
            std::printf(" -");
        }
        if (r.heavy_task_floor.place != 0) {
            std::printf(" %d/%d", r.heavy_task_floor.place, r.heavy_task_floor.value);
        } else {
            std::printf(" -");
        }
        if (board) {
            std::printf(" %d %s\n", r.low_cpufreq_cpu, r.probes_online ? "true" : "false");
        } else {
            // Two dashes, one for each of the two fields a board row prints here.
            std::printf(" - -\n");
        }
    }
    for (const counter_info& c : counter_table) {
        // The counter's bits and values follow its own line, and each repeats the counter's name,
        // so a line can be understood by itself.
        std::printf("counter %s %s %s\n", c.name, c.unit, when_text(c.when));
        for (size_t i = 0; i < c.bit_count; ++i) {
            std::printf("bit %s %d %s\n", c.name, c.bits[i].bit, c.bits[i].name);
        }
        for (size_t i = 0; i < c.value_count; ++i) {
            std::printf("value %s %d %s %s\n", c.name, c.values[i].value, c.values[i].name,
                        c.values[i].meaning);
        }
    }
    return 0;
}
