// A chip name read by an initialisation on the chip family survives a later
// initialisation on any other board: such a board never reads ro.chipname.
// The detector's rules then combine the board's with the chip's, each rule
// list taking its first match. These cases go through the real sequence of
// initialisations and check what the detector and the readings make of it.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "sampling/readings.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"
#include "tests/support/kernel_nodes.h"
#include "tests/support/library_state.h"

namespace android {
namespace {

using namespace testing::nodes;
// The fixture's names for the node paths: sampling/readings.h brings the
// library's constants of the same names into scope as well.
using testing::nodes::kHeavyTaskNode;
using testing::nodes::kKernelMaxNode;
using testing::nodes::kOnlineNode;

using testing::reset_library_state;
using testing::shared_root;

void initialise(const std::string& board, const std::string& chip) {
    shared_root().write(kKernelMaxNode, "7\n");
    shared_root().write(kBuildProp,
                        "ro.board.platform=" + board + "\nro.chipname=" + chip + "\n");
    platform_identify();
}

struct combination {
    const char* chip;   // read by a first initialisation on "zorvex"
    const char* board;  // of the second initialisation
    uint32_t floor;     // GPU clock floor after the second
    uint32_t cores;     // CPU-heavy rule: active_cores must exceed
    int64_t freq;       // and cpu_freq
    int64_t window_floor;
    int32_t heavy_task_floor;  // 0: the heavy-task node is not read
};

const combination kCombinations[] = {
    // The chip's heavy-task floor applies on every board.
    {"zorvex3200", "msm8976", 480, 4, 1100000, 1100001, 3},
    {"zorvex3200", "msm8952", 480, 4, 1100000, 1100001, 3},
    {"zorvex3200", "msm8974", 389, 4, 1400000, 1352000, 3},
    {"zorvex3200", "apq8084", 500, 4, 1400000, 1352000, 3},
    {"zorvex3200", "msm8996", 400, 4, 1400000, 1100001, 3},
    {"zorvex3200", "msm8998", 414, 4, 1400000, 1100001, 3},
    {"zorvex3200", "sdm660", 465, 4, 1300000, 1100001, 3},
    {"zorvex3200", "sdm845", 520, 4, 1400000, 1352000, 3},
    // A board without a rule of its own takes the chip's rules.
    {"zorvex3100", "msm8974", 389, 4, 1200000, 1352000, 3},
    {"zorvex3100", "apq8084", 500, 4, 1200000, 1352000, 3},
    {"zorvex3100", "msm8976", 480, 4, 1100000, 1100001, 3},
    {"zorvex3100", "msm8952", 480, 4, 1100000, 1100001, 3},
    {"zorvex3100", "msm8996", 400, 4, 1200000, 1100001, 3},
    {"zorvex3100", "msm8998", 414, 4, 1200000, 1100001, 3},
    {"zorvex3100", "sdm660", 465, 4, 1300000, 1100001, 3},
    {"zorvex3100", "sdm845", 520, 4, 1200000, 1352000, 3},
    {"zorvex4100", "msm8974", 389, 4, 1500000, 1500001, 3},
    {"zorvex4100", "apq8084", 500, 4, 1500000, 1500001, 3},
    {"zorvex4100", "msm8976", 480, 4, 1100000, 1100001, 3},
    {"zorvex4100", "msm8952", 480, 4, 1100000, 1100001, 3},
    {"zorvex4100", "msm8996", 400, 4, 1500000, 1100001, 3},
    {"zorvex4100", "msm8998", 414, 4, 1400000, 1100001, 3},
    {"zorvex4100", "sdm660", 465, 4, 1300000, 1100001, 3},
    {"zorvex4100", "sdm845", 520, 4, 1600000, 1459200, 3},
    // An unknown board keeps the chip's GPU nodes and floor as well.
    {"zorvex3100", "msm8953", 419, 4, 1200000, 1352000, 3},
    {"zorvex4100", "", 455, 4, 1500000, 1500001, 3},
    // Aliases and chips without rules of their own add nothing.
    {"tarn3200", "sdm845", 520, 4, 1600000, 1459200, 3},
    {"tarn3100", "msm8974", 389, 2, 1500000, 1500001, 0},
    {"zorvex1200", "msm8996", 400, 2, 1400000, 1100001, 2},
};

bool is_kgsl(const std::string& board) {
    for (const char* b : {"msm8974", "apq8084", "msm8976", "msm8952", "msm8996", "msm8998",
                          "sdm660", "sdm845"}) {
        if (board == b) return true;
    }
    return false;
}

tick_sample heavy_cpu(uint32_t active_cores, int64_t freq) {
    tick_sample s;
    s.cpu_freq = static_cast<uint64_t>(freq);
    for (uint32_t& l : s.core_load) l = 100;
    s.max_load = 100;
    s.sum_load = 271;
    s.active_cores = static_cast<int32_t>(active_cores);
    s.heavy_task_cpu = 0;  // no window opens
    return s;
}

class KeepPrevious : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_library_state();
        shared_root().remove("/sys");
    }
    void TearDown() override { shared_root().remove("/sys"); }
};

