// Per-core loads: /proc/stat slots of each platform kind, the 32-bit load
// arithmetic and the rolling of the samples.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/node_file.h"
#include "platform/platform_profile.h"
#include "sampling/parsers.h"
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
using testing::nodes::kProcStat;

using std::string_literals::operator""s;
using testing::reset_library_state;
using testing::set_platform;
using testing::shared_root;

// A /proc/stat line whose ten counters count up from `base`.
std::string stat_line(const std::string& name, uint64_t base) {
    uint64_t counters[10];
    for (uint64_t i = 0; i < 10; ++i) counters[i] = base + i;
    return testing::proc_stat_line(name, counters);
}

// idle is the fourth counter, total the sum of the first seven.
core_sample sample_of(uint64_t base) { return {base + 3, 7 * base + 21}; }

// CPU n counts from 1000 * (n + 1), so its expected sample is sample_of(1000 * (n + 1)): CPU 4
// gives sample_of(5000). Distinct bases let a test tell from a slot's contents which CPU landed
// there. An offline CPU has no line at all, rather than a line of zeros.
std::string full_stat(int cpus, const std::vector<int>& offline = {}) {
    std::string lines;
    for (int cpu = 0; cpu < cpus; ++cpu) {
        bool off = false;
        for (int o : offline) off = off || o == cpu;
        if (!off) lines += stat_line("cpu" + std::to_string(cpu), 1000 * (cpu + 1));
    }
    return testing::proc_stat(lines);
}

// Fills slots before a parse so that a slot the parser skipped can be told from one it stored. Its
// idle exceeds its total, which sample_of cannot produce for the bases used here, so it cannot
// pass for an expected sample.
const core_sample kUntouched = {0xdead, 0xbeef};

bool same(const core_sample& a, const core_sample& b) { return a.idle == b.idle && a.total == b.total; }

// One input with the complete outcome: the returned count and all four slots, including those that
// must stay as they were.
struct slots_case {
    const char* what;
    platform_kind kind;
    // A std::string rather than a C string, since one case holds NUL bytes and the parser is given
    // an explicit length.
    std::string stat;
    // Lines stored, not the highest slot filled: with CPU 2 offline the four-cpu kind returns 3
    // although slot 3 is written.
    int stored;
    core_sample slots[4];
};

// Two ways of choosing a slot are compared here. The eight-cpu kind packs accepted lines in file
// order, while the other two index by the CPU's digit. With CPU 5 offline, the former gives 5000,
// 7000, 8000, untouched; the chip family gives 5000, untouched, 7000, 8000. Code that maps a slot
// back to a CPU must respect that difference.
TEST(ParseProcStat, SlotsOfEachKind) {
    const platform_kind E = PLATFORM_EIGHT_CPU, F = PLATFORM_FOUR_CPU, C = PLATFORM_CHIP_FAMILY;
    const core_sample U = kUntouched;
    // In the "not a stat file" case the literal is split after \x7f because the E of ELF would
    // otherwise be read as another hex digit. The s suffix applies to the joined literal and keeps
    // its NUL bytes in the string.
    const slots_case cases[] = {
        {"eight-cpu: the upper cluster", E, full_stat(8), 4,
         {sample_of(5000), sample_of(6000), sample_of(7000), sample_of(8000)}},
        {"eight-cpu: an offline CPU moves the later ones down", E, full_stat(8, {5}), 3,
         {sample_of(5000), sample_of(7000), sample_of(8000), U}},
        {"eight-cpu: only the big cluster online", E, full_stat(8, {0, 1, 2, 3}), 4,
         {sample_of(5000), sample_of(6000), sample_of(7000), sample_of(8000)}},
        {"four-cpu: CPUs 0 to 3", F, full_stat(8), 4,
         {sample_of(1000), sample_of(2000), sample_of(3000), sample_of(4000)}},
        {"four-cpu: an offline CPU keeps its slot", F, full_stat(4, {2}), 3,
         {sample_of(1000), sample_of(2000), U, sample_of(4000)}},
        {"chip family: slot is digit minus 4", C, full_stat(8), 4,
         {sample_of(5000), sample_of(6000), sample_of(7000), sample_of(8000)}},
        {"chip family: an offline CPU keeps its slot", C, full_stat(8, {5}), 3,
         {sample_of(5000), U, sample_of(7000), sample_of(8000)}},
        {"four-cpu CPUs on an eight-cpu kind: nothing", E, full_stat(4), 0, {U, U, U, U}},
        {"the summary line is never stored", F, stat_line("cpu", 1), 0, {U, U, U, U}},
        {"reading stops after CPU 3", F,
         stat_line("cpu3", 4000) + stat_line("cpu0", 77) + stat_line("cpu1", 88), 1,
         {U, U, U, sample_of(4000)}},
        {"reading stops after CPU 7", C,
         stat_line("cpu7", 8000) + stat_line("cpu4", 77), 1, {U, U, U, sample_of(8000)}},
        {"empty", E, "", 0, {U, U, U, U}},
        {"not a stat file", C, "\x7f" "ELF\x02\x01\x01\0\0\0\0"s, 0, {U, U, U, U}},
        {"no final newline", E, "cpu4 1 2 3 4 5 6 7", 1, {{4, 28}, U, U, U}},
        {"another kind reads nothing", PLATFORM_OTHER, full_stat(8), 0, {U, U, U, U}},
    };
    for (const slots_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refilled for each case, so a sample left by the previous case cannot satisfy this one.
        core_sample slots[4] = {U, U, U, U};
        EXPECT_EQ(parse_proc_stat(c.stat.data(), c.stat.size(), c.kind, slots), c.stored);
        // Checks the slots beyond the returned count too, since a stray write there would leave
        // the count correct.
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(same(slots[i], c.slots[i]))
                    << "slot " << i << ": " << slots[i].idle << "/" << slots[i].total;
        }
    }
}

