package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Parameters;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;

import static zelm.workbench.cli.Status.BAD_INPUT;
import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm check: several inputs replayed in check mode, in parallel. */
@CommandLine.Command(name = "check",
    customSynopsis = "usage: zelm check INPUT... [--jobs N] [--tick-timeout SECONDS] [--lib PATH]",
    description = "replay each in check mode, in parallel; a diff for each mismatch, then 'N passed, M failed'")
final class CheckCommand extends Command {
    @Parameters(paramLabel = "INPUT", hidden = true)
    List<String> operands = new ArrayList<>();

    @Mixin
    JobsOption jobs;

    @Mixin
    TickTimeoutOption tickTimeout;

    @Mixin
    LibraryOption lib;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.isEmpty()) throw new Usage("check takes one or more traces or scenarios");
        String library = lib.library();
        Description d = Description.read(java.nio.file.Path.of(library));
        long deadline = tickTimeout.deadline();
        int jobs = this.jobs.jobs(operands.size());
        ExecutorService pool = Executors.newFixedThreadPool(jobs);
        try {
            List<Future<Outcome>> futures = new ArrayList<>();
            for (String name : operands) {
                futures.add(pool.submit(() -> {
                    List<String> o = new ArrayList<>();
                    List<String> e = new ArrayList<>();
                    try (WorkDir work = new WorkDir()) {
                        Replay r = Replay.prepare(d, name, work.dir, false, 0, true);
                        for (String w : r.warnings) e.add("zelm: warning: " + w);
                        r.tickDeadlineMs = deadline;
                        if (!r.header.checked) throw new BadInput(name, 0, "carries no expected reports");
                        Replay.Result res = r.run(library, r.header.param, work.dir.resolve("run"), null);
                        List<String> diff = res.failure == null ? ReplayReport.diff(r.expected, res.reports, r.ticks) : List.of();
                        if (res.failure != null) {
                            e.add("FAIL " + name + ": " + res.failure);
                            for (String s : Replay.tail(res.log, 15)) e.add("  | " + s);
                            return new Outcome(FAILED, o, e);
                        }
                        if (!diff.isEmpty()) {
                            e.add("FAIL " + name + " (- expected, + replayed):");
                            e.addAll(diff);
                            return new Outcome(FAILED, o, e);
                        }
                        o.add("ok   " + name + " (" + r.ticks + " ticks, " + ReplayReport.countReports(res) + " reports)");
                        return new Outcome(OK, o, e);
                    } catch (BadInput bad) {
                        e.add("zelm: " + bad.getMessage());
                        return new Outcome(BAD_INPUT, o, e);
                    }
                }));
            }
            return finish(futures);
        } finally {
            pool.shutdownNow();
        }
    }
}