TEST_F(KeepPrevious, ChipNameOfAnEarlierInitialisationCombinesWithTheBoard) {
    shared_root().write(kHeavyTaskNode, "1\n");
    shared_root().write(kOnlineNode, "0-3,6-7\n");
    for (int cpu = 0; cpu < 8; ++cpu) {
        shared_root().write(cpufreq_node_table[cpu], std::to_string(1000000 + cpu) + "\n");
    }
    for (const combination& c : kCombinations) {
        SCOPED_TRACE(std::string(c.chip) + " then " + c.board);
        reset_library_state();
        initialise("zorvex", c.chip);
        const std::string mali_clock = g_profile.gpu_clock_path;
        initialise(c.board, "zorvex1100");  // a board that is not "zorvex" reads no chip name

        EXPECT_STREQ(g_profile.board_platform, c.board);
        EXPECT_STREQ(g_profile.chip_name, c.chip);
        EXPECT_EQ(g_profile.gpu_clock_floor, c.floor);
        EXPECT_EQ(g_profile.gpu_clock_path, is_kgsl(c.board) ? kKgslClockNode : mali_clock);
        if (is_kgsl(c.board)) {
            EXPECT_STREQ(g_profile.gpu_load_path, kKgslBusyNode);
        }
        const platform_profile identified = g_profile;

        tick_sample s;
        read_heavy_task_cpu(&s);
        EXPECT_EQ(s.heavy_task_floor, c.heavy_task_floor);
        EXPECT_EQ(s.heavy_task_cpu, c.heavy_task_floor != 0 ? 1 : 4);

        // Only the two probing boards take the CPU from the online list.
        const std::string board = c.board;
        const bool probes = board == "msm8976" || board == "msm8952";
        uint64_t freq = 0;
        ASSERT_TRUE(read_cpu_freq(&freq));
        EXPECT_EQ(freq, probes ? 1000006u : 1000004u);

        struct probe {
            const char* name;
            uint32_t active_cores;
            int64_t freq;
            int32_t streak;
        } const probes_of_rule[] = {
            {"above both limits", c.cores + 1, c.freq + 1, 1},
            {"at the frequency", c.cores + 1, c.freq, 0},
            {"at the core count", c.cores, c.freq + 1, 0},
        };
        for (const probe& p : probes_of_rule) {
            SCOPED_TRACE(p.name);
            reset_library_state();
            g_profile = identified;
            evaluate_tick(heavy_cpu(p.active_cores, p.freq));
            EXPECT_EQ(g_detector.cpu_heavy_streak, p.streak);
        }

        reset_library_state();
        g_profile = identified;
        evaluate_tick(heavy_cpu(8, c.window_floor - 1));
        EXPECT_EQ(g_detector.load_window[0], -1);
        evaluate_tick(heavy_cpu(8, c.window_floor));
        EXPECT_EQ(g_detector.load_window[1], 271);
    }
}

// A later initialisation on the chip family reads the chip name again, and
// the earlier chip's rules go with it; one whose kernel_max cannot be read
// changes nothing.
TEST_F(KeepPrevious, LaterChipFamilyInitialisationReplacesTheChip) {
    shared_root().write(kHeavyTaskNode, "1\n");
    initialise("zorvex", "zorvex3100");
    initialise("msm8974", "");
    initialise("zorvex", "zorvex1100");
    EXPECT_STREQ(g_profile.chip_name, "zorvex1100");
    tick_sample s;
    read_heavy_task_cpu(&s);
    EXPECT_EQ(s.heavy_task_floor, 0);

    initialise("zorvex", "zorvex3100");
    initialise("msm8974", "");
    shared_root().remove(kKernelMaxNode);
    shared_root().write(kBuildProp, "ro.board.platform=zorvex\nro.chipname=zorvex1100\n");
    platform_identify();
    EXPECT_STREQ(g_profile.board_platform, "msm8974");
    EXPECT_STREQ(g_profile.chip_name, "zorvex3100");
    read_heavy_task_cpu(&s);
    EXPECT_EQ(s.heavy_task_floor, 3);
    evaluate_tick(heavy_cpu(5, 1200001));
    EXPECT_EQ(g_detector.cpu_heavy_streak, 1);
}

}  // namespace
}  // namespace android
