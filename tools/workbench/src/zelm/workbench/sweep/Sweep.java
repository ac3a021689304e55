package zelm.workbench.sweep;

import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.Trace;

/** The table of a tuning sweep: one row per setting, for the terminal ('-' where unknown) and for sweep.csv. */
public final class Sweep {
    static final String[] COLUMNS = {
        "trigger_limit", "gpu_heavy_limit", "LOAD_HEAVY", "LOAD_NORMAL", "GPU_HEAVY",
        "heavy_ticks", "first_LOAD_HEAVY", "first_GPU_HEAVY", "status",
    };

    private final List<String[]> rows = new ArrayList<>();

    /**
     * One setting's row. A failed run has no counts (empty, not 0); the status
     * compares the reports with the input's expectations where it has them.
     */
    public void add(Replay replay, Replay.Result res) {
        String status;
        if (res.failure != null) {
            status = "failed";
        } else if (!replay.header.checked) {
            status = "ok";
        } else {
            status = ReplayReport.diff(replay.expected, res.reports, replay.ticks).isEmpty() ? "matches" : "differs";
        }
        if (res.failure != null) {
            rows.add(new String[] {Integer.toString(res.param.triggerLimit()), Integer.toString(res.param.gpuHeavyLimit()),
                                   null, null, null, null, null, null, status});
            return;
        }
        long heavy = ReplayReport.heavyTicks(ReplayReport.heavyWindows(res, replay.ticks));
        Integer firstHeavy = ReplayReport.first(res, Trace.LOAD_HEAVY);
        Integer firstGpu = ReplayReport.first(res, Trace.GPU_HEAVY);
        rows.add(new String[] {
            Integer.toString(res.param.triggerLimit()), Integer.toString(res.param.gpuHeavyLimit()),
            Integer.toString(res.count(Trace.LOAD_HEAVY)), Integer.toString(res.count(Trace.LOAD_NORMAL)),
            Integer.toString(res.count(Trace.GPU_HEAVY)), Long.toString(heavy),
            firstHeavy == null ? null : firstHeavy.toString(), firstGpu == null ? null : firstGpu.toString(),
            status});
    }

    /** The table with its columns aligned, for a person to read. */
    public void print(PrintStream out) {
        List<String[]> all = new ArrayList<>();
        all.add(COLUMNS);
        for (String[] row : rows) {
            String[] shown = row.clone();
            for (int i = 0; i < shown.length; i++) if (shown[i] == null) shown[i] = "-";
            all.add(shown);
        }
        int[] widths = new int[COLUMNS.length];
        for (String[] row : all) for (int i = 0; i < row.length; i++) widths[i] = Math.max(widths[i], row[i].length());
        for (String[] row : all) {
            StringBuilder sb = new StringBuilder();
            for (int i = 0; i < row.length; i++) {
                sb.append(i == 0 ? "" : "  ").append(String.format("%" + widths[i] + "s", row[i]));
            }
            out.println(sb.toString());
        }
    }

    public void csv(OutputStream o) throws IOException {
        o.write((String.join(",", COLUMNS) + "\n").getBytes(StandardCharsets.US_ASCII));
        // Unknown values are empty, as in ticks.csv.
        for (String[] row : rows) {
            String[] cells = row.clone();
            for (int i = 0; i < cells.length; i++) if (cells[i] == null) cells[i] = "";
            o.write((String.join(",", cells) + "\n").getBytes(StandardCharsets.US_ASCII));
        }
    }
}
