package zelm.workbench.run;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

import zelm.workbench.trace.Limits;

/**
 * The tool's side of a replaying JVM that replays many pairs one after
 * another (ManyPairWorker): it sends each pair, watches its ticks against
 * their deadlines as for a JVM of its own, and reads its result when the
 * worker counts it done. The worker's output goes to one log; each pair's
 * part of it becomes that pair's log. A worker that dies or is killed takes
 * only the pair it was on with it: the caller starts another for the rest.
 */
public final class PairWorker implements AutoCloseable {
    /**
     * Pairs one worker replays before it is replaced: each leaves its copy
     * of the library (a third of a megabyte) in the worker's folder, and its
     * image in the worker's memory, until the worker ends.
     */
    public static final int MAX_PAIRS = 128;

    private final Worker worker;
    private final String library;
    private final Heartbeat heartbeat;
    private final Path dir;
    private final Path log;
    private final int maxPairs;
    private int sent;
    private boolean dead;
    private boolean ended;

    private PairWorker(Worker worker, String library, Heartbeat heartbeat, Path dir, Path log, int maxPairs) {
        this.worker = worker;
        this.library = library;
        this.heartbeat = heartbeat;
        this.dir = dir;
        this.log = log;
        this.maxPairs = maxPairs;
    }

    /**
     * Starts a worker for at most MAX_PAIRS pairs with the library LIBRARY,
     * its fixture root, library copies and log in DIR (made here, removed
     * when it closes), FLAGS added to the JVM's.
     */
    public static PairWorker start(String library, Path dir, List<String> flags, int maxPairs) throws IOException {
        Path beat = dir.resolve("heartbeat");
        Path log = dir.resolve("worker.log");
        Path root = dir.resolve("root");
        List<String> cmd = Replay.jvm(flags);
        cmd.add(ManyPairWorker.class.getName());
        cmd.add(library);
        cmd.add(dir.toString());
        cmd.add(beat.toString());
        Heartbeat[] hb = new Heartbeat[1];
        Worker w = Shutdown.unlessEnding(() -> {
            Files.createDirectories(dir);
            hb[0] = Heartbeat.open(beat);
            return Worker.start(cmd, Map.of("ZELM_ROOT", root.toString()), log);
        });
        return new PairWorker(w, library, hb[0], dir, log, Math.max(1, Math.min(maxPairs, MAX_PAIRS)));
    }

    /** Whether the worker can take another pair. */
    public boolean usable() {
        return !dead && sent < maxPairs;
    }

    /**
     * Replays R with PARAM in the worker, the pair's result, counters and
     * log in PAIR_DIR; as {@link Replay#run} gives them for a JVM of its own.
     */
    public Replay.Result replay(Replay r, Limits param, Path pairDir) throws IOException, InterruptedException {
        if (!usable()) throw new IllegalStateException("the worker takes no more pairs");
        Files.createDirectories(pairDir);
        Replay.Result res = new Replay.Result(param);
        Path result = pairDir.resolve("reports");
        Path counterFile = pairDir.resolve("counters");
        res.log = pairDir.resolve("replay.log");
        String order = String.join("\t", field(r.workerInput().toString()), field(result.toString()),
                                   field(Replay.counters(library).word()),
                                   param == null ? "-" : Integer.toString(param.triggerLimit()),
                                   param == null ? "-" : Integer.toString(param.gpuHeavyLimit()),
                                   r.keepCounters ? field(counterFile.toString()) : "-");
        long from = Files.size(log);
        heartbeat.set(0);
        sent++;
        int exit = 0;
        int stuck = -1;
        try {
            worker.send(order);
        } catch (IOException e) {
            // a worker gone before its order arrived: told by its exit below
        }
        int seen = 0;
        long since = System.nanoTime();
        while (heartbeat.pairs() != sent) {
            if (worker.waitFor(2)) {
                if (heartbeat.pairs() == sent) break;
                dead = true;
                exit = worker.exitValue();
                if (exit == 0) exit = 1;  // it ends with 0 only when told to
                break;
            }
            int tick = heartbeat.get();
            long now = System.nanoTime();
            if (tick != seen) {
                seen = tick;
                since = now;
            } else if ((now - since) / 1_000_000
                       > (tick == 0 ? Math.max(Replay.START_DEADLINE_MS, r.tickDeadlineMs) : r.tickDeadlineMs)) {
                stuck = tick;
                dead = true;
                worker.kill();
                exit = worker.exitValue();
                break;
            }
        }
        copyLog(from, res.log);
        if (dead) WorkDir.delete(dir.resolve("root"));
        return r.finish(res, library, exit, stuck, result, counterFile);
    }

    /** A field of an order: the worker splits its lines at tabs. */
    private static String field(String s) throws IOException {
        if (s.indexOf('\t') >= 0 || s.indexOf('\n') >= 0) {
            throw new IOException(s + ": a path with a tab or a line break cannot be handed to a replaying JVM");
        }
        return s;
    }

    /** The worker's output from FROM on, as the pair's own log. */
    private void copyLog(long from, Path to) throws IOException {
        try (InputStream in = Files.newInputStream(log); OutputStream out = Files.newOutputStream(to)) {
            in.skipNBytes(from);
            in.transferTo(out);
        }
    }

    /**
     * Tells the worker there is no more, without waiting for its exit, so
     * that it ends while the caller goes on; {@link #close} waits for it.
     */
    public void end() {
        if (ended || dead || !worker.alive()) return;
        ended = true;
        try {
            worker.send(ManyPairWorker.END);
        } catch (IOException e) {
            // gone already: close finds it so
        }
    }

    /** Tells the worker there is no more, waits for its exit (a class archive is written then), removes its folder. */
    @Override
    public void close() throws IOException {
        try {
            if (!dead && worker.alive()) {
                try {
                    if (!ended) worker.send(ManyPairWorker.END);
                    ended = true;
                    worker.waitFor(TimeUnit.SECONDS.toMillis(30));
                } catch (IOException | InterruptedException e) {
                    if (e instanceof InterruptedException) Thread.currentThread().interrupt();
                }
            }
        } finally {
            try {
                worker.close();
            } finally {
                WorkDir.delete(dir);
            }
        }
    }
}
