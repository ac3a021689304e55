package zelm.workbench.cli;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Description;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm bench: replay throughput on a long trace. */
@CommandLine.Command(name = "bench",
    customSynopsis = "usage: zelm bench [SCENARIO] [--ticks N] [--runs N] [--tick-timeout SECONDS] [--lib PATH]",
    description = "replay throughput on a long trace (default: scenarios/heavy-game.scn looped to 36000 ticks)")
final class BenchCommand extends Command {
    @Parameters(paramLabel = "SCENARIO", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--ticks", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "the ticks the scenario is looped to (default 36000)")
    Integer ticksOpt;

    @Option(names = "--runs", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "the replays timed, each in a fresh JVM (default 3)")
    Integer runsOpt;

    @Mixin
    TickTimeoutOption tickTimeout;

    @Mixin
    LibraryOption lib;

    @Override
    int run() throws Exception {
        if (operands.size() > 1) throw new Usage("bench takes at most one scenario");
        String name = operands.isEmpty()
            ? Path.of(System.getProperty("zelm.home", "."), "scenarios", "heavy-game.scn").toString()
            : operands.get(0);
        int ticks = ticksOpt != null ? ticksOpt : 36_000;
        int runs = runsOpt != null ? runsOpt : 3;
        if (ticks < 1 || runs < 1) throw new Usage("--ticks and --runs must be at least 1");
        String library = lib.library();
        Description d = Description.read(java.nio.file.Path.of(library));
        long deadline = tickTimeout.deadline();
        try (WorkDir work = new WorkDir()) {
            // As a replay runs: the library publishes its counters, the worker drains and writes them.
            Replay r = prepare(d, name, work.dir, true, ticks, true);
            r.tickDeadlineMs = deadline;
            out.println("bench: " + name + " looped to " + r.ticks + " ticks (" + Files.size(r.trace) / 1024 + " KiB of trace), "
                        + runs + " run(s), each in a fresh JVM with -Xcheck:jni");
            List<Double> rates = new ArrayList<>();
            for (int i = 0; i < runs; i++) {
                Replay.Result res = r.run(library, null, work.dir.resolve("run-" + i), null);
                if (res.failure != null) {
                    err.println("zelm: bench replay failed: " + res.failure);
                    for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                    return FAILED;
                }
                double rate = res.ticks / (res.nanos / 1e9);
                rates.add(rate);
                out.println(String.format("  run %d: %d ticks in %.3f s = %.0f ticks/s (%d reports; trace marker at most %d bytes)",
                                          i + 1, res.ticks, res.nanos / 1e9, rate, ReplayReport.countReports(res),
                                          res.markerPeak));
            }
            rates.sort(Comparator.naturalOrder());
            out.println(String.format("bench: median %.0f ticks/s (JVM start, library load and trace check excluded)",
                                      rates.get(rates.size() / 2)));
            return OK;
        }
    }
}
