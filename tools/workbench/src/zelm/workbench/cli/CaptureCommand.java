package zelm.workbench.cli;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.capture.Capture;
import zelm.workbench.capture.CaptureExplain;
import zelm.workbench.capture.CaptureReader;
import zelm.workbench.capture.CapturePlatform;
import zelm.workbench.capture.Redecide;
import zelm.workbench.files.OutputDir;
import zelm.workbench.report.PerfettoTrace;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.report.TickCsv;
import zelm.workbench.report.Timeline;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Platform;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm capture: a device's capture of the library's counters, explained as a replay is. */
@CommandLine.Command(name = "capture",
    customSynopsis = {
        "usage: zelm capture FILE --out DIR [--pid PID] [--platform BOARD[/CHIP]] [--no-plot] [--from TICK] [--to TICK]",
        "                    [--redecide] [--trigger-limit N] [--gpu-heavy-limit N] [--tick-timeout SECONDS]",
        "                    [--lib PATH] [--max-input SIZE]",
    },
    description = {
        "read a capture of the library's counters (the kernel trace's text format, as atrace or the tracing",
        "directory's trace file print it, or trace-event JSON) and write DIR/ticks.csv, timeline.png and .svg,",
        "trace.json and summary.txt from its ticks, as a replay writes them; with --redecide (or a limit",
        "given) replay its inputs through the library instead, write those outputs from that replay with",
        "redecided.trace and replay.log, and with the capture's own limits name the first tick and counter",
        "where the replay parts from the capture (status 1)",
    })
final class CaptureCommand extends Command {
    @Parameters(paramLabel = "FILE", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--out", paramLabel = "DIR", description = "the folder the outputs go into (made if need be)")
    String outName;

    @Option(names = "--pid", paramLabel = "PID", converter = Values.WholeNumber.class,
            description = "the process whose counters to read, where several published them")
    Integer pid;

    @Option(names = "--platform", paramLabel = "BOARD[/CHIP]",
            description = "the platform the capture came from, over the one its counters name (a board, or a board and chip, "
                          + "as the library's table names them)")
    String platform;

    @Mixin
    TimelineOptions plotting;

    @Option(names = "--redecide", arity = "0",
            description = "replay the captured inputs through the library (--lib) and compare its counters with the capture's")
    boolean redecide;

    @Option(names = "--trigger-limit", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "re-decide with this trigger limit (default: the capture's)")
    Integer triggerLimit;

    @Option(names = "--gpu-heavy-limit", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "re-decide with this GPU-heavy limit (default: the capture's)")
    Integer gpuHeavyLimit;

    @Mixin
    TickTimeoutOption tickTimeout;

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 1) throw new Usage("capture takes one capture file");
        if (outName == null) throw new Usage("capture needs --out DIR");
        String name = operands.get(0);
        String library = lib.library();
        boolean plot = plotting.plot();
        boolean again = redecide || triggerLimit != null || gpuHeavyLimit != null;
        List<String> names = new ArrayList<>(List.of("ticks.csv", "timeline.png", "timeline.svg", "trace.json", "summary.txt"));
        if (again) names.addAll(List.of("redecided.trace", "replay.log"));
        try (OutputDir outDir = OutputDir.take(outName, names); WorkDir work = new WorkDir()) {
            Description d = Description.read(java.nio.file.Path.of(library));
            Capture c = CaptureReader.read(name, work.dir, pid, d);
            for (String w : c.warnings) err.println("zelm: warning: " + w);
            Platform p = CapturePlatform.of(c, platform, d);
            CaptureExplain x = new CaptureExplain(c, p);
            int[] range = plotting.range(c.ticks());
            int from = range[0];
            int to = range[1];
            Replay r = x.replay;
            Replay.Result res = x.result;
            List<String> summary;
            Redecide.Parting parting = null;
            if (again) {
                if (triggerLimit != null && triggerLimit < 0) warnNegative("--trigger-limit", triggerLimit);
                if (gpuHeavyLimit != null && gpuHeavyLimit < 0) warnNegative("--gpu-heavy-limit", gpuHeavyLimit);
                java.nio.file.Path laid = work.dir.resolve("redecided.trace");
                r = Redecide.prepare(c, p, laid, work.dir);
                r.tickDeadlineMs = tickTimeout.deadline();
                Limits own = x.limits;
                Limits param = own.with(triggerLimit, gpuHeavyLimit);
                res = r.run(library, param, work.dir.resolve("run"), progress ? ticksProgress(r.ticks) : null);
                endProgress();
                boolean compared = param.equals(own);
                if (res.failure == null && compared) parting = Redecide.compare(c, res.counters);
                List<ReplayReport.Window> w = ReplayReport.heavyWindows(res, r.ticks);
                summary = new ArrayList<>(ReplayReport.summary(r, res, param, w, false, List.of()));
                summary.set(0, "zelm capture: " + c.name + " (pid " + c.pid + "), re-decided through " + library);
                summary.add(2, "  " + x.traced());
                String verdict;
                if (res.failure != null) verdict = "re-decided: FAILED";
                else if (!compared) verdict = "re-decided with " + param.describe() + " (the capture's: " + own.describe()
                                              + "): its counters are not compared with the capture's";
                else if (parting == null) verdict = "re-decided: every tick's counters equal the capture's (" + c.ticks() + " ticks)";
                else verdict = "re-decided: the counters part from the capture's on " + parting.describe();
                summary.add(3, "  " + verdict);
                outDir.write("redecided.trace", o -> java.nio.file.Files.copy(laid, o));
                Replay.Result logged = res;
                outDir.write("replay.log", o -> java.nio.file.Files.copy(logged.log, o));
            } else {
                summary = x.summary(x.windows());
            }
            Replay rr = r;
            Replay.Result rres = res;
            boolean written = rres.failure == null;
            List<ReplayReport.Window> windows = ReplayReport.heavyWindows(rres, rr.ticks);
            if (written) {
                outDir.write("ticks.csv", o -> TickCsv.write(o, rr, rres));
                outDir.write("trace.json", o -> PerfettoTrace.write(o, rr, rres, windows));
                if (plot) {
                    Timeline timeline = new Timeline(rr, rres, from, Math.min(to, rr.ticks));
                    outDir.write("timeline.png", o -> timeline.png(o, windows, Set.of()));
                    outDir.write("timeline.svg", o -> timeline.svg(o, windows, Set.of()));
                }
            }
            List<String> lines = summary;
            outDir.write("summary.txt", o -> {
                for (String s : lines) o.write((s + "\n").getBytes(StandardCharsets.UTF_8));
            });
            outDir.commit();
            for (String s : summary) out.println(s);
            if (!written) {
                err.println("zelm: re-deciding " + c.name + " failed: " + rres.failure);
                for (String s : Replay.tail(rres.log, 15)) err.println("  | " + s);
                return FAILED;
            }
            out.println("wrote " + outDir.dir + "/: ticks.csv" + (plot ? ", timeline.png, timeline.svg" : "")
                        + ", trace.json, summary.txt" + (again ? ", redecided.trace, replay.log" : ""));
            if (parting != null) {
                err.println("zelm: " + c.name + ": the re-decided counters part from the capture's on " + parting.describe());
                return FAILED;
            }
            return OK;
        }
    }
}