// A counter cut at eight digits would put its remaining digits into the next field and shift the
// rest. The wrapping cases add 2^64 - 1, 2 and 10, which is 11 modulo 2^64. In "cpu01 2 3" the
// name ends after cpu0, so the 1 is the first counter and the total is 28. An eighth number is
// left out of every total.
TEST(ParseProcStat, CountersAreReadWhole) {
    struct width_case {
        const char* what;
        platform_kind kind;
        std::string line;
        core_sample slot;  // slot 0 (cpu4 or cpu0)
    } const cases[] = {
        {"four-cpu reads a nine-digit idle whole", PLATFORM_FOUR_CPU,
         "cpu0 1 2 3 123456789 5 6 7 8\n", {123456789, 1 + 2 + 3 + 123456789 + 5 + 6 + 7}},
        {"chip family too", PLATFORM_CHIP_FAMILY, "cpu4 1 2 3 123456789 5 6 7 8\n",
         {123456789, 1 + 2 + 3 + 123456789 + 5 + 6 + 7}},
        {"eight digits", PLATFORM_FOUR_CPU, "cpu0 1 2 3 12345678 5 6 7 8\n",
         {12345678, 1 + 2 + 3 + 12345678 + 5 + 6 + 7}},
        {"eight-cpu reads any length", PLATFORM_EIGHT_CPU,
         "cpu4 1 2 3 123456789012345 5 6 7 8\n",
         {123456789012345, 1 + 2 + 3 + 123456789012345 + 5 + 6 + 7}},
        {"four-cpu: fifteen-digit counters", PLATFORM_FOUR_CPU,
         "cpu0 100000000000000 0 0 200000000000000 0 0 0\n", {200000000000000, 300000000000000}},
        {"eight-cpu total wraps modulo 2^64", PLATFORM_EIGHT_CPU,
         "cpu4 18446744073709551615 2 0 10 0 0 0\n", {10, 11}},
        {"chip family total wraps too", PLATFORM_CHIP_FAMILY,
         "cpu4 18446744073709551615 2 0 10 0 0 0\n", {10, 11}},
        {"the name takes four characters", PLATFORM_FOUR_CPU, "cpu01 2 3 4 5 6 7\n",
         {4, 1 + 2 + 3 + 4 + 5 + 6 + 7}},
    };
    for (const width_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeros suffice as the starting value because every expected idle and total is nonzero; a
        // line that was not stored fails the comparison.
        core_sample slots[4] = {};
        parse_proc_stat(c.line.data(), c.line.size(), c.kind, slots);
        EXPECT_EQ(slots[0].idle, c.slot.idle);
        EXPECT_EQ(slots[0].total, c.slot.total);
    }
}

