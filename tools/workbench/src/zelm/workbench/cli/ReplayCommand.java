package zelm.workbench.cli;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.List;
import java.util.Set;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.OutputDir;
import zelm.workbench.report.PerfettoTrace;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.report.TickCsv;
import zelm.workbench.report.Timeline;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm replay: one replay into an output folder, with the summary, the CSV and the plot. */
final class ReplayCommand extends Command {
    @Override
    int run(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("replay takes one trace or scenario");
        if (!a.has("--out")) throw new Usage("replay needs --out DIR");
        String name = a.operands.get(0);
        String library = library(a);
        boolean check = a.has("--check");
        long deadline = tickDeadline(a);
        boolean plot = !a.has("--no-plot");
        // Taken before any work, so that no second run starts into it meanwhile.
        try (OutputDir outDir = OutputDir.take(a.get("--out"), List.of("ticks.csv", "timeline.png", "timeline.svg",
                                                                       "trace.json", "summary.txt", "replay.log"));
             WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, true, 0, true);
            r.tickDeadlineMs = deadline;
            if (check && !r.header.checked) {
                throw new BadInput(name, 0, "carries no expected reports: check mode needs a trace that says "
                                   + "'checked' or a scenario with 'expect' lines");
            }
            Limits param = limits(a, r.header);
            Integer fromOpt = a.integer("--from");
            Integer toOpt = a.integer("--to");
            int from = fromOpt != null ? fromOpt : 1;
            int to = toOpt != null ? toOpt : r.ticks;
            if (from < 1 || from > r.ticks || to < from) {
                throw new Usage("--from and --to give a tick range within 1-" + r.ticks + ", not " + from + "-" + to);
            }
            Replay.Result res = r.run(library, param, work.dir.resolve("run"), progress ? ticksProgress(r.ticks) : null);
            endProgress();

            List<ReplayReport.Window> windows = ReplayReport.heavyWindows(res, r.ticks);
            List<String> diff = check ? ReplayReport.diff(r.expected, res.reports, r.ticks) : List.of();
            List<String> summary = ReplayReport.summary(r, res, param, windows, check, diff);
            // A failed replay leaves no CSV or plot that could pass for its own.
            if (res.failure == null) {
                outDir.write("ticks.csv", o -> TickCsv.write(o, r, res));
                outDir.write("trace.json", o -> PerfettoTrace.write(o, r, res, windows));
                if (plot) {
                    Timeline timeline = new Timeline(r, res, from, Math.min(to, r.ticks));
                    Set<Integer> mismatches = ReplayReport.mismatchTicks(r.expected, res.reports);
                    if (!check) mismatches = Set.of();
                    Set<Integer> marked = mismatches;
                    outDir.write("timeline.png", o -> timeline.png(o, windows, marked));
                    outDir.write("timeline.svg", o -> timeline.svg(o, windows, marked));
                }
            }
            outDir.write("replay.log", o -> Files.copy(res.log, o));
            outDir.write("summary.txt", o -> {
                for (String s : summary) o.write((s + "\n").getBytes(StandardCharsets.UTF_8));
            });
            outDir.commit();

            for (String s : summary) out.println(s);
            if (res.failure != null) {
                err.println("zelm: replay of " + r.name + " failed: " + res.failure);
                for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                err.println("  (whole log: " + outDir.dir.resolve("replay.log") + ")");
                return FAILED;
            }
            out.println("wrote " + outDir.dir + "/: ticks.csv" + (plot ? ", timeline.png, timeline.svg" : "")
                        + ", trace.json, summary.txt, replay.log");
            if (!diff.isEmpty()) {
                err.println("zelm: check failed for " + r.name + ": " + (diff.size()) + " line(s) differ (- expected, + replayed):");
                for (String d : diff) err.println(d);
                return FAILED;
            }
            return OK;
        }
    }
}
