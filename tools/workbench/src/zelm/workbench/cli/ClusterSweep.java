package zelm.workbench.cli;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.OutputDir;
import zelm.workbench.run.Replay;
import zelm.workbench.run.Shutdown;
import zelm.workbench.run.WorkDir;
import zelm.workbench.sweep.Corpus;
import zelm.workbench.sweep.PairResult;
import zelm.workbench.sweep.SharedFolder;
import zelm.workbench.sweep.Slurm;
import zelm.workbench.sweep.TaskScript;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.OK;

/**
 * A corpus sweep through a batch system: the corpus laid out once in a
 * folder the cluster's nodes share (SharedFolder), one job array over its
 * pairs, followed from the results that come back and the scheduler's queue,
 * and scored into the same outputs as a local sweep of the same inputs. The
 * folder stays resumable however the tool ends: interrupted, it cancels the
 * array, and the pairs without a result are submitted again by --resume.
 */
final class ClusterSweep {
    private final SweepCommand sweep;
    private final CorpusSweepCommand corpus = new CorpusSweepCommand();

    ClusterSweep(SweepCommand sweep) {
        this.sweep = sweep;
    }

    /** --slurm or --emit: lays the corpus out in FOLDER, and with SUBMIT runs it on the cluster. */
    int layOut(Path folder, boolean submit, List<Integer> triggers, List<Integer> gpus) throws Exception {
        if (!submit && sweep.outName != null) throw new Usage("--out goes with --slurm, --resume or --collect, not --emit");
        String library = sweep.lib.library();
        List<String> names = Corpus.expand(sweep.operands);
        int settings = triggers.size() * gpus.size();
        SharedFolder.Setup setup = new SharedFolder.Setup();
        setup.tool = Version.TEXT;
        setup.library = library;
        setup.triggerLimits = triggers;
        setup.gpuHeavyLimits = gpus;
        setup.tickDeadlineMs = sweep.tickTimeout.deadline();
        setup.pairsPerTask = sweep.cluster.pairsPerTask != null ? sweep.cluster.pairsPerTask : settings;
        try (OutputDir outDir = sweep.outName != null ? OutputDir.take(sweep.outName, CorpusSweepCommand.OUTPUTS) : null) {
            SharedFolder f;
            try (WorkDir work = new WorkDir()) {
                List<Corpus.Workload> workloads = corpus.prepareAll(Description.read(Path.of(library)), names, work.dir, sweep.jobs.jobs(names.size()));
                f = SharedFolder.create(folder, setup, workloads);
                TaskScript.write(f);
            }
            if (!submit) {
                sweep.out.println("laid out " + f.pairs() + " pairs (" + names.size() + " workloads x " + settings
                                  + " settings) in " + folder + ", " + f.tasks() + " tasks of up to " + setup.pairsPerTask
                                  + " pairs; submit them with");
                sweep.out.println("    sbatch --array=0-" + (f.tasks() - 1) + " "
                                  + TaskScript.shellWordIfNeeded("--output=" + folder.toAbsolutePath().resolve("logs")
                                                                 .resolve("task-%a.log")) + " "
                                  + TaskScript.shellWordIfNeeded(folder.toAbsolutePath().resolve(SharedFolder.SCRIPT).toString()));
                sweep.out.println("and score what comes back with: zelm sweep --collect " + folder + " --out DIR");
                return OK;
            }
            List<Integer> all = new ArrayList<>();
            for (int t = 0; t < f.tasks(); t++) all.add(t);
            return follow(f, all, outDir);
        }
    }

    /** --resume: submits the pairs of FOLDER without a result, follows them, scores the sweep. */
    int resume(Path folder) throws Exception {
        SharedFolder f = SharedFolder.open(folder);
        try (OutputDir outDir = sweep.outName != null ? OutputDir.take(sweep.outName, CorpusSweepCommand.OUTPUTS) : null) {
            List<Integer> tasks = f.unfinishedTasks();
            if (tasks.isEmpty()) {
                sweep.err.println("zelm: every pair of " + folder + " has its result; scoring them");
                return collect(f, outDir, "all in " + folder);
            }
            return follow(f, tasks, outDir);
        }
    }

    /** --collect: scores FOLDER's results as they are, a pair without one failed. */
    @SuppressWarnings("try")  // the lock is held for the try's length, not used
    int collect(Path folder) throws Exception {
        SharedFolder f = SharedFolder.open(folder);
        try (OutputDir outDir = sweep.outName != null ? OutputDir.take(sweep.outName, CorpusSweepCommand.OUTPUTS) : null;
             FileChannel lock = lock(f)) {
            return collect(f, outDir, "collected from " + folder);
        }
    }

    private FileChannel lock(SharedFolder f) throws IOException, Usage {
        FileChannel lock = f.lock();
        if (lock == null) throw new Usage(f.dir + " is in use by another zelm (it holds the folder's lock)");
        return lock;
    }

