package zelm.workbench.cli;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;

import picocli.CommandLine;
import picocli.CommandLine.Mixin;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.files.OutputDir;
import zelm.workbench.run.Replay;
import zelm.workbench.run.Shutdown;
import zelm.workbench.run.WorkDir;
import zelm.workbench.sweep.Sweep;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm sweep: one replay per setting, in parallel, and their table; over a corpus, CorpusSweepCommand. */
@CommandLine.Command(name = "sweep",
    customSynopsis = {
        "usage: zelm sweep INPUT --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR]",
        "                  [--tick-timeout SECONDS] [--lib PATH]",
        "       zelm sweep INPUT... | FOLDER --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR] ...",
    },
    description = {
        "replay one input per setting, in parallel, or a corpus, each setting scored against its labels",
        "one replay per setting, in parallel; LIST is e.g. 2,3,4 or 1-6 (repeats dropped);",
        "a corpus of labelled traces and scenarios: one replay per (input, setting), each setting",
        "scored against the labels; DIR gets scores.csv, pairs.csv, scores.json and heatmap.png",
    })
final class SweepCommand extends Command {
    @Parameters(paramLabel = "INPUT", hidden = true)
    List<String> operands = new ArrayList<>();

    @Option(names = "--trigger-limit", paramLabel = "LIST", description = "the trigger limits to replay with")
    String triggerList;

    @Option(names = "--gpu-heavy-limit", paramLabel = "LIST", description = "the GPU-heavy limits to replay with")
    String gpuList;

    @Option(names = "--out", paramLabel = "DIR",
            description = "the folder for sweep.csv (a corpus: scores.csv, pairs.csv, scores.json, heatmap.png)")
    String outName;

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
        if (operands.isEmpty()) throw new Usage("sweep takes a trace or scenario, or a corpus of them (several, or a folder)");
        List<Integer> triggers = list(triggerList, "--trigger-limit");
        List<Integer> gpus = list(gpuList, "--gpu-heavy-limit");
        if (operands.size() > 1 || java.nio.file.Files.isDirectory(Path.of(operands.get(0)))) {
            return new CorpusSweepCommand().run(this, triggers, gpus);
        }
        String library = lib.library();
        Description description = Description.read(java.nio.file.Path.of(library));
        long deadline = tickTimeout.deadline();
        int settings = triggers.size() * gpus.size();
        int jobs = this.jobs.jobs(settings);
        String name = operands.get(0);
        // Taken before any work, so that no second run starts into it meanwhile.
        try (OutputDir outDir = outName != null ? OutputDir.take(outName, List.of("sweep.csv")) : null;
             WorkDir work = new WorkDir()) {
            Replay r = prepare(description, name, work.dir, false, 0, true);
            r.tickDeadlineMs = deadline;
            ExecutorService pool = Executors.newFixedThreadPool(jobs);
            List<Future<Replay.Result>> futures = new ArrayList<>();
            AtomicInteger done = new AtomicInteger();
            long started = System.nanoTime();
            int index = 0;
            for (int t : triggers) {
                for (int g : gpus) {
                    Path dir = work.dir.resolve("run-" + index++);
                    futures.add(pool.submit(() -> {
                        Replay.Result res = r.run(library, new Limits(t, g), dir, null);
                        int d = done.incrementAndGet();
                        if (progress) err.print("\rsweep: " + d + "/" + settings + " replays done");
                        return res;
                    }));
                }
            }
            pool.shutdown();
            List<Replay.Result> results = new ArrayList<>();
            try {
                for (Future<Replay.Result> f : futures) results.add(f.get());
            } catch (ExecutionException e) {
                pool.shutdownNow();
                if (e.getCause() instanceof IOException io) throw io;
                throw e;
            }
            endProgress();
            double seconds = (System.nanoTime() - started) / 1e9;

            Sweep table = new Sweep();
            int failed = 0;
            for (Replay.Result res : results) {
                table.add(r, res);
                // A replay killed because the tool is ending (a signal) was interrupted, and did not fail.
                if (res.failure != null && !Shutdown.ending()) {
                    failed++;
                    err.println("zelm: replay with " + res.param.describe() + " failed: " + res.failure);
                }
            }
            out.println("sweep of " + r.name + ": " + r.ticks + " ticks, " + settings + " settings, " + jobs
                        + " in parallel, " + String.format("%.1f s", seconds));
            table.print(out);
            if (outDir != null) {
                outDir.write("sweep.csv", table::csv);
                outDir.commit();
                out.println("wrote " + outDir.dir.resolve("sweep.csv"));
            }
            return failed == 0 ? OK : FAILED;
        }
    }

    /** A sweep's list of values, each once, in the order first given. */
    private List<Integer> list(String v, String key) throws Usage {
        if (v == null) throw new Usage("sweep needs " + key + " LIST (e.g. 2,3,4 or 1-6)");
        LinkedHashSet<Integer> out = new LinkedHashSet<>();
        try {
            for (String part : v.split(",", -1)) {
                int dash = part.indexOf('-', 1);
                if (dash < 0) {
                    out.add(Integer.parseInt(part));
                } else {
                    int from = Integer.parseInt(part.substring(0, dash));
                    int to = Integer.parseInt(part.substring(dash + 1));
                    if (to < from || (long) to - from > 1000) throw new Usage(key + ": bad range " + part);
                    for (long i = from; i <= to; i++) out.add((int) i);
                }
            }
        } catch (NumberFormatException e) {
            throw new Usage(key + " is a list such as 2,3,4 or 1-6, not '" + v + "'");
        }
        for (int x : out) {
            if (x < 0) {
                warnNegative(key, x);
                break;
            }
        }
        return new ArrayList<>(out);
    }
}
