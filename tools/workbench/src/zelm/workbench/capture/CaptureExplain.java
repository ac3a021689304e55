package zelm.workbench.capture;

import java.util.ArrayList;
import java.util.List;

import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Platform;
import zelm.workbench.trace.Trace;

/**
 * A capture in the shape a replay is reported in, so that ticks.csv, the
 * timeline, trace.json and the summary come out of it as out of a replay:
 * the capture's ticks, times and counters, and the reports they show.
 */
public final class CaptureExplain {
    public final Capture capture;
    public final Replay replay;
    public final Replay.Result result;
    /** The detector's parameters on the capture's first tick. */
    public final Limits limits;

    public CaptureExplain(Capture capture, Platform platform) {
        this.capture = capture;
        Trace.Header h = new Trace.Header();
        h.intervalMs = capture.intervalMs();
        h.platform = platform;
        this.replay = Replay.of(capture.name, platform.description(), h, capture.timesMs());
        CounterTable t = capture.counters;
        this.limits = new Limits((int) t.get(1, Counters.TRIGGER_LIMIT), (int) t.get(1, Counters.GPU_HEAVY_LIMIT));
        this.result = new Replay.Result(limits);
        result.counters = t;
        result.ticks = t.ticks();
        result.reports.putAll(CapturedReports.of(t));
    }

    public List<ReplayReport.Window> windows() {
        return ReplayReport.heavyWindows(result, replay.ticks);
    }

    /** The summary of a replay, headed as the capture's, with where tracing was off. */
    public List<String> summary(List<ReplayReport.Window> windows) {
        List<String> s = new ArrayList<>(ReplayReport.summary(replay, result, limits, windows, false, List.of()));
        s.set(0, "zelm capture: " + capture.name + " (pid " + capture.pid + ")");
        s.add(2, "  " + traced());
        return s;
    }

    /** How long the capture ran and where tracing was off. */
    public String traced() {
        long[] t = capture.timesMs();
        List<Capture.Gap> gaps = capture.gaps();
        StringBuilder sb = new StringBuilder("captured: ");
        if (t[0] < 0) return sb.append(capture.ticks()).append(" ticks, no times").toString();
        sb.append(capture.ticks()).append(" ticks over ").append(duration(t[t.length - 1] + Math.max(0, replay.header.intervalMs)));
        if (gaps.isEmpty()) return sb.append(", no gaps").toString();
        long off = 0;
        for (Capture.Gap g : gaps) off += g.missingMs();
        sb.append(", tracing off ").append(gaps.size()).append(" time(s) for ").append(duration(off)).append(':');
        int shown = 0;
        for (Capture.Gap g : gaps) {
            if (shown++ == 8) {
                sb.append(" ... ").append(gaps.size() - 8).append(" more");
                break;
            }
            sb.append(shown > 1 ? "," : "").append(" after tick ").append(g.after()).append(" (").append(duration(g.missingMs())).append(')');
        }
        return sb.toString();
    }

    private static String duration(long ms) {
        if (ms < 60_000) return ms % 1000 == 0 ? ms / 1000 + " s" : String.format("%.1f s", ms / 1000.0);
        long s = ms / 1000;
        return (s / 3600 > 0 ? s / 3600 + " h " : "") + (s % 3600 / 60) + " min" + (s % 60 > 0 ? " " + s % 60 + " s" : "");
    }
}
