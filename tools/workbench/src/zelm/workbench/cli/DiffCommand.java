package zelm.workbench.cli;

import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;

import zelm.workbench.report.Diff;
import zelm.workbench.run.Replay;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Trace;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/**
 * zelm diff: one trace replayed twice, with two settings or two libraries
 * (each option given once for both sides, or twice: A then B), and the
 * ticks whose reports differ.
 */
final class DiffCommand extends Command {
    @Override
    int run(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("diff takes one trace or scenario");
        List<String> libs = a.all("--lib");
        List<String> triggers = a.all("--trigger-limit");
        List<String> gpus = a.all("--gpu-heavy-limit");
        for (List<String> l : List.of(libs, triggers, gpus)) {
            if (l.size() > 2) throw new Usage("diff compares two replays: give an option once (both sides) or twice (A, B)");
        }
        String libA = libs.isEmpty() ? library((String) null) : library(libs.get(0));
        String libB = libs.size() < 2 ? libA : library(libs.get(1));
        long deadline = tickDeadline(a);
        String name = a.operands.get(0);
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, true, 0, true);
            r.tickDeadlineMs = deadline;
            Diff.Side sa = new Diff.Side("A", libA, side(a, r.header, triggers, gpus, 0));
            Diff.Side sb = new Diff.Side("B", libB, side(a, r.header, triggers, gpus, 1));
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
    private Limits side(Args a, Trace.Header h, List<String> triggers, List<String> gpus, int i) throws Usage {
        Integer t = pick(triggers, i, "--trigger-limit");
        Integer g = pick(gpus, i, "--gpu-heavy-limit");
        if (t == null && g == null) return h.param;
        return (h.param != null ? h.param : Limits.LIBRARY_DEFAULTS).with(t, g);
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
