package zelm.workbench.report;

import java.util.ArrayList;
import java.util.List;

/**
 * Why GPU_HEAVY never came, from the GPU conditions the library published on
 * each tick: the saturated ticks against the clock floor, how far the streak
 * got, and each tick that restarted it, with the load or clock that did.
 */
final class GpuMiss {
    /** Restarts listed one a line; the rest are counted. */
    static final int SHOWN_RESTARTS = 10;

    private final Columns c;
    private final Rules rules;

    GpuMiss(Columns c, Rules rules) {
        this.c = c;
        this.rules = rules;
    }

    List<String> lines() {
        long saturatedBit = rules.bit(Columns.GPU_CONDITIONS, "saturated");
        long floorBit = rules.bit(Columns.GPU_CONDITIONS, "clock_at_floor");
        int saturation = rules.gpuSaturatedAt;
        long limit = 0;
        long floor = 0;
        long maxLoad = -1;
        int maxLoadTick = 0;
        long maxStreak = 0;
        int maxStreakTick = 0;
        int saturated = 0;
        int below = 0;
        long lowClock = Long.MAX_VALUE;
        long highClock = Long.MIN_VALUE;
        List<String> restarts = new ArrayList<>();
        int restarted = 0;
        long previous = 0;
        for (int tick = 1; tick <= c.ticks(); tick++) {
            if (!c.complete(tick)) continue;
            long load = c.get(tick, c.gpuLoad);
            long clock = c.get(tick, c.gpuClock);
            floor = c.get(tick, c.gpuClockFloor);
            limit = c.get(tick, c.gpuHeavyLimit);
            if (load > maxLoad) {
                maxLoad = load;
                maxLoadTick = tick;
            }
            long streak = c.get(tick, c.gpuStreak);
            if (streak > maxStreak) {
                maxStreak = streak;
                maxStreakTick = tick;
            }
            if (c.holds(tick, c.gpuConditions, saturatedBit)) {
                saturated++;
                if (!c.holds(tick, c.gpuConditions, floorBit)) {
                    below++;
                    lowClock = Math.min(lowClock, clock);
                    highClock = Math.max(highClock, clock);
                }
            }
            if (streak == 0 && previous > 0) {
                restarted++;
                if (restarts.size() < SHOWN_RESTARTS) {
                    restarts.add("      tick " + tick + ": " + restartedBy(tick) + " (the streak was " + previous + ")");
                }
            }
            previous = streak;
        }
        List<String> out = new ArrayList<>();
        if (saturated == 0) {
            out.add("why no GPU_HEAVY: the GPU load never reached " + saturation + " % (highest " + maxLoad + " %, tick "
                    + maxLoadTick + ")");
            return out;
        }
        String clocks = lowClock == highClock ? "the clock " + lowClock + " MHz was" : "the clock (" + lowClock + "-"
            + highClock + " MHz) was";
        if (below == saturated) {
            out.add("why no GPU_HEAVY: GPU saturated (load " + saturation + " % or more) for " + saturated + " ticks but "
                    + clocks + " below the floor " + floor + " MHz");
            return out;
        }
        String s = "why no GPU_HEAVY: GPU streak reached " + maxStreak + " of gpu_heavy_limit " + limit
            + (maxStreakTick > 0 ? " (tick " + maxStreakTick + ")" : "")
            + (rules.gpuIdleAt != null ? "; a load of " + rules.gpuIdleAt + " % or less restarts it"
                                       : "; a tick below " + saturation + " % or below the floor restarts it");
        if (below > 0) s += "; " + below + " of " + saturated + " saturated ticks were below the floor " + floor + " MHz";
        out.add(s);
        out.add("    GPU_HEAVY needs a streak of " + limit + " or more: a tick at " + saturation + " % or more at or above the floor "
                + floor + " MHz adds 1, "
                + (rules.gpuIdleAt != null ? "one at " + rules.gpuIdleAt + " % or less restarts it, any other leaves it"
                                           : "any other restarts it")
                + (restarted == 0 ? "" : "; restarted " + restarted + (restarted == 1 ? " time:" : " times:")));
        out.addAll(restarts);
        if (restarted > restarts.size()) out.add("      ... " + (restarted - restarts.size()) + " more (every tick is in ticks.csv)");
        return out;
    }

    /** What restarted the streak on the tick: the load or clock the library found failing. */
    private String restartedBy(int tick) {
        long load = c.get(tick, c.gpuLoad);
        if (rules.gpuIdleAt != null) {
            if (c.holds(tick, c.gpuConditions, rules.bit(Columns.GPU_CONDITIONS, "idle"))) {
                return "GPU load " + load + " %, at or below " + rules.gpuIdleAt + " %";
            }
        } else {
            if (!c.holds(tick, c.gpuConditions, rules.bit(Columns.GPU_CONDITIONS, "saturated"))) {
                return "GPU load " + load + " %, below " + rules.gpuSaturatedAt + " %";
            }
            if (!c.holds(tick, c.gpuConditions, rules.bit(Columns.GPU_CONDITIONS, "clock_at_floor"))) {
                return "GPU clock " + c.get(tick, c.gpuClock) + " MHz, below the floor " + c.get(tick, c.gpuClockFloor) + " MHz";
            }
        }
        return "the detector was reset";
    }
}
