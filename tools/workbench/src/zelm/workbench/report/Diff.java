package zelm.workbench.report;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.TreeSet;

import zelm.workbench.run.Replay;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;

/**
 * Two replays of one trace side by side (two settings, or two builds of the
 * library): the ticks whose reports differ, each with the trace counters
 * that differ on it.
 */
public final class Diff {
    private Diff() {}

    /** One side: the library and its description, the limits, and after the run its result and counters. */
    public static final class Side {
        public final String label;
        final String library;
        final Description description;
        public final Limits param;
        public Replay.Result result;

        public Side(String label, String library, Description description, Limits param) {
            this.label = label;
            this.library = library;
            this.description = description;
            this.param = param;
        }

        public String describe(String shownLibrary) {
            String p = param == null ? Limits.defaults(description).describe() + " (library defaults)" : param.describe();
            return label + ": " + p + ", library " + shownLibrary;
        }
    }

    /** Replays the trace for one side; the replay keeps the library's counters of every tick. */
    public static void run(Replay r, Side side, Path dir) throws IOException, InterruptedException {
        side.result = r.run(side.library, side.param, dir, null);
    }

    /** The lines of the diff: one per differing tick, then one per differing counter of that tick. */
    public static List<String> lines(Side a, Side b) {
        TreeSet<Integer> ticks = new TreeSet<>(a.result.reports.keySet());
        ticks.addAll(b.result.reports.keySet());
        List<String> out = new ArrayList<>();
        for (int t : ticks) {
            String ra = reports(a.result.reports.get(t));
            String rb = reports(b.result.reports.get(t));
            if (ra.equals(rb)) continue;
            out.add(String.format("  tick %6d  %s %s | %s %s", t, a.label, ra, b.label, rb));
            for (String c : differing(a, b, t)) {
                // The constants are said once, above the ticks.
                if (constant(a, b, c)) continue;
                out.add(String.format("      %-22s %s %s | %s %s", c, a.label,
                                      value(a.result.counters, t, c), b.label, value(b.result.counters, t, c)));
            }
        }
        return out;
    }

    /**
     * The constants that differ (a side's setting or build), each pair of
     * values once with the first tick it stands on, rather than on every tick.
     */
    public static List<String> constants(Side a, Side b) {
        List<String> out = new ArrayList<>();
        int n = Math.max(ticks(a), ticks(b));
        for (String c : names(a, b)) {
            if (!constant(a, b, c)) continue;
            java.util.Set<String> seen = new java.util.HashSet<>();
            for (int t = 1; t <= n; t++) {
                if (get(a.result.counters, t, c) == get(b.result.counters, t, c)) continue;
                String pair = value(a.result.counters, t, c) + " | " + b.label + " " + value(b.result.counters, t, c);
                if (seen.add(pair)) {
                    out.add(String.format("      %-22s %s %s (from tick %d)", c, a.label, pair, t));
                }
            }
        }
        return out;
    }

    /** "tick N (names)" for the first tick on which any counter differs, or null when none does. */
    public static String firstCounterDifference(Side a, Side b) {
        int n = Math.max(ticks(a), ticks(b));
        for (int t = 1; t <= n; t++) {
            List<String> d = differing(a, b, t);
            if (!d.isEmpty()) {
                return "tick " + t + " (" + String.join(", ", d.subList(0, Math.min(3, d.size()))) + (d.size() > 3 ? ", ..." : "") + ")";
            }
        }
        return null;
    }

    static String reports(int[] r) {
        return r == null || r.length == 0 ? "-" : ReplayReport.names(r).replace(' ', ',');
    }

    private static int ticks(Side s) {
        return s.result.counters == null ? 0 : s.result.counters.ticks();
    }

    /**
     * Every counter either side's library publishes: A's in its order, then
     * those only B's publishes. Two builds may differ in their counters; a
     * counter one of them lacks shows as "(none)" on that side.
     */
    static List<String> names(Side a, Side b) {
        LinkedHashSet<String> all = new LinkedHashSet<>();
        for (Description.Counter c : a.description.counters()) all.add(c.name());
        for (Description.Counter c : b.description.counters()) all.add(c.name());
        return new ArrayList<>(all);
    }

    private static boolean constant(Side a, Side b, String name) {
        Description.Counter ca = a.description.counter(name);
        Description.Counter cb = b.description.counter(name);
        return (ca != null && ca.constant()) || (cb != null && cb.constant());
    }

    /** The counters whose values differ on tick T, one side's unpublished one included. */
    static List<String> differing(Side a, Side b, int t) {
        List<String> out = new ArrayList<>();
        for (String c : names(a, b)) {
            if (get(a.result.counters, t, c) != get(b.result.counters, t, c)) out.add(c);
        }
        return out;
    }

    private static long get(CounterTable table, int t, String c) {
        return table == null || t > table.ticks() ? Counters.NONE : table.get(t, c);
    }

    private static String value(CounterTable table, int t, String c) {
        long v = get(table, t, c);
        return v == Counters.NONE ? "(none)" : Long.toString(v);
    }
}
