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
import zelm.workbench.files.OutputDir;
import zelm.workbench.report.PerfettoTrace;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.report.TickCsv;
import zelm.workbench.report.Timeline;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Platform;

import static zelm.workbench.cli.Status.OK;

/** zelm capture: a device's capture of the library's counters, explained as a replay is. */
@CommandLine.Command(name = "capture",
    customSynopsis = {
        "usage: zelm capture FILE --out DIR [--pid PID] [--platform BOARD[/CHIP]] [--no-plot] [--from TICK] [--to TICK]",
        "                    [--lib PATH] [--max-input SIZE]",
    },
    description = {
        "read a capture of the library's counters (the kernel trace's text format, as atrace or the tracing",
        "directory's trace file print it, or trace-event JSON) and write DIR/ticks.csv, timeline.png and .svg,",
        "trace.json and summary.txt from its ticks, as a replay writes them",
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
            description = "the platform the capture came from, over the one its counters name (msm8998, zorvex/zorvex3200)")
    String platform;

    @Option(names = "--no-plot", arity = "0", description = "write no timeline.png and timeline.svg")
    boolean noPlot;

    @Option(names = "--from", paramLabel = "TICK", converter = Values.WholeNumber.class,
            description = "the first tick the timeline shows (default 1)")
    Integer fromTick;

    @Option(names = "--to", paramLabel = "TICK", converter = Values.WholeNumber.class,
            description = "the last tick the timeline shows (default: the last)")
    Integer toTick;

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
        boolean plot = !noPlot;
        try (OutputDir outDir = OutputDir.take(outName, List.of("ticks.csv", "timeline.png", "timeline.svg", "trace.json",
                                                                "summary.txt"));
             WorkDir work = new WorkDir()) {
            Capture c = CaptureReader.read(name, work.dir, pid, library);
            for (String w : c.warnings) err.println("zelm: warning: " + w);
            Platform p = CapturePlatform.of(c, platform, library);
            CaptureExplain x = new CaptureExplain(c, p);
            int from = fromTick != null ? fromTick : 1;
            int to = toTick != null ? toTick : c.ticks();
            if (from < 1 || from > c.ticks() || to < from) {
                throw new Usage("--from and --to give a tick range within 1-" + c.ticks() + ", not " + from + "-" + to);
            }
            List<ReplayReport.Window> windows = x.windows();
            List<String> summary = x.summary(windows);
            outDir.write("ticks.csv", o -> TickCsv.write(o, x.replay, x.result));
            outDir.write("trace.json", o -> PerfettoTrace.write(o, x.replay, x.result, windows));
            if (plot) {
                Timeline timeline = new Timeline(x.replay, x.result, from, Math.min(to, c.ticks()));
                outDir.write("timeline.png", o -> timeline.png(o, windows, Set.of()));
                outDir.write("timeline.svg", o -> timeline.svg(o, windows, Set.of()));
            }
            outDir.write("summary.txt", o -> {
                for (String s : summary) o.write((s + "\n").getBytes(StandardCharsets.UTF_8));
            });
            outDir.commit();
            for (String s : summary) out.println(s);
            out.println("wrote " + outDir.dir + "/: ticks.csv" + (plot ? ", timeline.png, timeline.svg" : "")
                        + ", trace.json, summary.txt");
            return OK;
        }
    }
}
