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
    final int tickEnd = column("zelm.tick_end");
    final int gpuClock = column("zelm.gpu_clock");
    final int gpuLoad = column("zelm.gpu_load");
    final int cpuFreq = column("zelm.cpu_freq");
    final int coreLoad0 = column("zelm.core_load0");
    final int maxLoad = column("zelm.max_load");
    final int sumLoad = column("zelm.sum_load");
    final int activeCores = column("zelm.active_cores");
    final int heavyTaskCpu = column("zelm.heavy_task_cpu");
    final int gpuStreak = column("zelm.gpu_streak");
    final int gpuStreakCompared = column("zelm.gpu_streak_compared");
    final int gpuHeavy = column("zelm.gpu_heavy");
    final int cpuStreak = column("zelm.cpu_streak");
    final int windowHits = column("zelm.window_hits");
    final int detecting = column("zelm.detecting");
    final int evalCount = column("zelm.eval_count");
    final int fluenceAcc = column("zelm.fluence_acc");
    final int gpuClockFloor = column("zelm.gpu_clock_floor");
    final int cpuHeavyFreq = column("zelm.cpu_heavy_freq");
    final int cpuHeavyCores = column("zelm.cpu_heavy_cores");
    final int windowFloor = column("zelm.window_floor");
    final int heavyTaskFloor = column("zelm.heavy_task_floor");
    final int triggerLimit = column("zelm.trigger_limit");
    final int gpuHeavyLimit = column("zelm.gpu_heavy_limit");
    static final String GPU_CONDITIONS = "zelm.gpu_conditions";
    static final String CPU_CONDITIONS = "zelm.cpu_conditions";
    static final String WINDOW_CONDITIONS = "zelm.window_conditions";
    static final String OPEN_CONDITIONS = "zelm.open_conditions";
    static final String EVAL_CONDITIONS = "zelm.eval_conditions";
    final int gpuConditions = column(GPU_CONDITIONS);
    final int cpuConditions = column(CPU_CONDITIONS);
    final int windowConditions = column(WINDOW_CONDITIONS);
    final int openConditions = column(OPEN_CONDITIONS);
    final int evalConditions = column(EVAL_CONDITIONS);

    Columns(CounterTable t) {
        this.t = t;
    }

    private static int column(String name) {
        for (int i = 0; i < Counters.COUNT; i++) if ((Counters.PREFIX + Counters.NAMES[i]).equals(name)) return i;
        return -1;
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