// A core idle for weeks: its idle counter has nine digits, and the load over
// a tick is what the counters say.
TEST(ParseProcStat, NineDigitIdleGivesTheTickLoad) {
    for (const platform_kind kind : {PLATFORM_FOUR_CPU, PLATFORM_CHIP_FAMILY, PLATFORM_EIGHT_CPU}) {
        SCOPED_TRACE(kind);
        // The first CPU that each kind stores, so the sample lands in slot 0 for all three.
        const char* name = kind == PLATFORM_FOUR_CPU ? "cpu0" : "cpu4";
        // From this line to the next, the first counter grows by 1000 and idle by 9. That makes
        // 1009 ticks, and 1000 * 100 / 1009 rounds down to 99.
        const std::string before = std::string(name) + " 5000 0 300 100000000 20 0 10 0 0 0\n";
        const std::string after = std::string(name) + " 6000 0 300 100000009 20 0 10 0 0 0\n";
        core_sample prev[4] = {}, cur[4] = {};
        // Both reads must succeed before the differences below mean anything, hence ASSERT.
        ASSERT_EQ(parse_proc_stat(before.data(), before.size(), kind, prev), 1);
        ASSERT_EQ(parse_proc_stat(after.data(), after.size(), kind, cur), 1);
        EXPECT_EQ(prev[0].idle, 100000000u);
        EXPECT_EQ(cur[0].total - prev[0].total, 1009u);
        EXPECT_EQ(slot_load(prev[0], cur[0]), 99u) << "1000 busy of 1009";
    }
}

TEST(ParseProcStat, FieldsCarryOverFromLineToLine) {
    // Fewer fields keep the others of the line before; each read starts from 0.
    const std::string stat = "cpu4 1 2 3 4 5 6 7\ncpu5 10 20\ncpu6 100\n";
    core_sample slots[4] = {};
    // The second pass begins after cpu6 left 100 and 20 in the fields, and must still give the
    // same results.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(parse_proc_stat(stat.data(), stat.size(), PLATFORM_EIGHT_CPU, slots), 3);
        EXPECT_TRUE(same(slots[0], {4, 28}));
        EXPECT_TRUE(same(slots[1], {4, 10 + 20 + 3 + 4 + 5 + 6 + 7}));
        EXPECT_TRUE(same(slots[2], {4, 100 + 20 + 3 + 4 + 5 + 6 + 7}));
    }
    // A full first line would hide leftovers from an earlier read, so this one has a single
    // counter. Had cpu6's other fields survived, the total would be 5 + 20 + 3 + 4 + 5 + 6 + 7 =
    // 50 instead of 5.
    const std::string fresh = "cpu4 5\n";
    parse_proc_stat(fresh.data(), fresh.size(), PLATFORM_EIGHT_CPU, slots);
    EXPECT_TRUE(same(slots[0], {0, 5}));
    // A NUL ends what the scan of its line sees.
    const std::string nul = "cpu4 1 2 3 4 5 6 7\ncpu5 9\0 9 9 9 9 9 9\n"s;
    // Only the 9 before the NUL replaces a field; the other six stay from cpu4, giving 36 rather
    // than 63.
    parse_proc_stat(nul.data(), nul.size(), PLATFORM_EIGHT_CPU, slots);
    EXPECT_TRUE(same(slots[1], {4, 9 + 2 + 3 + 4 + 5 + 6 + 7}));
}

// Pads with zero counters up to `length` characters, not counting the newline. The heads used here
// already hold seven counters, so the padding falls outside the total and leaves the sample at {4,
// 28}.
std::string line_of_length(const std::string& head, size_t length) {
    std::string s = head;
    while (s.size() < length) s += " 0";
    // Padding grows by two characters and can overshoot by one: the 18-character head reaches 100
    // on the way to 99. Cutting back then leaves a trailing space, which does not alter any
    // counter.
    s.resize(length);
    return s + "\n";
}

