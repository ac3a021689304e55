package zelm.workbench.trace;

import java.util.Arrays;

/** Every tick's counters of one replay, in one flat array (tick 1 is row 0), in the columns of its {@link Counters}. */
public final class CounterTable {
    private final Counters counters;
    private final int width;
    private long[] data;
    private int rows;

    /** A table sized for {@code ticks} ticks (it grows past them if need be). */
    public CounterTable(Counters counters, int ticks) {
        this.counters = counters;
        width = counters.count();
        data = new long[width * Math.max(16, ticks)];
    }

    /** The counters whose values the columns hold. */
    public Counters counters() {
        return counters;
    }

    public void add(TickCounters t) {
        if (t.tick != rows + 1) throw new IllegalArgumentException("tick " + t.tick + " after " + rows);
        if (t.count() != width) throw new IllegalArgumentException("a tick has " + width + " counters, not " + t.count());
        if ((rows + 1) * width > data.length) data = Arrays.copyOf(data, data.length * 2);
        t.copyTo(data, rows * width);
        rows++;
    }

    public int ticks() {
        return rows;
    }

    /** A counter of a tick (from 1) by column, {@link Counters#NONE} where not published. */
    public long get(int tick, int column) {
        return data[(tick - 1) * width + column];
    }

    /** A counter of a tick (from 1) by name, {@link Counters#NONE} where not published or not published by this library. */
    public long get(int tick, String name) {
        int column = counters.column(name);
        return column < 0 ? Counters.NONE : get(tick, column);
    }

    public boolean has(int tick, int column) {
        return get(tick, column) != Counters.NONE;
    }

    public boolean has(int tick, String name) {
        return get(tick, name) != Counters.NONE;
    }

    public boolean complete(int tick) {
        return get(tick, counters.tickEnd()) == Counters.COMPLETE;
    }

    TickCounters tick(int tick) {
        return new TickCounters(tick, Arrays.copyOfRange(data, (tick - 1) * width, tick * width));
    }
}
