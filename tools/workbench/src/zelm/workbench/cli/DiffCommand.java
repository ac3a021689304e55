package zelm.workbench.cli;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.report.Diff;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Trace;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/**
 * zelm diff: one trace replayed twice, with two settings or two libraries
 * (each option given once for both sides, or twice: A then B), and the
 * ticks whose reports differ.
 */
@CommandLine.Command(name = "diff",
    customSynopsis = {
        "usage: zelm diff INPUT [--lib A [--lib B]] [--trigger-limit T [--trigger-limit T2]]",
        "                 [--gpu-heavy-limit G [--gpu-heavy-limit G2]] [--tick-timeout SECONDS]",
    },
    description = {
        "replay twice and print the ticks whose reports differ, with their trace counters",
        "(an option given once holds for both sides, given twice: A then B); status 1 if any differ",
    })
final class DiffCommand extends Command {
    @Parameters(paramLabel = "INPUT", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--lib", paramLabel = "PATH", description = "the library of both sides, or of A then B")
    List<String> libs = new ArrayList<>();

    @Option(names = "--trigger-limit", paramLabel = "N", description = "the trigger limit of both sides, or of A then B")
    List<String> triggers = new ArrayList<>();

    @Option(names = "--gpu-heavy-limit", paramLabel = "N",
            description = "the GPU-heavy limit of both sides, or of A then B")
    List<String> gpus = new ArrayList<>();

    @Mixin
    TickTimeoutOption tickTimeout;

    @Mixin
    MaxInputOption maxInput;

    @Override
    int run() throws Exception {
        if (operands.size() != 1) throw new Usage("diff takes one trace or scenario");
        for (List<String> l : List.of(libs, triggers, gpus)) {
            if (l.size() > 2) throw new Usage("diff compares two replays: give an option once (both sides) or twice (A, B)");
        }
        String libA = libs.isEmpty() ? LibraryOption.resolve(null) : LibraryOption.resolve(libs.get(0));
        String libB = libs.size() < 2 ? libA : LibraryOption.resolve(libs.get(1));
        // Each side with its own library's description: its counters, its defaults.
        Description da = Description.read(java.nio.file.Path.of(libA));
        Description db = libB.equals(libA) ? da : Description.read(java.nio.file.Path.of(libB));
        long deadline = tickTimeout.deadline();
        String name = operands.get(0);
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(da, name, work.dir, true, 0, true);
            r.tickDeadlineMs = deadline;
            Diff.Side sa = new Diff.Side("A", libA, da, side(r.header, 0, da));
            Diff.Side sb = new Diff.Side("B", libB, db, side(r.header, 1, db));
            if (libA.equals(libB) && java.util.Objects.equals(sa.param, sb.param)) {
                throw new Usage("the two sides are the same: give --lib twice, or --trigger-limit or --gpu-heavy-limit twice");
            }
            ExecutorService pool = Executors.newFixedThreadPool(2);
            try {
                Future<?> fa = pool.submit(() -> {
                    Diff.run(r, sa, work.dir.resolve("a"));
                    return null;
                });
                Future<?> fb = pool.submit(() -> {
                    Diff.run(r, sb, work.dir.resolve("b"));
                    return null;
                });
                get(fa);
                get(fb);
            } finally {
                pool.shutdownNow();
            }
            out.println("zelm diff: " + r.name + " (" + r.ticks + " ticks)");
            out.println("  " + sa.describe(libs.isEmpty() ? libA : libs.get(0)));
            out.println("  " + sb.describe(libs.size() < 2 ? (libs.isEmpty() ? libA : libs.get(0)) : libs.get(1)));
            int status = OK;
            for (Diff.Side s : List.of(sa, sb)) {
                if (s.result.failure != null) {
                    err.println("zelm: replay " + s.label + " of " + r.name + " failed: " + s.result.failure);
                    status = FAILED;
                }
            }
            if (status != OK) return status;
            List<String> lines = Diff.lines(sa, sb);
            int differing = 0;
            for (String l : lines) if (l.startsWith("  tick ")) differing++;
            String first = Diff.firstCounterDifference(sa, sb);
            String counters = first == null ? "no counter differs" : "the counters first differ on " + first;
            List<String> constants = Diff.constants(sa, sb);
            if (differing == 0) {
                out.println("  the same reports on every tick; " + counters);
                printConstants(constants);
                return OK;
            }
            out.println("  " + differing + " tick(s) report differently; " + counters);
            printConstants(constants);
            out.println("  (A | B on each tick, then the counters that differ on it)");
            for (String l : lines) out.println(l);
            return FAILED;
        }
    }

    private void printConstants(List<String> constants) {
        if (constants.isEmpty()) return;
        out.println("  constants that differ (not repeated on the ticks):");
        for (String l : constants) out.println(l);
    }

    /** One side's limits: the value given for it (the one value when given once) over the trace's. */
    private Limits side(Trace.Header h, int i, Description d) throws Usage {
        Integer t = pick(triggers, i, "--trigger-limit");
        Integer g = pick(gpus, i, "--gpu-heavy-limit");
        if (t == null && g == null) return h.param;
        return (h.param != null ? h.param : Limits.defaults(d)).with(t, g);
    }

    private Integer pick(List<String> values, int i, String key) throws Usage {
        if (values.isEmpty()) return null;
        String v = values.get(Math.min(i, values.size() - 1));
        try {
            int n = Integer.parseInt(v);
            if (n < 0 && (i == 0 || values.size() == 2)) warnNegative(key, n);
            return n;
        } catch (NumberFormatException e) {
            throw new Usage(key + " needs a whole number, not '" + v + "'");
        }
    }

    private static void get(Future<?> f) throws Exception {
        try {
            f.get();
        } catch (java.util.concurrent.ExecutionException e) {
            if (e.getCause() instanceof Exception x) throw x;
            throw e;
        }
    }
}
