package zelm.workbench.report;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Trace;
import zelm.workbench.trace.TraceReader;
import zelm.workbench.trace.TraceWriter;

/**
 * A checked copy of a trace or scenario whose expectations are the reports
 * of a replay: a reviewed recording becomes a regression case. Everything
 * else of the input is kept as it stands.
 */
public final class Bless {
    private Bless() {}

    /** Expect lines per report list, at most this many tick groups a line so that no line grows long. */
    private static final int GROUPS_PER_LINE = 40;

    /** A trace: the canonical form (comments kept), 'checked', and each tick's expect line from the replay. */
    public static void trace(Description d, Path trace, String name, Map<Integer, int[]> reports, OutputStream o)
            throws IOException, BadInput {
        try (TraceReader r = new TraceReader(trace, name, d)) {
            TraceWriter w = new TraceWriter(o);
            Trace.Header h = r.header();
            h.checked = true;
            w.header(h);
            Trace.Tick t;
            while ((t = r.next()) != null) {
                t.expects.clear();
                int[] got = reports.get(t.number);
                if (got != null) for (int v : got) t.expects.add(v);
                w.tick(t);
            }
            w.end(r.trailingComments());
        }
    }

    /** A scenario: its lines without their expect lines, then the replay's, grouped by report list. */
    public static void scenario(Path file, Map<Integer, int[]> reports, OutputStream o) throws IOException {
        List<String> lines = Files.readAllLines(file, StandardCharsets.ISO_8859_1);
        StringBuilder sb = new StringBuilder();
        for (String line : lines) {
            String[] w = line.strip().split("[ \t]+");
            if (w[0].equals("expect")) continue;
            sb.append(line).append('\n');
        }
        // Trailing blank lines of the original stay before the blessed block as one.
        while (sb.length() >= 2 && sb.charAt(sb.length() - 1) == '\n' && sb.charAt(sb.length() - 2) == '\n') {
            sb.setLength(sb.length() - 1);
        }
        sb.append("\n# expectations: the reports of a replay, blessed by zelm bless\n");
        for (String l : expectLines(reports)) sb.append(l).append('\n');
        o.write(sb.toString().getBytes(StandardCharsets.ISO_8859_1));
    }

    /** "expect TICKS REPORT..." lines for the reports, or "expect none"; runs of ticks as ranges. */
    static List<String> expectLines(Map<Integer, int[]> reports) {
        Map<String, List<Integer>> byReports = new LinkedHashMap<>();
        for (Map.Entry<Integer, int[]> e : reports.entrySet()) {
            byReports.computeIfAbsent(ReplayReport.names(e.getValue()), k -> new ArrayList<>()).add(e.getKey());
        }
        List<String> out = new ArrayList<>();
        if (byReports.isEmpty()) {
            out.add("expect none");
            return out;
        }
        for (Map.Entry<String, List<Integer>> e : byReports.entrySet()) {
            List<String> groups = new ArrayList<>();
            List<Integer> ticks = e.getValue();
            for (int i = 0; i < ticks.size(); ) {
                int j = i;
                while (j + 1 < ticks.size() && ticks.get(j + 1) == ticks.get(j) + 1) j++;
                groups.add(i == j ? Integer.toString(ticks.get(i)) : ticks.get(i) + "-" + ticks.get(j));
                i = j + 1;
            }
            for (int i = 0; i < groups.size(); i += GROUPS_PER_LINE) {
                out.add("expect " + String.join(",", groups.subList(i, Math.min(groups.size(), i + GROUPS_PER_LINE)))
                        + " " + e.getKey());
            }
        }
        return out;
    }
}
