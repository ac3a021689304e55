package zelm.workbench.report;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

import zelm.workbench.run.Replay;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Trace;

/** What a replay is reported as: its heavy windows, the check's diff, the summary and the per-tick CSV. */
public final class ReplayReport {
    private ReplayReport() {}

    /** A heavy period: from the tick of LOAD_HEAVY to the tick of the LOAD_NORMAL that ends it (ticks + 1 if none). */
    public record Window(int first, int end) {}

    /** The heavy periods of a replay. */
    public static List<Window> heavyWindows(Replay.Result res, int ticks) {
        List<Window> out = new ArrayList<>();
        int open = -1;
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            for (int v : e.getValue()) {
                if (v == Trace.LOAD_HEAVY && open < 0) open = e.getKey();
                if (v == Trace.LOAD_NORMAL && open > 0) {
                    out.add(new Window(open, e.getKey()));
                    open = -1;
                }
            }
        }
        if (open > 0) out.add(new Window(open, ticks + 1));
        return out;
    }

    public static long heavyTicks(List<Window> windows) {
        long heavy = 0;
        for (Window w : windows) heavy += w.end() - w.first();
        return heavy;
    }

    public static List<String> diff(Map<Integer, List<Integer>> expected, Map<Integer, int[]> actual, int ticks) {
        List<String> d = new ArrayList<>();
        TreeMap<Integer, Boolean> all = new TreeMap<>();
        for (Integer t : expected.keySet()) all.put(t, true);
        for (Integer t : actual.keySet()) all.put(t, true);
        for (int t : all.keySet()) {
            String want = names(expected.get(t));
            int[] got = actual.get(t);
            String have = got == null ? "" : names(toList(got));
            if (want.equals(have)) continue;
            if (!want.isEmpty()) d.add("- tick " + t + ": " + want);
            if (!have.isEmpty()) d.add("+ tick " + t + ": " + have);
        }
        return d;
    }

    /** The ticks whose reports differ from those expected. */
    public static java.util.Set<Integer> mismatchTicks(Map<Integer, List<Integer>> expected, Map<Integer, int[]> actual) {
        java.util.Set<Integer> out = new java.util.TreeSet<>();
        java.util.Set<Integer> all = new java.util.TreeSet<>(expected.keySet());
        all.addAll(actual.keySet());
        for (int t : all) {
            int[] got = actual.get(t);
            if (!names(expected.get(t)).equals(got == null ? "" : names(toList(got)))) out.add(t);
        }
        return out;
    }

    private static List<Integer> toList(int[] a) {
        List<Integer> l = new ArrayList<>();
        for (int v : a) l.add(v);
        return l;
    }

    static String names(int[] reports) {
        return names(toList(reports));
    }

    static String names(List<Integer> reports) {
        if (reports == null) return "";
        StringBuilder sb = new StringBuilder();
        for (int v : reports) sb.append(sb.length() > 0 ? " " : "").append(Trace.reportName(v));
        return sb.toString();
    }

    public static int countReports(Replay.Result res) {
        int n = 0;
        for (int[] r : res.reports.values()) n += r.length;
        return n;
    }

    public static List<String> summary(Replay r, Replay.Result res, Limits param, List<Window> windows, boolean check,
                                List<String> diff) {
        List<String> s = new ArrayList<>();
        s.add("zelm replay: " + r.name + (r.header.title.isEmpty() ? "" : " (" + r.header.title + ")"));
        String interval = r.header.intervalMs > 0 ? ", interval " + r.header.intervalMs + " ms" : "";
        String params = param == null ? Limits.defaults(r.description).describe() + " (library defaults)"
                                      : param.describe();
        s.add("  platform " + r.header.platform.describe() + ", " + r.ticks + " ticks" + interval + ", " + params);
        if (res.failure != null) s.add("  FAILED: " + res.failure);
        Why why = res.counters != null ? new Why(r, res, Rules.of(r)) : null;
        if (why != null && res.counters.ticks() > 0) {
            s.add("  " + why.constants());
            for (String e : why.endedTicks()) s.add("  " + e);
        }
        int n = countReports(res);
        s.add("  reports: " + (n == 0 ? "none" : n + " (LOAD_HEAVY " + res.count(Trace.LOAD_HEAVY) + ", LOAD_NORMAL "
                                      + res.count(Trace.LOAD_NORMAL) + ", GPU_HEAVY " + res.count(Trace.GPU_HEAVY) + ")"));
        List<String> reports = new ArrayList<>();
        if (why != null) {
            reports.addAll(why.reportLines());
        } else {
            for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
                reports.add(String.format("    tick %6d  %s", e.getKey(), names(toList(e.getValue()))));
            }
        }
        s.addAll(Why.shorten(reports, "    ", "reports"));
        long heavy = heavyTicks(windows);
        String time = r.header.intervalMs > 0 ? " (" + Why.duration(heavy * r.header.intervalMs) + ")" : "";
        s.add("  heavy: " + heavy + " of " + r.ticks + " ticks" + time + " in " + windows.size() + " window(s)");
        List<String> shown = new ArrayList<>();
        for (Window w : windows) {
            String length = r.header.intervalMs > 0 ? ", " + Why.duration((long) (w.end() - w.first()) * r.header.intervalMs) : "";
            String still = w.end() > r.ticks ? "still heavy at the end; " : "";
            String closing = why != null ? why.closing(w) : "";
            // A window and the line on why it closed are one entry, so a long list is cut between windows.
            shown.add("    ticks " + w.first() + "-" + (w.end() - 1) + " (" + still + (w.end() - w.first()) + " ticks" + length
                      + (why != null ? "; " + why.evaluations(w) : "") + ")" + (closing.isEmpty() ? "" : "\n" + closing));
        }
        s.addAll(Why.shorten(shown, "    ", "windows"));
        if (why != null) for (String m : why.nearestMisses()) s.add("  " + m);
        if (res.logLines > 0) s.add("  library log: " + res.logLines + " line(s), see replay.log");
        if (check && res.failure == null) {
            s.add(diff.isEmpty() ? "  check: passed, every tick reported as expected"
                                 : "  check: FAILED, " + diff.size() + " line(s) differ");
        }
        return why != null ? why.defineFullyLoaded(s) : s;
    }

    /** The first tick that reported {@code state}, or null. */
    public static Integer first(Replay.Result res, int state) {
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            for (int v : e.getValue()) if (v == state) return e.getKey();
        }
        return null;
    }
}
