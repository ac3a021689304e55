package zelm.workbench.cli;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;

import zelm.workbench.files.OutputDir;
import zelm.workbench.run.Replay;
import zelm.workbench.run.Shutdown;
import zelm.workbench.run.WorkDir;
import zelm.workbench.sweep.Corpus;
import zelm.workbench.sweep.HeatMap;
import zelm.workbench.sweep.OutputWarmUp;
import zelm.workbench.sweep.PairPool;
import zelm.workbench.sweep.PairQueue;
import zelm.workbench.sweep.Score;
import zelm.workbench.sweep.ScoreTables;
import zelm.workbench.sweep.ScoresJson;
import zelm.workbench.sweep.Table;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/**
 * zelm sweep over a corpus: every (workload, setting) pair replayed with a
 * fresh copy of the library on a pool of replaying JVMs, each setting scored against the
 * workloads' labels; the table printed and written as CSV and JSON, with a
 * heat map of the score over the grid.
 */
final class CorpusSweepCommand extends Command {
    static final List<String> OUTPUTS = List.of("scores.csv", "scores.json", "pairs.csv", "heatmap.png");

    @Override
    int run() throws Exception {
        throw new IllegalStateException("a corpus sweep is started by SweepCommand, with its grid");
    }

    /** The sweep SWEEP asks for, over its inputs as a corpus. */
    int run(SweepCommand sweep, List<Integer> triggers, List<Integer> gpus) throws Exception {
        String library = sweep.lib.library();
        Description d = Description.read(java.nio.file.Path.of(library));
        long deadline = sweep.tickTimeout.deadline();
        List<String> names = Corpus.expand(sweep.operands);
        List<Limits> grid = new ArrayList<>();
        for (int t : triggers) for (int g : gpus) grid.add(new Limits(t, g));
        int pairs = names.size() * grid.size();
        int jobs = sweep.jobs.jobs(Math.max(names.size(), pairs));
        // Taken before any work, so that no second run starts into it meanwhile.
        try (OutputDir outDir = sweep.outName != null ? OutputDir.take(sweep.outName, OUTPUTS) : null;
             WorkDir work = new WorkDir();
             PairPool pool = new PairPool(library, work.dir, jobs, sweep.pairsPerJvm.pairs())) {
            if (outDir != null) OutputWarmUp.start(Limits.defaults(d));
            long started = System.nanoTime();
            // The replaying JVMs start while the corpus is read and prepared, and each
            // workload's pairs are replayed as soon as it is ready.
            pool.start();
            Replay.Result[][] results = new Replay.Result[names.size()][grid.size()];
            String[][] failures = new String[names.size()][grid.size()];
            PairQueue queue = new PairQueue();
            List<Corpus.Workload> workloads;
            double prepSeconds;
            try {
                beginAll(grid, pool, queue, pairs, results, failures);
                workloads = prepareAll(d, names, work.dir, jobs, (i, w) -> {
                    w.replay.tickDeadlineMs = deadline;
                    List<PairPool.Pair> ps = new ArrayList<>();
                    for (int s = 0; s < grid.size(); s++) ps.add(new PairPool.Pair(i * grid.size() + s, w.replay, grid.get(s)));
                    queue.add(ps);
                });
                prepSeconds = (System.nanoTime() - started) / 1e9;
                queue.close(false);
                pool.await();
            } finally {
                queue.close(true);
                endProgress();
            }
            double seconds = (System.nanoTime() - started) / 1e9;

            String how = pairs + " replays, " + jobs + " in parallel, " + String.format("%.1f s", seconds)
                         + String.format(" (reading and preparing %.1f s)", prepSeconds);
            return report(how, library, d, triggers, gpus, workloads, grid, results, failures, outDir, null);
        }
    }

    /** Where a failed pair's log is, for its message; null: nowhere to point to. */
    interface LogOf {
        String of(int workload, int setting);
    }