// The boundary is a piece of 99 characters, newline included. A 98-character line fits with its
// newline; at 99 the newline arrives as a piece of its own. The scan of that piece finds no new
// fields, so the values of the line before are still in place.
TEST(ParseProcStat, ALineOfExactly99CharactersIsHandledTwice) {
    const std::string cpu4 = line_of_length("cpu4 1 2 3 4 5 6 7", 99);
    // Checks the helper first: one character more or less would miss the boundary and test an
    // ordinary line.
    ASSERT_EQ(cpu4.size(), 100u);
    // Eight-cpu: the lone newline takes a slot with cpu4's values again; the
    // later CPUs move down and cpu7 finds no fifth slot.
    std::string stat = stat_line("cpu", 1) + cpu4 + stat_line("cpu5", 6000) +
                       stat_line("cpu6", 7000) + stat_line("cpu7", 8000);
    // The parser gets guarded + 1, so elements 1 to 4 are its four slots and the two end elements
    // reveal a write before or after them.
    core_sample guarded[6] = {kUntouched, {}, {}, {}, {}, kUntouched};
    EXPECT_EQ(parse_proc_stat(stat.data(), stat.size(), PLATFORM_EIGHT_CPU, guarded + 1), 4);
    EXPECT_TRUE(same(guarded[1], {4, 28}));
    EXPECT_TRUE(same(guarded[2], {4, 28}));
    EXPECT_TRUE(same(guarded[3], sample_of(6000)));
    EXPECT_TRUE(same(guarded[4], sample_of(7000)));
    EXPECT_TRUE(same(guarded[0], kUntouched));
    EXPECT_TRUE(same(guarded[5], kUntouched)) << "wrote past the four slots";

    // One character shorter, the newline is part of the line: no repeat.
    stat = stat_line("cpu", 1) + line_of_length("cpu4 1 2 3 4 5 6 7", 98) +
           stat_line("cpu5", 6000) + stat_line("cpu6", 7000) + stat_line("cpu7", 8000);
    core_sample slots[4] = {};
    EXPECT_EQ(parse_proc_stat(stat.data(), stat.size(), PLATFORM_EIGHT_CPU, slots), 4);
    // CPU 7 is back in the last slot, which shows that no repeat used one up.
    EXPECT_TRUE(same(slots[3], sample_of(8000)));

    // Four-cpu: the repeat lands in the same slot.
    stat = line_of_length("cpu1 1 2 3 4 5 6 7", 99) + stat_line("cpu2", 3000);
    core_sample four[4] = {};
    // The count includes the repeat: cpu1, cpu1 again and cpu2 make 3, though only two different
    // slots were written.
    EXPECT_EQ(parse_proc_stat(stat.data(), stat.size(), PLATFORM_FOUR_CPU, four), 3);
    EXPECT_TRUE(same(four[1], {4, 28}));
    EXPECT_TRUE(same(four[2], sample_of(3000)));
}

// Packing in file order has no digit to bound the index, so the limit of four has to hold by
// itself. The input offers more than four lines before CPU 7 ends the reading.
TEST(ParseProcStat, NeverMoreThanFourSlots) {
    std::string stat;
    for (int round = 0; round < 3; ++round) {
        // CPU 7 is left out of the rounds because its line would stop the reading early.
        for (int cpu = 4; cpu < 7; ++cpu) stat += stat_line("cpu" + std::to_string(cpu), 100 * cpu);
    }
    // On this kind a lone newline can take a slot too, so blank lines press on the limit as well.
    stat += "\n\n\n\n\n\n" + stat_line("cpu7", 8000);
    core_sample guarded[6] = {kUntouched, {}, {}, {}, {}, kUntouched};
    EXPECT_EQ(parse_proc_stat(stat.data(), stat.size(), PLATFORM_EIGHT_CPU, guarded + 1), 4);
    // Slots 0 to 2 take CPUs 4, 5 and 6 of the first round; the fourth line is CPU 4 of the
    // second, whose base is 100 * 4.
    EXPECT_TRUE(same(guarded[4], sample_of(400))) << "the fourth line stored";
    EXPECT_TRUE(same(guarded[0], kUntouched));
    EXPECT_TRUE(same(guarded[5], kUntouched));
}

