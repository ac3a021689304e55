package zelm.workbench.capture;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import zelm.workbench.trace.CounterTable;

/**
 * A capture read into ticks: the counters of each tick as the library
 * published them (the constants carried forward), when the kernel stamped
 * each tick's zelm.tick_end, the line it stood on, and the gaps where
 * tracing was off.
 */
public final class Capture {
    public final String name;
    /** The process whose counters these are. */
    public final int pid;
    public final CounterTable counters;
    /** Per tick (from 0), microseconds as the kernel stamped its zelm.tick_end; -1 where the format gives none. */
    final long[] micros;
    /** Per tick (from 0), the line of its zelm.tick_end. */
    final int[] lines;
    public final List<String> warnings = new ArrayList<>();

    Capture(String name, int pid, CounterTable counters, long[] micros, int[] lines) {
        this.name = name;
        this.pid = pid;
        this.counters = counters;
        this.micros = micros;
        this.lines = lines;
    }

    public int ticks() {
        return counters.ticks();
    }

    /** The line of a tick's (from 1) zelm.tick_end. */
    public int line(int tick) {
        return lines[tick - 1];
    }

    /** Each tick's time in ms since the first (-1 where the capture gives none). */
    public long[] timesMs() {
        long[] t = new long[micros.length];
        for (int i = 0; i < t.length; i++) t[i] = micros[i] < 0 || micros[0] < 0 ? -1 : (micros[i] - micros[0] + 500) / 1000;
        return t;
    }

    /** The usual time between two ticks in ms (the median), or -1 with fewer than two timed ticks. */
    public int intervalMs() {
        long[] t = timesMs();
        if (t.length < 2 || t[0] < 0) return -1;
        long[] d = new long[t.length - 1];
        for (int i = 1; i < t.length; i++) d[i - 1] = t[i] - t[i - 1];
        Arrays.sort(d);
        return (int) Math.max(1, Math.min(Integer.MAX_VALUE, d[d.length / 2]));
    }

    /** A stretch where tracing was off: the traced tick before it, and how long it lasted past the usual interval. */
    public record Gap(int after, long missingMs) {}

    /** Where two ticks lie more than one and a half intervals apart: tracing was off, or the ticks paused. */
    public List<Gap> gaps() {
        List<Gap> out = new ArrayList<>();
        int interval = intervalMs();
        if (interval <= 0) return out;
        long[] t = timesMs();
        for (int i = 1; i < t.length; i++) {
            long d = t[i] - t[i - 1];
            if (d * 2 > interval * 3L) out.add(new Gap(i, d - interval));
        }
        return out;
    }
}
