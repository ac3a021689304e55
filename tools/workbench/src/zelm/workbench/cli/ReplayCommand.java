package zelm.workbench.cli;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.files.OutputDir;
import zelm.workbench.report.PerfettoTrace;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.report.TickCsv;
import zelm.workbench.report.Timeline;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Trace;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm replay: one replay into an output folder, with the summary, the CSV and the plot. */
@CommandLine.Command(name = "replay",
    customSynopsis = {
        "usage: zelm replay INPUT --out DIR [--trigger-limit N] [--gpu-heavy-limit N] [--check] [--no-plot]",
        "                   [--from TICK] [--to TICK] [--tick-timeout SECONDS] [--lib PATH] [--max-input SIZE]",
    },
    description = {
        "replay a trace or scenario through the library; writes DIR/ticks.csv, timeline.png and .svg",
        "(of ticks --from to --to), trace.json, summary.txt and replay.log, as one set",
        "(a failed run leaves its summary and log only)",
    })
final class ReplayCommand extends Command {
    @Parameters(paramLabel = "INPUT", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--out", paramLabel = "DIR", description = "the folder the outputs go into (made if need be)")
    String outName;

    @Option(names = "--trigger-limit", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "the trigger limit to set (default: the trace's, else the library's)")
    Integer triggerLimit;

    @Option(names = "--gpu-heavy-limit", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "the GPU-heavy limit to set (default: the trace's, else the library's)")
    Integer gpuHeavyLimit;

    @Option(names = "--check", arity = "0",
            description = "compare the reports with the input's expectations; status 1 and a diff if they differ")
    boolean check;

    @Option(names = "--no-plot", arity = "0", description = "write no timeline.png and timeline.svg")
    boolean noPlot;

    @Option(names = "--from", paramLabel = "TICK", converter = Values.WholeNumber.class,
            description = "the first tick the timeline shows (default 1)")
    Integer fromTick;

    @Option(names = "--to", paramLabel = "TICK", converter = Values.WholeNumber.class,
            description = "the last tick the timeline shows (default: the last)")
    Integer toTick;

    @Mixin
    TickTimeoutOption tickTimeout;

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 1) throw new Usage("replay takes one trace or scenario");
        if (outName == null) throw new Usage("replay needs --out DIR");
        String name = operands.get(0);
        String library = lib.library();
        Description description = Description.read(java.nio.file.Path.of(library));
        long deadline = tickTimeout.deadline();
        boolean plot = !noPlot;
        // Taken before any work, so that no second run starts into it meanwhile.
        try (OutputDir outDir = OutputDir.take(outName, List.of("ticks.csv", "timeline.png", "timeline.svg",
                                                                       "trace.json", "summary.txt", "replay.log"));
             WorkDir work = new WorkDir()) {
            Replay r = prepare(description, name, work.dir, true, 0, true);
            r.tickDeadlineMs = deadline;
            if (check && !r.header.checked) {
                throw new BadInput(name, 0, "carries no expected reports: check mode needs a trace that says "
                                   + "'checked' or a scenario with 'expect' lines");
            }
            Limits param = limits(r.header, description);
            int from = fromTick != null ? fromTick : 1;
            int to = toTick != null ? toTick : r.ticks;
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

    /** The limits the replay sets: the command line's over the trace's, else none (the library's own). */
    private Limits limits(Trace.Header h, Description d) {
        if (triggerLimit != null && triggerLimit < 0) warnNegative("--trigger-limit", triggerLimit);
        if (gpuHeavyLimit != null && gpuHeavyLimit < 0) warnNegative("--gpu-heavy-limit", gpuHeavyLimit);
        if (triggerLimit == null && gpuHeavyLimit == null) return h.param;
        return (h.param != null ? h.param : Limits.defaults(d)).with(triggerLimit, gpuHeavyLimit);
    }
}
