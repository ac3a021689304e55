package zelm.workbench.report;

import java.util.ArrayList;
import java.util.List;

/**
 * Why no detection window opened, from the conditions the library published
 * on each tick: how far the CPU streak and the window hits got, what broke
 * each streak that ended short (the tick, the condition, its value and the
 * threshold), the window's slots held against the slots it needs, and where
 * the settings leave no way for a window to open at all.
 */
final class CpuMiss {
    /** Broken streaks listed one a line; the rest are counted. */
    static final int SHOWN_BREAKS = 10;

    private final Columns c;
    private final Rules rules;

    CpuMiss(Columns c, Rules rules) {
        this.c = c;
        this.rules = rules;
    }

    List<String> lines() {
        long coreFull = rules.bit(Columns.CPU_CONDITIONS, "core_full");
        long sumAbove = rules.bit(Columns.CPU_CONDITIONS, "sum_above");
        long coresAbove = rules.bit(Columns.CPU_CONDITIONS, "cores_above");
        long freqAbove = rules.bit(Columns.CPU_CONDITIONS, "freq_above");
        long sumHit = rules.bit(Columns.WINDOW_CONDITIONS, "sum_hit");
        long freqAtFloor = rules.bit(Columns.WINDOW_CONDITIONS, "freq_at_floor");
        long windowAbove = rules.bit(Columns.OPEN_CONDITIONS, "window_above");
        long streakAbove = rules.bit(Columns.OPEN_CONDITIONS, "streak_above");
        long limit = 0;
        long maxStreak = 0;
        int maxStreakTick = 0;
        long maxHits = 0;
        int maxHitsTick = 0;
        int triggered = 0;
        long taskCpu = 0;
        long taskFloor = 0;
        int full = 0;
        int lowSum = 0;
        int lowFreq = 0;
        int fewCores = 0;
        int belowWindowFloor = 0;
        int highSum = 0;
        long heavyFreq = 0;
        long heavyCores = 0;
        long windowFloor = 0;
        long maxMax = -1;
        List<String> breaks = new ArrayList<>();
        int brokenShort = 0;
        long previous = 0;
        int previousTick = 0;
        int runStart = 0;
        for (int tick = 1; tick <= c.ticks(); tick++) {
            if (!c.complete(tick)) continue;
            limit = c.get(tick, c.triggerLimit);
            heavyFreq = c.get(tick, c.cpuHeavyFreq);
            heavyCores = c.get(tick, c.cpuHeavyCores);
            windowFloor = c.get(tick, c.windowFloor);
            long streak = c.get(tick, c.cpuStreak);
            long hits = c.get(tick, c.windowHits);
            if (streak > maxStreak) {
                maxStreak = streak;
                maxStreakTick = tick;
            }
            if (hits > maxHits) {
                maxHits = hits;
                maxHitsTick = tick;
            }
            if (c.holds(tick, c.openConditions, windowAbove) || c.holds(tick, c.openConditions, streakAbove)) {
                triggered++;
                taskCpu = c.get(tick, c.heavyTaskCpu);
                taskFloor = c.get(tick, c.heavyTaskFloor);
            }
            maxMax = Math.max(maxMax, c.get(tick, c.maxLoad));
            if (c.holds(tick, c.cpuConditions, coreFull)) {
                full++;
                if (!c.holds(tick, c.cpuConditions, sumAbove)) lowSum++;
                if (!c.holds(tick, c.cpuConditions, freqAbove)) lowFreq++;
                if (!c.holds(tick, c.cpuConditions, coresAbove)) fewCores++;
            }
            if (!c.holds(tick, c.windowConditions, freqAtFloor)) belowWindowFloor++;
            else if (c.holds(tick, c.windowConditions, sumHit)) highSum++;
            if (streak > 0 && previous == 0) runStart = tick;
            if (streak == 0 && previous > 0 && previous <= limit) {
                brokenShort++;
                if (breaks.size() < SHOWN_BREAKS) {
                    breaks.add("      tick " + tick + ": " + broke(tick) + " (after " + previous + " in a row, "
                               + (runStart == previousTick ? "tick " + runStart : "ticks " + runStart + "-" + previousTick) + ")");
                }
            }
            previous = streak;
            previousTick = tick;
        }
        List<String> out = new ArrayList<>();
        if (triggered > 0) {
            out.add("why no LOAD_HEAVY: the CPU streak or the window hits exceeded trigger_limit " + limit + " on "
                    + triggered + " ticks, but the heavy task's CPU (" + taskCpu + ") was not above the floor " + taskFloor);
            return out;
        }
        out.add("why no LOAD_HEAVY: CPU streak reached " + maxStreak + " of trigger_limit " + limit
                + (maxStreakTick > 0 ? " (tick " + maxStreakTick + ")" : "") + ", window hits " + maxHits
                + (maxHitsTick > 0 ? " (tick " + maxHitsTick + ")" : "") + "; a window opens when either exceeds it");
        boolean noWindow = limit >= rules.windowSlots;
        boolean noStreak = rules.coresAreSlots && rules.slotCpus.length > 0 && heavyCores >= rules.slotCpus.length;
        String windowWhy = "the window has " + rules.windowSlots + " slots, so its hits never exceed trigger_limit " + limit;
        String streakWhy = "active_cores counts the loaded slots, at most " + rules.slotCpus.length
            + ", never more than the rule's " + heavyCores + " CPUs, so the CPU streak stays 0";
        if (noWindow && noStreak) {
            out.add("    no window can open with these settings: " + windowWhy + ", and " + streakWhy);
        } else if (noWindow) {
            out.add("    only the CPU streak can open a window: " + windowWhy);
        } else if (noStreak) {
            out.add("    only the window hits can open a window: " + streakWhy);
        }
        if (full == 0) {
            out.add("    the streak: no core reached " + rules.fullLoad + " % (highest max_load " + maxMax + " %)");
        } else {
            List<String> failed = new ArrayList<>();
            if (lowSum > 0) failed.add(lowSum + " with sum_load " + rules.cpuHeavySumAbove + " or less");
            if (lowFreq > 0) failed.add(lowFreq + " at cpu_freq " + heavyFreq + " kHz or less");
            if (fewCores > 0) failed.add(fewCores + " with " + heavyCores + " active CPUs or fewer");
            out.add("    the streak: of " + full + " ticks with a core at " + rules.fullLoad + " %, "
                    + (failed.isEmpty() ? "none failed another condition" : String.join(", ", failed)));
        }
        if (!noStreak) {
            out.add("    the streak needs more than " + limit + " ticks in a row, each with a core at " + rules.fullLoad
                    + " %, sum_load above " + rules.cpuHeavySumAbove + " %, more than " + heavyCores
                    + " active CPUs and cpu_freq above " + heavyFreq + " kHz"
                    + (brokenShort == 0 ? "" : "; " + brokenShort + (brokenShort == 1 ? " streak" : " streaks") + " ended short:"));
            out.addAll(breaks);
            if (brokenShort > breaks.size()) {
                out.add("      ... " + (brokenShort - breaks.size()) + " more (every tick is in ticks.csv)");
            }
        }
        out.add("    the window: " + highSum + " ticks summed " + rules.windowHitAt + " % or more at or above the window floor "
                + windowFloor + " kHz" + (belowWindowFloor > 0 ? "; " + belowWindowFloor + " ticks ran below it" : ""));
        if (!noWindow) {
            out.add("    the window needs more than " + limit + " of its " + rules.windowSlots + " slots to hold a hit (sum_load "
                    + rules.windowHitAt + " % or more at cpu_freq " + windowFloor + " kHz or more): at most " + maxHits
                    + " held one" + (maxHitsTick > 0 ? " (tick " + maxHitsTick + ")" : ""));
        }
        return out;
    }