TEST(ParseProcStat, LongLinesArriveInPieces) {
    // A 5000-character line: its later pieces begin with digits, not "cpu".
    std::string stat = "cpu4";
    for (int i = 0; i < 1000; ++i) stat += " 1234";
    stat += "\n" + stat_line("cpu5", 6000) + stat_line("cpu6", 7000) + stat_line("cpu7", 8000);
    core_sample slots[4] = {};
    // The long line counts once and CPUs 5 to 7 once each; a later piece taken for a line would
    // push CPU 7 out.
    EXPECT_EQ(parse_proc_stat(stat.data(), stat.size(), PLATFORM_EIGHT_CPU, slots), 4);
    EXPECT_TRUE(same(slots[0], {1234, 7 * 1234}));
    EXPECT_TRUE(same(slots[3], sample_of(8000)));
    // A fifty-digit counter is one counter (all 64 bits set, as strtoull
    // gives for a number too large), whatever the kind.
    const std::string huge = "cpu0 " + std::string(50, '9') + " 0 0 0 0 0 1\n";
    // The array still holds the samples of the read above, so the zeros expected below must have
    // been written by this call.
    EXPECT_EQ(parse_proc_stat(huge.data(), huge.size(), PLATFORM_FOUR_CPU, slots), 1);
    EXPECT_EQ(slots[0].total, 0u) << "all ones plus 1 wraps to 0";
    EXPECT_EQ(slots[0].idle, 0u);
}

// Two samples of one slot and the percentage that slot_load must give for the step from `prev` to
// `cur`.
struct load_case {
    const char* what;
    core_sample prev, cur;
    uint32_t load;
};

// The load is busy * 100 / dt rounded down, in 32 bits, where dt is the growth of total and busy
// is dt less the growth of idle. In the "quarter" case dt is 1000, idle grew by 750, and 250 * 100
// / 1000 is 25. Equal or falling totals and idle outgrowing total give 0.
TEST(SlotLoad, LowThirtyTwoBitArithmetic) {
    // Adding this changes a counter without changing its low 32 bits.
    const uint64_t k32 = uint64_t{1} << 32;
    // "low bits wrap": idle grows by 256 and total by 512, hence 50. "busy*100 wraps": 50000000 *
    // 100 less 2^32 is 705032704, and dividing by 50000000 gives 14. "since boot": the low 32 bits
    // give dt 1410065408 and busy 705032704; busy * 100 wraps to 1783793664, so the result is 1
    // where the full counters would give 50.
    const load_case cases[] = {
        {"fully busy", {0, 0}, {0, 100}, 100},
        {"fully idle", {0, 0}, {100, 100}, 0},
        {"any idle time: at most 99", {0, 0}, {1, 1000}, 99},
        {"quarter", {500, 1000}, {1250, 2000}, 25},
        {"equal totals", {10, 1000}, {10, 1000}, 0},
        {"total went back", {10, 2000}, {10, 1000}, 0},
        // A CPU moving slots can do this: the low 32 bits alone would give 100.
        {"total went back, its low 32 bits advanced", {0, k32 + 100}, {0, 200}, 0},
        {"idle grew more than total", {0, 0}, {2000, 1000}, 0},
        {"idle grew as much as total", {0, 0}, {1000, 1000}, 0},
        {"totals 2^32 apart: dt 0", {0, 5}, {0, 5 + k32}, 0},
        {"dt in the low 32 bits", {0, 0}, {1, k32 + 1000}, 99},
        {"low bits wrap", {0xFFFFFF00, 0xFFFFFF00}, {k32, k32 + 0x100}, 50},
        {"busy*100 wraps modulo 2^32", {0, 0}, {0, 50000000}, 14},
        {"since boot, past 2^32", {0, 0}, {5000000000, 10000000000}, 1},
        {"a load that rounds to 0", {0, 0}, {999, 1000}, 0},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(slot_load(c.prev, c.cur), c.load);
    }
}

class CoreLoads : public ::testing::Test {
  protected:
    // The samples are globals that outlive a test. Several tests set only the current ones, or
    // none, and rely on the previous ones being zero.
    void SetUp() override { reset_library_state(); }
};

