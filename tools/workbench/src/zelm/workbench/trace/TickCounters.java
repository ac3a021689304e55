package zelm.workbench.trace;

/**
 * The counters of one tick as the library published them, the constants in
 * force included, in the columns of its {@link Counters}; {@link Counters#NONE}
 * where a counter was not published (everything but zelm.tick_end and the
 * constants on a tick that ended early). Also the tick's line in a worker's
 * counter file: "TICK v,v,...", values in column order, empty where not
 * published.
 */
public final class TickCounters {
    final int tick;
    private final long[] values;

    public TickCounters(int tick, long[] values) {
        this.tick = tick;
        this.values = values;
    }

    long get(int column) {
        return values[column];
    }

    boolean has(int column) {
        return values[column] != Counters.NONE;
    }

    int count() {
        return values.length;
    }

    public void appendTo(StringBuilder sb) {
        sb.append(tick).append(' ');
        for (int i = 0; i < values.length; i++) {
            if (i > 0) sb.append(',');
            if (values[i] != Counters.NONE) sb.append(values[i]);
        }
    }

    /** Reads a line written by {@link #appendTo} with {@code count} counters. */
    public static TickCounters parse(String line, int count) {
        int space = line.indexOf(' ');
        if (space < 0) throw new IllegalArgumentException("not a tick's counters: " + line);
        int tick = Integer.parseInt(line.substring(0, space));
        long[] v = new long[count];
        int column = 0;
        int start = space + 1;
        for (int i = start; i <= line.length(); i++) {
            if (i < line.length() && line.charAt(i) != ',') continue;
            if (column >= v.length) throw new IllegalArgumentException("too many counters: " + line);
            v[column++] = i == start ? Counters.NONE : Long.parseLong(line, start, i, 10);
            start = i + 1;
        }
        if (column != v.length) throw new IllegalArgumentException("too few counters: " + line);
        return new TickCounters(tick, v);
    }

    void copyTo(long[] row, int offset) {
        System.arraycopy(values, 0, row, offset, values.length);
    }
}
