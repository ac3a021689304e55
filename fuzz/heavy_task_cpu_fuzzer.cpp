// heavy_task_cpu node: any contents give the CPU fscanf("%d") over the node
// gives, 4 when nothing converts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "detect/tick_sample.h"
#include "fuzz/fuzz_support.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"

namespace {

using namespace android;

constexpr char kNode[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";

int32_t reference_cpu(const char* data, size_t size) {
    FILE* f = fuzz::open_bytes(data, size);
    // Starting at 4 covers both an empty stream and a failed match, since fscanf then leaves the
    // variable alone: "abc" gives 4, " 7x" gives 7. The return value is therefore not needed.
    int value = 4;
    (void)fscanf(f, "%d", &value);
    fclose(f);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Has to come before any input runs, because the nodes are written under this root.
    fuzz::init_fixture_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const int32_t cpu = parse_heavy_task_cpu(data, size);
    const int32_t want = reference_cpu(data, size);
    FUZZ_CHECK(cpu == want, "parsed %d, fscanf %d", cpu, want);

    // The tick's reading on a board with a heavy-task floor, and on one without.
    for (const char* board : {"sdm845", "sdm660"}) {
        // Resets the library and reclassifies the board on each pass, so nothing carries over from
        // the previous one. No profile buffer is passed, as this node's path is fixed.
        fuzz::lay_whole_value_node(board, "", kNode, data, size);
        tick_sample sample;
        read_heavy_task_cpu(&sample);
        if (g_profile.board == BOARD_SDM845) {
            FUZZ_CHECK(sample.heavy_task_floor == 3 && sample.heavy_task_cpu == cpu,
                       "floor %d, node read %d, parser %d", sample.heavy_task_floor,
                       sample.heavy_task_cpu, cpu);
        } else {
            // The input must not show here: for "6" the parser gives 6, yet the sample has to hold
            // 4.
            FUZZ_CHECK(sample.heavy_task_floor == 0 && sample.heavy_task_cpu == 4,
                       "no floor, yet floor %d and CPU %d", sample.heavy_task_floor,
                       sample.heavy_task_cpu);
        }
    }
    return 0;
}