TEST_F(CoreLoads, MaxSumAndTheRoll) {
    set_platform("sdm845");
    g_prev_samples[0] = {100, 1000};
    g_prev_samples[1] = {100, 1000};
    g_prev_samples[2] = {0, 0};
    g_prev_samples[3] = {50, 500};
    g_cur_samples[0] = {100, 2000};  // 100
    g_cur_samples[1] = {200, 2000};  // 90
    g_cur_samples[2] = {400, 1000};  // 60
    g_cur_samples[3] = {50, 500};    // equal totals: 0
    // Copied before the call, which moves the current samples into the previous ones and zeroes
    // them.
    const core_sample rolled[4] = {g_cur_samples[0], g_cur_samples[1], g_cur_samples[2],
                                   g_cur_samples[3]};
    tick_sample s;
    compute_core_loads(&s);
    EXPECT_EQ(s.core_load[0], 100u);
    EXPECT_EQ(s.core_load[1], 90u);
    EXPECT_EQ(s.core_load[2], 60u);
    EXPECT_EQ(s.core_load[3], 0u);
    EXPECT_EQ(s.max_load, 100u);
    EXPECT_EQ(s.sum_load, 250u);
    EXPECT_EQ(s.active_cores, 0) << "only the chip family counts loaded slots";
    // Zeroing matters as much as the copy: a slot that the next read does not fill then holds
    // zeros instead of an old sample.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(same(g_prev_samples[i], rolled[i]));
        EXPECT_TRUE(same(g_cur_samples[i], {0, 0}));
    }
}

TEST_F(CoreLoads, ChipFamilyCountsSlotsLoadedAtLeastOnePercent) {
    set_platform("zorvex", "zorvex3100");
    // The previous samples are zero after the reset, so these values are themselves the growth
    // over the tick.
    g_cur_samples[0] = {0, 1000};    // 100
    g_cur_samples[1] = {0, 0};       // offline: 0
    // 1 * 100 / 1000 rounds down to 0, so the slot is not counted although it did some work.
    g_cur_samples[2] = {999, 1000};  // busy < dt: 0
    g_cur_samples[3] = {990, 1000};  // 1
    tick_sample s;
    compute_core_loads(&s);
    EXPECT_EQ(s.active_cores, 2);
    EXPECT_EQ(s.max_load, 100u);
    EXPECT_EQ(s.sum_load, 101u);
}

TEST_F(CoreLoads, AllIdleGivesZeroMax) {
    set_platform("msm8996");
    tick_sample s;
    // Every slot has equal totals here, so dt is 0 and the load must come out as 0 without a
    // division.
    compute_core_loads(&s);
    EXPECT_EQ(s.max_load, 0u);
    EXPECT_EQ(s.sum_load, 0u);
}

TEST_F(CoreLoads, ReadsProcStatIntoTheCurrentSamples) {
    set_platform("msm8976");
    shared_root().write(kProcStat, full_stat(8, {6}));
    read_proc_stat();
    EXPECT_TRUE(same(g_cur_samples[0], sample_of(5000)));
    EXPECT_TRUE(same(g_cur_samples[1], sample_of(6000)));
    EXPECT_TRUE(same(g_cur_samples[2], sample_of(8000)));
    // With CPU 6 offline only three lines are stored, and the last slot keeps the zeros of the
    // reset.
    EXPECT_TRUE(same(g_cur_samples[3], {0, 0}));

    // The next tick: CPU 7 moves up a slot, and slot 3's previous sample is zero again.
    tick_sample first;
    // Rolls the samples, which makes the read above the baseline for the second tick.
    compute_core_loads(&first);
    shared_root().write(kProcStat, full_stat(8));
    read_proc_stat();
    tick_sample second;
    compute_core_loads(&second);
    EXPECT_EQ(second.core_load[0], 0u) << "same counters";
    // Measured from zero, so this is the load since boot: idle 8003 of 56021, which gives 85.
    EXPECT_EQ(second.core_load[3], slot_load({}, sample_of(8000)));
}

