package zelm.workbench.report;

import org.jfree.data.xy.XYSeries;

import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;

/**
 * A counter's track as a plot series of steps, one per tick, or on a long range
 * two per bucket of ticks, the bucket's lowest and highest value in the order
 * they came, so that a spike of one tick survives at any length. Ticks where
 * the counter was not published leave a gap, and so does time with no ticks
 * (a capture's tracing switched off).
 */
final class Downsample {
    private Downsample() {}

    /** x of a tick: seconds since the first tick, or the tick number where the trace gives no time. */
    interface Axis {
        double x(int tick);

        /** Where the step of the tick before {@code tick} ends when a gap lies between the two (no ticks seen), else NaN. */
        default double gapAt(int tick) {
            return Double.NaN;
        }
    }

    static XYSeries series(String name, CounterTable t, int column, int from, int to, int bucket, Axis axis, double divide) {
        XYSeries s = steps(name, t, column, from, to, bucket, axis, divide);
        // A step holds its value until the next point: points that repeat the one before add nothing (and
        // would cut a dashed line into dots).
        XYSeries kept = new XYSeries(name, false, true);
        Number previous = null;
        boolean any = false;
        for (int i = 0; i < s.getItemCount(); i++) {
            Number y = s.getY(i);
            boolean last = i == s.getItemCount() - 1;
            if (!last && any && y != null && previous != null && y.doubleValue() == previous.doubleValue()) continue;
            kept.add(s.getX(i), y);
            previous = y;
            any = true;
        }
        // Drawn as one line through the corners of the steps: each value holds until the next point.
        XYSeries out = new XYSeries(name, false, true);
        for (int i = 0; i < kept.getItemCount(); i++) {
            Number y = kept.getY(i);
            out.add(kept.getX(i), y);
            if (y != null && i + 1 < kept.getItemCount()) out.add(kept.getX(i + 1), y);
        }
        return out;
    }

    private static XYSeries steps(String name, CounterTable t, int column, int from, int to, int bucket, Axis axis,
                                  double divide) {
        XYSeries s = new XYSeries(name, false, true);
        boolean gap = false;
        for (int start = from; start <= to; start += bucket) {
            int end = Math.min(to, start + bucket - 1);
            double gapAt = start > from ? axis.gapAt(start) : Double.NaN;
            if (!Double.isNaN(gapAt) && !gap) s.add(gapAt, null);
            long min = Long.MAX_VALUE;
            long max = Long.MIN_VALUE;
            int minTick = -1;
            int maxTick = -1;
            for (int tick = start; tick <= end; tick++) {
                long v = t.get(tick, column);
                if (v == Counters.NONE) continue;
                if (v < min) {
                    min = v;
                    minTick = tick;
                }
                if (v > max) {
                    max = v;
                    maxTick = tick;
                }
            }
            if (minTick < 0) {
                if (!gap) s.add(axis.x(start), null);
                gap = true;
                continue;
            }
            gap = false;
            if (bucket == 1 || minTick == maxTick) {
                s.add(axis.x(start), min / divide);
            } else if (minTick < maxTick) {
                s.add(axis.x(start), min / divide);
                s.add(axis.x(start) + (axis.x(end) - axis.x(start)) / 2, max / divide);
            } else {
                s.add(axis.x(start), max / divide);
                s.add(axis.x(start) + (axis.x(end) - axis.x(start)) / 2, min / divide);
            }
        }
        if (to >= from && s.getItemCount() > 0) {
            // The last step ends where the last tick does.
            Number last = s.getY(s.getItemCount() - 1);
            s.add(axis.x(to) + (to > from ? axis.x(to) - axis.x(to - 1) : 1), last);
        }
        return s;
    }

    /** The series holds at least one value. */
    static boolean present(XYSeries s) {
        for (int i = 0; i < s.getItemCount(); i++) if (s.getY(i) != null) return true;
        return false;
    }
}