    /**
     * Scores every pair against its workload's labels and each setting over
     * the corpus, prints the failures (each with its log where LOGS says),
     * the head line (HOW the replays ran), the table and the best setting,
     * and writes the outputs into OUT_DIR, if given. The defaults marked are
     * those of LIBRARY, which D describes.
     */
    int report(String how, String library, Description d, List<Integer> triggers, List<Integer> gpus, List<Corpus.Workload> workloads,
               List<Limits> grid, Replay.Result[][] results, String[][] failures, OutputDir outDir, LogOf logs)
            throws IOException {
        Score.Pair[][] scored = new Score.Pair[workloads.size()][grid.size()];
        List<Score.Setting> settings = new ArrayList<>();
        for (int s = 0; s < grid.size(); s++) {
            List<Score.Pair> column = new ArrayList<>();
            for (int w = 0; w < workloads.size(); w++) {
                Corpus.Workload wl = workloads.get(w);
                Replay.Result res = results[w][s];
                scored[w][s] = failures[w][s] != null ? Score.failed()
                    : Score.pair(wl.facts.labels, res, wl.facts.timeMs, wl.facts.intervalMs);
                column.add(scored[w][s]);
            }
            settings.add(Score.setting(grid.get(s), column));
        }
        Limits libraryDefaults = Limits.defaults(d);
        Score.Setting best = Score.best(settings, libraryDefaults);

        int failed = 0;
        for (int w = 0; w < workloads.size(); w++) {
            for (int s = 0; s < grid.size(); s++) {
                if (failures[w][s] == null) continue;
                failed++;
                String log = logs == null ? null : logs.of(w, s);
                err.println("zelm: FAILED " + workloads.get(w).name + " with " + grid.get(s).describe() + ": "
                            + failures[w][s] + (log == null ? "" : "; log: " + log));
            }
        }
        long ticks = 0;
        for (Corpus.Workload w : workloads) ticks += w.replay.ticks;
        out.println("sweep of " + workloads.size() + " workloads (" + ticks + " ticks) x " + grid.size() + " settings: "
                    + how + (failed > 0 ? ", " + failed + " FAILED" : ""));
        List<String[]> rows = ScoreTables.settings(settings, best, libraryDefaults);
        Table.print(out, ScoreTables.TERMINAL_COLUMNS, ScoreTables.terminal(rows));
        out.println(ScoreTables.TERMINAL_LEGEND);
        Score.Setting defaults = null;
        for (Score.Setting s : settings) if (s.is(libraryDefaults)) defaults = s;
        out.println("best: " + ScoreTables.describe(best) + "; library defaults (" + libraryDefaults.describe() + "): "
                    + (defaults == null ? "not in the grid" : HeatMap.fmt(defaults.score()) + " %"));
        if (outDir != null) {
            outDir.write("scores.csv", o -> Table.csv(o, ScoreTables.COLUMNS, rows));
            outDir.write("pairs.csv", o -> Table.csv(o, ScoreTables.PAIR_COLUMNS,
                                                     ScoreTables.pairs(workloads, grid, scored)));
            outDir.write("scores.json", o -> ScoresJson.write(o, Version.TEXT, library, libraryDefaults, triggers, gpus,
                                                              workloads, grid, settings, best, scored, failures));
            outDir.write("heatmap.png", o -> HeatMap.draw(o, triggers, gpus, settings, best, libraryDefaults,
                                                          workloads.size()));
            outDir.commit();
            out.println("wrote " + outDir.dir + "/: " + String.join(", ", OUTPUTS));
        }
        return failed == 0 ? OK : FAILED;
    }

    /** Told of each workload as it is ready, with its index among the names. */
    interface Prepared {
        void workload(int index, Corpus.Workload w);
    }

    /** Reads, checks and prepares every workload once, in parallel; the first bad one (in order) stops the sweep. */
    List<Corpus.Workload> prepareAll(Description d, List<String> names, Path work, int jobs) throws Exception {
        return prepareAll(d, names, work, jobs, (i, w) -> {});
    }

    /**
     * As above, telling READY of each workload as soon as it is prepared; the
     * largest files are begun first, for they are the longest to replay.
     */
    List<Corpus.Workload> prepareAll(Description d, List<String> names, Path work, int jobs, Prepared ready)
            throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(Math.min(jobs, names.size()));
        try {
            List<Integer> bySize = new ArrayList<>();
            long[] size = new long[names.size()];
            for (int i = 0; i < names.size(); i++) {
                bySize.add(i);
                size[i] = sizeOf(names.get(i));
            }
            bySize.sort(Comparator.comparingLong((Integer i) -> -size[i]));
            List<Future<Corpus.Workload>> futures = new ArrayList<>(java.util.Collections.nCopies(names.size(), null));
            List<List<String>> warnings = new ArrayList<>();
            for (int i = 0; i < names.size(); i++) warnings.add(new ArrayList<>());
            for (int i : bySize) {
                String name = names.get(i);
                Path dir = work.resolve("in-" + i);
                List<String> w = warnings.get(i);
                futures.set(i, pool.submit(() -> {
                    Corpus.Workload wl = Corpus.prepare(d, name, dir, w);
                    ready.workload(i, wl);
                    return wl;
                }));
            }
            List<Corpus.Workload> out = new ArrayList<>();
            for (int i = 0; i < futures.size(); i++) {
                try {
                    out.add(futures.get(i).get());
                } catch (ExecutionException e) {
                    if (e.getCause() instanceof Exception x) throw x;
                    throw e;
                } finally {
                    for (String s : warnings.get(i)) warn(s);
                }
            }
            return out;
        } finally {
            pool.shutdownNow();
        }
    }

    /** The size of the file NAME, a cheap guess at its length before it is read; 0 where it has none. */
    private static long sizeOf(String name) {
        try {
            return Files.size(Path.of(name));
        } catch (IOException | RuntimeException e) {
            return 0;
        }
    }

    /**
     * Begins replaying the pairs of QUEUE on the pool, longest first among those ready; a failed pair is
     * recorded and the others go on.
     */
    private void beginAll(List<Limits> grid, PairPool pool, PairQueue queue, int total, Replay.Result[][] results,
                          String[][] failures)
            throws IOException {
        AtomicInteger done = new AtomicInteger();
        AtomicInteger failedCount = new AtomicInteger();
        long started = System.nanoTime();
        pool.begin(queue, (p, res, failure) -> {
            int w = p.index() / grid.size();
            int s = p.index() % grid.size();
            results[w][s] = res;
            failures[w][s] = failure;
            boolean interrupted = "interrupted".equals(failure) && Shutdown.ending();
            int f = failure != null && !interrupted ? failedCount.incrementAndGet() : failedCount.get();
            int d = done.incrementAndGet();
            if (progress) progress(d, total, f, started);
        });
    }

    /** A warning, on a line of its own even while the progress line is shown (the replays begin meanwhile). */
    private synchronized void warn(String s) {
        endProgress();
        err.println(s);
    }

    private synchronized void progress(int done, int total, int failed, long started) {
        double s = (System.nanoTime() - started) / 1e9;
        long left = done == 0 ? 0 : Math.round(s / done * (total - done));
        err.print(String.format("\r\033[Ksweep: %d/%d replays (%d%%)%s, %.0f s, about %d s left", done, total,
                                100L * done / total, failed > 0 ? ", " + failed + " failed" : "", s, left));
    }

}
