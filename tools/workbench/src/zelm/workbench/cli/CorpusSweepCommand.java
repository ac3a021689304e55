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
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

import zelm.workbench.files.OutputDir;
import zelm.workbench.files.Reason;
import zelm.workbench.run.Replay;
import zelm.workbench.run.Shutdown;
import zelm.workbench.run.WorkDir;
import zelm.workbench.sweep.Corpus;
import zelm.workbench.sweep.HeatMap;
import zelm.workbench.sweep.Score;
import zelm.workbench.sweep.ScoreTables;
import zelm.workbench.sweep.ScoresJson;
import zelm.workbench.sweep.Table;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/**
 * zelm sweep over a corpus: every (workload, setting) pair replayed in a
 * fresh JVM of its own on a pool of workers, each setting scored against the
 * workloads' labels; the table printed and written as CSV and JSON, with a
 * heat map of the score over the grid.
 */
final class CorpusSweepCommand extends Command {
    static final List<String> OUTPUTS = List.of("scores.csv", "scores.json", "pairs.csv", "heatmap.png");

    /** One replay of the sweep. */
    private record Job(int workload, int setting) {}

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
             WorkDir work = new WorkDir()) {
            long started = System.nanoTime();
            List<Corpus.Workload> workloads = prepareAll(d, names, work.dir, jobs);
            for (Corpus.Workload w : workloads) w.replay.tickDeadlineMs = deadline;
            double prepSeconds = (System.nanoTime() - started) / 1e9;
            Replay.Result[][] results = new Replay.Result[names.size()][grid.size()];
            String[][] failures = new String[names.size()][grid.size()];
            runAll(workloads, grid, library, work.dir, jobs, results, failures);
            double seconds = (System.nanoTime() - started) / 1e9;

            Score.Pair[][] scored = new Score.Pair[names.size()][grid.size()];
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
            Score.Setting best = Score.best(settings);

            int failed = 0;
            for (int w = 0; w < workloads.size(); w++) {
                for (int s = 0; s < grid.size(); s++) {
                    if (failures[w][s] == null) continue;
                    failed++;
                    err.println("zelm: FAILED " + workloads.get(w).replay.name + " with " + grid.get(s).describe() + ": "
                                + failures[w][s]);
                }
            }
            long ticks = 0;
            for (Corpus.Workload w : workloads) ticks += w.replay.ticks;
            out.println("sweep of " + workloads.size() + " workloads (" + ticks + " ticks) x " + grid.size() + " settings: "
                        + pairs + " replays, " + jobs + " in parallel, " + String.format("%.1f s", seconds)
                        + String.format(" (reading and preparing %.1f s)", prepSeconds)
                        + (failed > 0 ? ", " + failed + " FAILED" : ""));
            List<String[]> rows = ScoreTables.settings(settings, best);
            Table.print(out, ScoreTables.TERMINAL_COLUMNS, ScoreTables.terminal(rows));
            out.println(ScoreTables.TERMINAL_LEGEND);
            Score.Setting defaults = null;
            for (Score.Setting s : settings) if (s.is(Limits.LIBRARY_DEFAULTS)) defaults = s;
            out.println("best: " + ScoreTables.describe(best) + "; library defaults (trigger_limit 3, gpu_heavy_limit 5): "
                        + (defaults == null ? "not in the grid" : HeatMap.fmt(defaults.score()) + " %"));
            if (outDir != null) {
                outDir.write("scores.csv", o -> Table.csv(o, ScoreTables.COLUMNS, rows));
                outDir.write("pairs.csv", o -> Table.csv(o, ScoreTables.PAIR_COLUMNS,
                                                         ScoreTables.pairs(workloads, grid, scored)));
                outDir.write("scores.json", o -> ScoresJson.write(o, Version.TEXT, library, triggers, gpus, workloads, grid,
                                                                  settings, best, scored, failures));
                outDir.write("heatmap.png", o -> HeatMap.draw(o, triggers, gpus, settings, best, workloads.size()));
                outDir.commit();
                out.println("wrote " + outDir.dir + "/: " + String.join(", ", OUTPUTS));
            }
            return failed == 0 ? OK : FAILED;
        }
    }

    /** Reads, checks and prepares every workload once, in parallel; the first bad one (in order) stops the sweep. */
    private List<Corpus.Workload> prepareAll(Description d, List<String> names, Path work, int jobs) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(Math.min(jobs, names.size()));
        try {
            List<Future<Corpus.Workload>> futures = new ArrayList<>();
            List<List<String>> warnings = new ArrayList<>();
            for (int i = 0; i < names.size(); i++) {
                String name = names.get(i);
                Path dir = work.resolve("in-" + i);
                List<String> w = new ArrayList<>();
                warnings.add(w);
                futures.add(pool.submit(() -> Corpus.prepare(d, name, dir, w)));
            }
            List<Corpus.Workload> out = new ArrayList<>();
            for (int i = 0; i < futures.size(); i++) {
                try {
                    out.add(futures.get(i).get());
                } catch (ExecutionException e) {
                    if (e.getCause() instanceof Exception x) throw x;
                    throw e;
                } finally {
                    for (String s : warnings.get(i)) err.println(s);
                }
            }
            return out;
        } finally {
            pool.shutdownNow();
        }
    }

    /**
     * The replaying JVM's flags for a sweep's many short replays: the quick compiler only (a
     * replay of a few hundred ticks ends before the optimising one pays off, and its threads
     * would take a core of their own), no performance-data file, and the class-data archive's
     * messages (a JVM that cannot map it loads the classes itself) kept out of the replay's log.
     */
    static final List<String> SHORT_RUN_FLAGS =
        List.of("-XX:TieredStopAtLevel=1", "-XX:-UsePerfData", "-Xlog:cds=off", "-Xlog:cds+dynamic=off");

    /** Every pair on the pool, longest workloads first; a failed pair is recorded and the others go on. */
    private void runAll(List<Corpus.Workload> workloads, List<Limits> grid, String library, Path work, int jobs,
                        Replay.Result[][] results, String[][] failures) throws InterruptedException, IOException {
        List<Job> order = new ArrayList<>();
        for (int w = 0; w < workloads.size(); w++) for (int s = 0; s < grid.size(); s++) order.add(new Job(w, s));
        order.sort(Comparator.comparingInt((Job j) -> -workloads.get(j.workload()).replay.ticks));
        int total = order.size();
        AtomicInteger done = new AtomicInteger();
        AtomicInteger failedCount = new AtomicInteger();
        long started = System.nanoTime();
        // The first pair's JVM writes an archive of the classes it loaded; pairs that start after it
        // has ended map it instead of loading and checking those classes again.
        Path archive = work.resolve("worker-classes.jsa");
        AtomicBoolean archived = new AtomicBoolean();
        Job first = order.get(0);
        ExecutorService pool = Executors.newFixedThreadPool(jobs);
        try {
            List<Future<?>> futures = new ArrayList<>();
            for (Job j : order) {
                futures.add(pool.submit(() -> {
                    Corpus.Workload wl = workloads.get(j.workload());
                    Path dir = work.resolve("run-" + j.workload() + "-" + j.setting());
                    String failure;
                    try {
                        List<String> flags = new ArrayList<>(SHORT_RUN_FLAGS);
                        if (j == first) {
                            flags.add("-XX:ArchiveClassesAtExit=" + archive);
                        } else if (archived.get()) {
                            flags.add("-XX:SharedArchiveFile=" + archive);
                        }
                        Replay.Result res = wl.replay.run(library, grid.get(j.setting()), dir, null, flags);
                        if (j == first && Files.isRegularFile(archive)) archived.set(true);
                        results[j.workload()][j.setting()] = res;
                        failure = res.failure;
                    } catch (IOException e) {
                        failure = Reason.withFile(e);
                    } finally {
                        try {
                            WorkDir.delete(dir);
                        } catch (IOException e) {
                            // the work directory goes with the tool in any case
                        }
                    }
                    // A replay killed because the tool is ending (a signal) was interrupted, and did not fail.
                    boolean interrupted = failure != null && Shutdown.ending();
                    if (interrupted) failure = "interrupted";
                    failures[j.workload()][j.setting()] = failure;
                    int f = failure != null && !interrupted ? failedCount.incrementAndGet() : failedCount.get();
                    int d = done.incrementAndGet();
                    if (progress) progress(d, total, f, started);
                    return null;
                }));
            }
            for (Future<?> f : futures) {
                try {
                    f.get();
                } catch (ExecutionException e) {
                    if (e.getCause() instanceof InterruptedException ie) throw ie;
                    if (e.getCause() instanceof RuntimeException re) throw re;
                    throw new IOException(e.getCause().getMessage(), e.getCause());
                }
            }
        } finally {
            pool.shutdownNow();
            endProgress();
        }
    }

    private synchronized void progress(int done, int total, int failed, long started) {
        double s = (System.nanoTime() - started) / 1e9;
        long left = done == 0 ? 0 : Math.round(s / done * (total - done));
        err.print(String.format("\r\033[Ksweep: %d/%d replays (%d%%)%s, %.0f s, about %d s left", done, total,
                                100L * done / total, failed > 0 ? ", " + failed + " failed" : "", s, left));
    }

}
