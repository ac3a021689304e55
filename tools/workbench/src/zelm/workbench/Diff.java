package zelm.workbench;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeSet;

/**
 * Two replays of one trace side by side (two settings, or two builds of the
 * library): the ticks whose reports differ, each with the trace counters
 * that differ on it.
 */
final class Diff {
    private Diff() {}

    /** One side: the library, the limits, and after the run its result and counters. */
    static final class Side {
        final String label;
        final String library;
        final Limits param;
        Replay.Result result;
        TickCounters counters = new TickCounters();

        Side(String label, String library, Limits param) {
            this.label = label;
            this.library = library;
            this.param = param;
        }

        String describe(String shownLibrary) {
            String p = param == null ? "trigger_limit 3, gpu_heavy_limit 5 (library defaults)" : param.describe();
            return label + ": " + p + ", library " + shownLibrary;
        }
    }

    /**
     * Replays the trace for one side with a trace marker in its fixture root.
     * The marker is a second name of a file beside the root, so that its
     * lines outlive the root, which the run removes as it ends.
     */
    static void run(Replay r, Side side, Path dir) throws IOException, InterruptedException {
        Path marker = dir.resolve("trace_marker");
        Path inRoot = dir.resolve("root/sys/kernel/tracing/trace_marker");
        Files.createDirectories(inRoot.getParent());
        Files.createFile(marker);
        Files.createLink(inRoot, marker);
        side.result = r.run(side.library, side.param, dir, null);
        side.counters = TickCounters.read(marker);
    }

    /** The lines of the diff: one per differing tick, then one per differing counter of that tick. */
    static List<String> lines(Side a, Side b) {
        TreeSet<Integer> ticks = new TreeSet<>(a.result.reports.keySet());
        ticks.addAll(b.result.reports.keySet());
        List<String> out = new ArrayList<>();
        for (int t : ticks) {
            String ra = reports(a.result.reports.get(t));
            String rb = reports(b.result.reports.get(t));
            if (ra.equals(rb)) continue;
            out.add(String.format("  tick %6d  %s %s | %s %s", t, a.label, ra, b.label, rb));
            Map<String, Long> ca = a.counters.tick(t);
            Map<String, Long> cb = b.counters.tick(t);
            for (String name : TickCounters.differing(ca, cb)) {
                out.add(String.format("      %-22s %s %s | %s %s", name, a.label, value(ca.get(name)), b.label, value(cb.get(name))));
            }
        }
        return out;
    }

    /** "tick N (names)" for the first tick on which any counter differs, or null when none does. */
    static String firstCounterDifference(Side a, Side b) {
        int n = Math.max(a.counters.ticks(), b.counters.ticks());
        for (int t = 1; t <= n; t++) {
            List<String> d = TickCounters.differing(a.counters.tick(t), b.counters.tick(t));
            if (!d.isEmpty()) {
                return "tick " + t + " (" + String.join(", ", d.subList(0, Math.min(3, d.size()))) + (d.size() > 3 ? ", ..." : "") + ")";
            }
        }
        return null;
    }

    static String reports(int[] r) {
        return r == null || r.length == 0 ? "-" : ReplayReport.names(r).replace(' ', ',');
    }

    private static String value(Long v) {
        return v == null ? "(none)" : v.toString();
    }
}
