package zelm.workbench.trace;

import java.util.Arrays;

/** Every tick's counters of one replay, in one flat array (tick 1 is row 0). */
public final class CounterTable {
    private long[] data;
    private int rows;

    /** A table sized for {@code ticks} ticks (it grows past them if need be). */
    public CounterTable(int ticks) {
        data = new long[Counters.COUNT * Math.max(16, ticks)];
    }

    public void add(TickCounters t) {
        if (t.tick != rows + 1) throw new IllegalArgumentException("tick " + t.tick + " after " + rows);
        if ((rows + 1) * Counters.COUNT > data.length) data = Arrays.copyOf(data, data.length * 2);
        t.copyTo(data, rows * Counters.COUNT);
        rows++;
    }

    public int ticks() {
        return rows;
    }

    /** A counter of a tick (from 1), {@link Counters#NONE} where not published. */
    public long get(int tick, int column) {
        return data[(tick - 1) * Counters.COUNT + column];
    }

    public boolean has(int tick, int column) {
        return get(tick, column) != Counters.NONE;
    }

    public boolean complete(int tick) {
        return get(tick, Counters.TICK_END) == Counters.COMPLETE;
    }

    TickCounters tick(int tick) {
        return new TickCounters(tick, Arrays.copyOfRange(data, (tick - 1) * Counters.COUNT, tick * Counters.COUNT));
    }
}
