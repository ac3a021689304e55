package zelm.workbench;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/** What a replay is reported as: its heavy windows, the check's diff, the summary and the per-tick CSV. */
final class ReplayReport {
    private ReplayReport() {}

    /** A heavy period: from the tick of LOAD_HEAVY to the tick of the LOAD_NORMAL that ends it (ticks + 1 if none). */
    record Window(int first, int end) {}

    /** The heavy periods of a replay. */
    static List<Window> heavyWindows(Replay.Result res, int ticks) {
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

    static long heavyTicks(List<Window> windows) {
        long heavy = 0;
        for (Window w : windows) heavy += w.end() - w.first();
        return heavy;
    }

    static List<String> diff(Map<Integer, List<Integer>> expected, Map<Integer, int[]> actual, int ticks) {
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

    static int countReports(Replay.Result res) {
        int n = 0;
        for (int[] r : res.reports.values()) n += r.length;
        return n;
    }

    static List<String> summary(Replay r, Replay.Result res, Limits param, List<Window> windows, boolean check,
                                List<String> diff) {
        List<String> s = new ArrayList<>();
        s.add("zelm replay: " + r.name + (r.header.title.isEmpty() ? "" : " (" + r.header.title + ")"));
        String interval = r.header.intervalMs > 0 ? ", interval " + r.header.intervalMs + " ms" : "";
        String params = param == null ? "trigger_limit 3, gpu_heavy_limit 5 (library defaults)"
                                      : param.describe();
        s.add("  platform " + r.header.platform.describe() + ", " + r.ticks + " ticks" + interval + ", " + params);
        if (res.failure != null) s.add("  FAILED: " + res.failure);
        int n = countReports(res);
        s.add("  reports: " + (n == 0 ? "none" : n + " (LOAD_HEAVY " + res.count(Trace.LOAD_HEAVY) + ", LOAD_NORMAL "
                                      + res.count(Trace.LOAD_NORMAL) + ", GPU_HEAVY " + res.count(Trace.GPU_HEAVY) + ")"));
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            s.add(String.format("    tick %6d  %s", e.getKey(), names(toList(e.getValue()))));
        }
        long heavy = heavyTicks(windows);
        String time = r.header.intervalMs > 0 ? String.format(" (%.1f s)", heavy * r.header.intervalMs / 1000.0) : "";
        s.add("  heavy: " + heavy + " of " + r.ticks + " ticks" + time + " in " + windows.size() + " window(s)");
        for (Window w : windows) {
            s.add("    ticks " + w.first() + "-" + (w.end() - 1) + (w.end() > r.ticks ? " (still heavy at the end)" : ""));
        }
        if (res.logLines > 0) s.add("  library log: " + res.logLines + " line(s), see replay.log");
        if (check && res.failure == null) {
            s.add(diff.isEmpty() ? "  check: passed, every tick reported as expected"
                                 : "  check: FAILED, " + diff.size() + " line(s) differ");
        }
        return s;
    }

    /** The summary for the terminal: every report when there are few, else the first and last ones. */
    static List<String> shortSummary(List<String> full) {
        List<String> reports = new ArrayList<>();
        List<String> out = new ArrayList<>();
        int firstReport = -1;
        for (int i = 0; i < full.size(); i++) {
            if (full.get(i).startsWith("    tick ")) {
                if (firstReport < 0) firstReport = i;
                reports.add(full.get(i));
            }
        }
        if (reports.size() <= 40) return full;
        for (int i = 0; i < full.size(); i++) {
            String line = full.get(i);
            if (!line.startsWith("    tick ")) {
                out.add(line);
            } else if (i - firstReport < 20 || i - firstReport >= reports.size() - 10) {
                out.add(line);
                if (i - firstReport == 19) out.add("    ... " + (reports.size() - 30) + " more in summary.txt");
            }
        }
        return out;
    }

    static void csv(OutputStream o, Replay r, Replay.Result res) throws IOException {
        BufferedWriter w = new BufferedWriter(new java.io.OutputStreamWriter(o, StandardCharsets.US_ASCII), 1 << 16);
        w.write("tick,t_ms");
        for (String c : Readings.COLUMNS) w.write("," + c);
        w.write(",heavy,reports\n");
        Replay.Table t = r.table;
        boolean heavy = false;
        StringBuilder line = new StringBuilder(128);
        for (int i = 0; i < t.rows; i++) {
            int tick = i + 1;
            int[] rep = res.reports.get(tick);
            if (rep != null) {
                for (int v : rep) {
                    if (v == Trace.LOAD_HEAVY) heavy = true;
                    if (v == Trace.LOAD_NORMAL) heavy = false;
                }
            }
            line.setLength(0);
            line.append(tick).append(',');
            if (t.time(i) != Readings.NONE) line.append(t.time(i));
            for (int c = 0; c < Readings.COLUMNS.length; c++) {
                line.append(',');
                long v = t.get(i, c);
                if (v != Readings.NONE) line.append(v);
            }
            line.append(',').append(heavy ? 1 : 0).append(',');
            if (rep != null) line.append(names(toList(rep)));
            line.append('\n');
            w.write(line.toString());
        }
        w.flush();
    }

    /** The first tick that reported {@code state}, or null. */
    static Integer first(Replay.Result res, int state) {
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            for (int v : e.getValue()) if (v == state) return e.getKey();
        }
        return null;
    }
}