TEST_F(CoreLoads, AnUnreadableProcStatMeasuresSinceBootNextTime) {
    set_platform("apq8084");
    shared_root().write(kProcStat, full_stat(4));
    read_proc_stat();
    tick_sample first;
    compute_core_loads(&first);
    for (const char* how : {"missing", "directory"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "missing") shared_root().remove(kProcStat);
        else shared_root().make_dir(kProcStat);
        read_proc_stat();
        tick_sample blind;
        compute_core_loads(&blind);
        // On the first pass the totals fall from the earlier sample to zero, on the second they
        // are zero on both sides; either way the load is 0.
        for (uint32_t load : blind.core_load) EXPECT_EQ(load, 0u);
        for (const core_sample& prev : g_prev_samples) EXPECT_TRUE(same(prev, {0, 0}));
    }
    shared_root().write(kProcStat, full_stat(4));
    read_proc_stat();
    tick_sample again;
    compute_core_loads(&again);
    // The blind ticks rolled zeros into the previous samples, so the same counters give 85 again
    // instead of the 0 of an unchanged file.
    EXPECT_EQ(again.core_load[0], slot_load({}, sample_of(1000)));
    EXPECT_EQ(again.core_load[0], first.core_load[0]);
}

// Nodes that never end or never answer read as an empty or a truncated file.
TEST_F(CoreLoads, ProcStatThatNeverEndsOrNeverAnswers) {
    set_platform("msm8998");
    const std::string fifo = shared_root().path() + kProcStat;
    shared_root().write(kProcStat, "");  // its directory
    shared_root().remove(kProcStat);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A planted sample, to show that a read which finds no line leaves the current samples alone
    // instead of clearing them.
    g_cur_samples[0] = {1, 2};
    // A blocking open of a FIFO for reading waits for a writer, and none exists here, so such a
    // read would hang the test.
    read_proc_stat();
    EXPECT_TRUE(same(g_cur_samples[0], {1, 2})) << "a FIFO without a writer is an empty file";
    shared_root().symlink("/dev/zero", kProcStat);
    read_proc_stat();
    EXPECT_TRUE(same(g_cur_samples[0], {1, 2})) << "NULs hold no line";
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        set_platform("zorvex", "zorvex3200");
        shared_root().symlink(device, kProcStat);
        read_proc_stat();
        tick_sample s;
        compute_core_loads(&s);
        // Random bytes have no predictable samples, so only the ranges are checked: 100 for a slot
        // and 400 for the four together.
        EXPECT_LE(s.max_load, 100u);
        EXPECT_LE(s.sum_load, 400u);
    }

    // Lines past the cap are never read, in memory as from the node.
    const std::string lead = std::string(kProcStatReadCap - stat_line("cpu4", 5000).size() - 1, 'x') + "\n";
    // The run of x is sized so that cpu4's line ends exactly at the cap and cpu5's begins just
    // past it.
    const std::string at_cap = lead + stat_line("cpu4", 5000) + stat_line("cpu5", 6000);
    core_sample slots[4] = {};
    EXPECT_EQ(parse_proc_stat(at_cap.data(), at_cap.size(), PLATFORM_EIGHT_CPU, slots), 1);
    EXPECT_TRUE(same(slots[0], sample_of(5000)));
    EXPECT_TRUE(same(slots[1], {0, 0})) << "cpu5 lies past the cap";
    // Clears the planted sample's traces and those of the device reads, so that the zeros expected
    // in slot 1 are meaningful.
    reset_library_state();
    set_platform("msm8998");
    shared_root().write(kProcStat, at_cap);
    read_proc_stat();
    EXPECT_TRUE(same(g_cur_samples[0], sample_of(5000)));
    EXPECT_TRUE(same(g_cur_samples[1], {0, 0}));
    shared_root().remove(kProcStat);
}

TEST_F(CoreLoads, HostProcStat) {
    set_platform("msm8996");
    shared_root().symlink("/proc/stat", kProcStat);
    read_proc_stat();
    // Real counters change from run to run, so all that can be expected is that some time has been
    // counted since boot.
    EXPECT_GT(g_cur_samples[0].total, 0u) << "the host has a cpu0";
    shared_root().remove(kProcStat);
}

}  // namespace
}  // namespace android