    /** The conditions of the CPU-heavy rule that failed on the tick, each with its value and threshold. */
    private String broke(int tick) {
        List<String> failed = new ArrayList<>();
        if (!c.holds(tick, c.cpuConditions, rules.bit(Columns.CPU_CONDITIONS, "core_full"))) {
            failed.add("busiest core " + c.get(tick, c.maxLoad) + " %, not " + rules.fullLoad + " %");
        }
        if (!c.holds(tick, c.cpuConditions, rules.bit(Columns.CPU_CONDITIONS, "sum_above"))) {
            failed.add("sum_load " + c.get(tick, c.sumLoad) + " %, not above " + rules.cpuHeavySumAbove + " %");
        }
        if (!c.holds(tick, c.cpuConditions, rules.bit(Columns.CPU_CONDITIONS, "cores_above"))) {
            failed.add(c.get(tick, c.activeCores) + " active CPUs, not more than " + c.get(tick, c.cpuHeavyCores));
        }
        if (!c.holds(tick, c.cpuConditions, rules.bit(Columns.CPU_CONDITIONS, "freq_above"))) {
            failed.add("cpu_freq " + c.get(tick, c.cpuFreq) + " kHz, not above " + c.get(tick, c.cpuHeavyFreq) + " kHz");
        }
        if (failed.isEmpty()) {
            // Every condition held: the streak was cleared, by a window closing or a reset.
            return c.get(tick, c.detecting) == 0 && previousDetecting(tick) ? "the window closed, which clears the streak"
                                                                            : "the detector was reset";
        }
        return String.join("; ", failed);
    }

    private boolean previousDetecting(int tick) {
        for (int k = tick - 1; k >= 1; k--) if (c.complete(k)) return c.get(k, c.detecting) == 1;
        return false;
    }
}
