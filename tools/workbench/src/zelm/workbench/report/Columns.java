package zelm.workbench.report;

import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;

/**
 * A replay's counters as the explanation reads them: by name, each column
 * looked up once. A counter the library did not publish reads as
 * {@link Counters#NONE} on every tick.
 */
final class Columns {
    final CounterTable t;
    final int tickEnd;
    final int gpuClock;
    final int gpuLoad;
    final int cpuFreq;
    final int maxLoad;
    final int sumLoad;
    final int activeCores;
    final int heavyTaskCpu;
    final int gpuStreak;
    final int gpuStreakCompared;
    final int gpuHeavy;
    final int cpuStreak;
    final int windowHits;
    final int detecting;
    final int evalCount;
    final int fluenceAcc;
    final int gpuClockFloor;
    final int cpuHeavyFreq;
    final int cpuHeavyCores;
    final int windowFloor;
    final int heavyTaskFloor;
    final int triggerLimit;
    final int gpuHeavyLimit;
    static final String GPU_CONDITIONS = "zelm.gpu_conditions";
    static final String CPU_CONDITIONS = "zelm.cpu_conditions";
    static final String WINDOW_CONDITIONS = "zelm.window_conditions";
    static final String OPEN_CONDITIONS = "zelm.open_conditions";
    static final String EVAL_CONDITIONS = "zelm.eval_conditions";
    final int gpuConditions;
    final int cpuConditions;
    final int windowConditions;
    final int openConditions;
    final int evalConditions;

    Columns(CounterTable t) {
        this.t = t;
        this.tickEnd = column(t, "zelm.tick_end");
        this.gpuClock = column(t, "zelm.gpu_clock");
        this.gpuLoad = column(t, "zelm.gpu_load");
        this.cpuFreq = column(t, "zelm.cpu_freq");
        this.maxLoad = column(t, "zelm.max_load");
        this.sumLoad = column(t, "zelm.sum_load");
        this.activeCores = column(t, "zelm.active_cores");
        this.heavyTaskCpu = column(t, "zelm.heavy_task_cpu");
        this.gpuStreak = column(t, "zelm.gpu_streak");
        this.gpuStreakCompared = column(t, "zelm.gpu_streak_compared");
        this.gpuHeavy = column(t, "zelm.gpu_heavy");
        this.cpuStreak = column(t, "zelm.cpu_streak");
        this.windowHits = column(t, "zelm.window_hits");
        this.detecting = column(t, "zelm.detecting");
        this.evalCount = column(t, "zelm.eval_count");
        this.fluenceAcc = column(t, "zelm.fluence_acc");
        this.gpuClockFloor = column(t, "zelm.gpu_clock_floor");
        this.cpuHeavyFreq = column(t, "zelm.cpu_heavy_freq");
        this.cpuHeavyCores = column(t, "zelm.cpu_heavy_cores");
        this.windowFloor = column(t, "zelm.window_floor");
        this.heavyTaskFloor = column(t, "zelm.heavy_task_floor");
        this.triggerLimit = column(t, "zelm.trigger_limit");
        this.gpuHeavyLimit = column(t, "zelm.gpu_heavy_limit");
        this.gpuConditions = column(t, GPU_CONDITIONS);
        this.cpuConditions = column(t, CPU_CONDITIONS);
        this.windowConditions = column(t, WINDOW_CONDITIONS);
        this.openConditions = column(t, OPEN_CONDITIONS);
        this.evalConditions = column(t, EVAL_CONDITIONS);
    }

    private static int column(CounterTable t, String name) {
        return t.counters().column(name);
    }

    int ticks() {
        return t.ticks();
    }

    boolean complete(int tick) {
        return t.complete(tick);
    }

    long get(int tick, int column) {
        return column < 0 ? Counters.NONE : t.get(tick, column);
    }

    boolean has(int tick, int column) {
        return get(tick, column) != Counters.NONE;
    }

    /** The condition counter's bit is set on the tick (a tick that did not publish it holds none). */
    boolean holds(int tick, int column, long mask) {
        long v = get(tick, column);
        return v != Counters.NONE && mask != 0 && (v & mask) != 0;
    }
}
