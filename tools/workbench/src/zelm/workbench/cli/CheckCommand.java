package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import zelm.workbench.files.BadInput;
import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.BAD_INPUT;
import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm check: several inputs replayed in check mode, in parallel. */
final class CheckCommand extends Command {
    @Override
    int run(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("check takes one or more traces or scenarios");
        String library = library(a);
        long deadline = tickDeadline(a);
        int jobs = jobs(a, a.operands.size());
        Integer t = limitOption(a, "--trigger-limit");
        Integer g = limitOption(a, "--gpu-heavy-limit");
        ExecutorService pool = Executors.newFixedThreadPool(jobs);
        try {
            List<Future<Outcome>> futures = new ArrayList<>();
            for (String name : a.operands) {
                futures.add(pool.submit(() -> {
                    List<String> o = new ArrayList<>();
                    List<String> e = new ArrayList<>();
                    try (WorkDir work = new WorkDir()) {
                        Replay r = Replay.prepare(name, work.dir, false, 0, true);
                        for (String w : r.warnings) e.add("zelm: warning: " + w);
                        r.tickDeadlineMs = deadline;
                        if (!r.header.checked) throw new BadInput(name, 0, "carries no expected reports");
                        Limits param = t == null && g == null ? r.header.param
                            : (r.header.param != null ? r.header.param : Limits.LIBRARY_DEFAULTS).with(t, g);
                        Replay.Result res = r.run(library, param, work.dir.resolve("run"), null);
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
