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

import zelm.workbench.files.OutputDir;
import zelm.workbench.run.Replay;
import zelm.workbench.run.Shutdown;
import zelm.workbench.run.WorkDir;
import zelm.workbench.sweep.Sweep;
import zelm.workbench.trace.Limits;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/** zelm sweep: one replay per setting, in parallel, and their table. */
final class SweepCommand extends Command {
    @Override
    int run(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("sweep takes a trace or scenario, or a corpus of them (several, or a folder)");
        List<Integer> triggers = list(a, "--trigger-limit");
        List<Integer> gpus = list(a, "--gpu-heavy-limit");
        if (a.operands.size() > 1 || java.nio.file.Files.isDirectory(Path.of(a.operands.get(0)))) {
            return new CorpusSweepCommand().run(a, triggers, gpus);
        }
        String library = library(a);
        long deadline = tickDeadline(a);
        int settings = triggers.size() * gpus.size();
        int jobs = jobs(a, settings);
        String name = a.operands.get(0);
        // Taken before any work, so that no second run starts into it meanwhile.
        try (OutputDir outDir = a.has("--out") ? OutputDir.take(a.get("--out"), List.of("sweep.csv")) : null;
             WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, false, 0, true);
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
    private List<Integer> list(Args a, String key) throws Usage {
        String v = a.get(key);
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