    /** Submits TASKS of F as one array, shows its progress, and scores the sweep when the array is done. */
    @SuppressWarnings("try")  // the lock is held for the try's length, not used
    private int follow(SharedFolder f, List<Integer> tasks, OutputDir outDir) throws Exception {
        try (FileChannel lock = lock(f)) {
            long started = System.nanoTime();
            String job = Slurm.submit(f, tasks, sweep.cluster.sbatch());
            sweep.err.println("zelm: submitted job " + job + ": " + tasks.size() + " tasks over " + f.pairs() + " pairs");
            Supplier<String> cancel = () -> {
                try {
                    String complaint = Slurm.cancel(job);
                    return "zelm: cancelled job " + job + (complaint != null ? " (scancel: " + complaint + ")" : "")
                           + "; " + f.dir + " keeps the results so far: zelm sweep --resume " + f.dir + " replays the rest";
                } catch (IOException | InterruptedException e) {
                    return "zelm: could not cancel job " + job + ": " + e.getMessage() + "; cancel it with scancel " + job;
                }
            };
            Shutdown.onSignal(cancel);
            try {
                int total = f.pairs();
                int unanswered = 0;
                while (true) {
                    int in = count(f.done());
                    List<String> active = Slurm.active(job);
                    if (active == null) {
                        // The scheduler did not answer: ask again, for up to ten minutes on end.
                        if (in == total) break;
                        if (++unanswered > 600) throw new IOException("squeue has not answered for ten minutes; job " + job
                                                                      + " may still run: zelm sweep --collect " + f.dir
                                                                      + " scores what came back");
                        Thread.sleep(1000);
                        continue;
                    }
                    unanswered = 0;
                    if (sweep.progress) {
                        int running = 0;
                        for (String a : active) if (a.endsWith(" RUNNING")) running++;
                        sweep.err.print(String.format("\r\033[Ksweep: %d/%d pairs in (%d%%), %d tasks running, %d queued, %.0f s",
                                                      in, total, 100L * in / total, running, active.size() - running,
                                                      (System.nanoTime() - started) / 1e9));
                    }
                    if (in == total || active.isEmpty()) break;
                    Thread.sleep(1000);
                }
            } finally {
                Shutdown.notOnSignal(cancel);
                sweep.endProgress();
            }
            double seconds = (System.nanoTime() - started) / 1e9;
            return collect(f, outDir, f.pairs() + " replays in job " + job + ", " + tasks.size() + " tasks, "
                                      + String.format("%.1f s", seconds));
        }
    }

    private static int count(boolean[] done) {
        int n = 0;
        for (boolean d : done) if (d) n++;
        return n;
    }

    /** Scores the results in F, naming each failed pair with its log. */
    private int collect(SharedFolder f, OutputDir outDir, String how) throws Exception {
        List<Limits> grid = f.grid();
        Description d = Description.read(Path.of(f.setup.library));
        List<Corpus.Workload> workloads = new ArrayList<>();
        try (WorkDir work = new WorkDir()) {
            for (int w = 0; w < f.setup.workloads.size(); w++) {
                SharedFolder.Workload wl = f.setup.workloads.get(w);
                workloads.add(Corpus.reload(d, wl.name, f.dir.resolve(wl.trace), work.dir.resolve("in-" + w)));
            }
        }
        Replay.Result[][] results = new Replay.Result[workloads.size()][grid.size()];
        String[][] failures = new String[workloads.size()][grid.size()];
        int missing = 0;
        for (int w = 0; w < workloads.size(); w++) {
            for (int s = 0; s < grid.size(); s++) {
                int pair = w * grid.size() + s;
                Path file = f.result(pair);
                if (!Files.isRegularFile(file)) {
                    missing++;
                    failures[w][s] = "no result: task " + f.taskOf(pair) + " did not write one";
                    continue;
                }
                PairResult.Read r = PairResult.read(file);
                results[w][s] = r.result();
                failures[w][s] = r.failure();
            }
        }
        int status = corpus.report(how, f.setup.library, d, f.setup.triggerLimits, f.setup.gpuHeavyLimits, workloads, grid,
                                   results, failures, outDir, (w, s) -> {
                                       int pair = w * grid.size() + s;
                                       Path own = f.pairLog(pair);
                                       return (Files.isRegularFile(own) ? own : f.taskLog(f.taskOf(pair))).toString();
                                   });
        if (missing > 0) {
            sweep.err.println("zelm: " + missing + " pairs have no result; zelm sweep --resume " + f.dir + " replays them");
        }
        return status;
    }

    static Path folder(String name) throws BadInput {
        if (name.isEmpty()) throw new BadInput(name, 0, "is no folder name");
        // The task script names the folder in comment lines, where a line break would start a
        // command, and sbatch reads '%' in --output as a pattern of its own.
        if (name.indexOf('\n') >= 0 || name.indexOf('\r') >= 0 || name.indexOf('%') >= 0) {
            throw new BadInput(TaskScript.shellWordIfNeeded(name), 0,
                               "a shared folder's name cannot hold a line break or '%'");
        }
        return Path.of(name);
    }
}
