package zelm.workbench;

import java.util.Arrays;

/** Every tick's counters of one replay, in one flat array (tick 1 is row 0). */
final class CounterTable {
    private long[] data;
    private int rows;

    /** A table sized for {@code ticks} ticks (it grows past them if need be). */
    CounterTable(int ticks) {
        data = new long[Counters.COUNT * Math.max(16, ticks)];
    }

    void add(TickCounters t) {
        if (t.tick != rows + 1) throw new IllegalArgumentException("tick " + t.tick + " after " + rows);
        if ((rows + 1) * Counters.COUNT > data.length) data = Arrays.copyOf(data, data.length * 2);
        t.copyTo(data, rows * Counters.COUNT);
        rows++;
    }

    int ticks() {
        return rows;
    }

    /** A counter of a tick (from 1), {@link Counters#NONE} where not published. */
    long get(int tick, int column) {
        return data[(tick - 1) * Counters.COUNT + column];
    }

    boolean has(int tick, int column) {
        return get(tick, column) != Counters.NONE;
    }

    boolean complete(int tick) {
        return get(tick, Counters.TICK_END) == Counters.COMPLETE;
    }

    TickCounters tick(int tick) {
        return new TickCounters(tick, Arrays.copyOfRange(data, (tick - 1) * Counters.COUNT, tick * Counters.COUNT));
    }
}
