package zelm.workbench.sweep;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

import zelm.workbench.files.Reason;
import zelm.workbench.files.Space;
import zelm.workbench.run.PairWorker;
import zelm.workbench.run.Replay;
import zelm.workbench.run.Shutdown;
import zelm.workbench.run.WorkDir;
import zelm.workbench.trace.Limits;

/**
 * Replays (workload, setting) pairs on a pool of replaying JVMs, in the
 * order given: each JVM replays up to PAIRS of them one after another (each
 * through a fresh copy of the library, see ManyPairWorker), or, with PAIRS 1,
 * each pair has a JVM of its own. A pair that fails is recorded and the
 * others go on; a JVM that dies with its pair is replaced.
 */
public final class PairPool implements AutoCloseable {
    /** One pair: its index, what it replays and with which setting. */
    public record Pair(int index, Replay replay, Limits param) {}

    /**
     * Told of each pair as it ends, its folder (with the pair's log) still there: its result (null where it
     * could not run) and its failure (null: none; "interrupted" when the tool is ending).
     */
    public interface Done {
        void pair(Pair p, Replay.Result res, String failure) throws IOException, InterruptedException;
    }

    /** The pairs to replay, as they become known. */
    public interface Source {
        /** The next pair to replay, waiting for it if need be; null when there are no more. */
        Pair next() throws InterruptedException;
    }

    /**
     * The replaying JVM's flags for a sweep's many short replays: the quick compiler only (a
     * replay of a few hundred ticks ends before the optimising one pays off, and its threads
     * would take a core of their own), no performance-data file, and the class-data archive's
     * messages (a JVM that cannot map it loads the classes itself) kept out of the replay's log.
     */
    public static final List<String> SHORT_RUN_FLAGS =
        List.of("-XX:TieredStopAtLevel=1", "-XX:-UsePerfData", "-Xlog:cds=off", "-Xlog:cds+dynamic=off");

    private final String library;
    private final Path work;
    private final int jobs;
    private int pairsPerJvm;
    // The first JVM writes an archive of the classes it loaded, and replays one pair only so that
    // it ends soon; JVMs that start after it has ended map the archive instead of loading and
    // checking those classes again.
    private final Path archive;
    private final AtomicBoolean archiving = new AtomicBoolean();
    private final AtomicBoolean archived = new AtomicBoolean();
    private final AtomicInteger started = new AtomicInteger();
    // The pairs and whom to tell, handed to the lanes once known.
    private final CompletableFuture<Plan> plan = new CompletableFuture<>();
    private final List<Future<?>> lanes = new ArrayList<>();
    // JVMs told there is no more, still ending: the pool's close waits for them.
    private final List<PairWorker> ending = java.util.Collections.synchronizedList(new ArrayList<>());
    private ExecutorService pool;

    private record Plan(Source source, Done done) {}

    /** A pool of JOBS JVMs for LIBRARY, each replaying up to PAIRS_PER_JVM pairs, working under WORK. */
    public PairPool(String library, Path work, int jobs, int pairsPerJvm) {
        this.library = library;
        this.work = work;
        this.jobs = jobs;
        this.pairsPerJvm = pairsPerJvm;
        this.archive = work.resolve("worker-classes.jsa");
    }

    /**
     * The pairs a JVM may take where the work folder has room for their
     * library copies (each stays until its JVM ends), all JOBS JVMs at once,
     * with the work folder's usual reserve to spare; at least one.
     */
    static int pairsWithRoom(int wanted, long libraryBytes, long free, int jobs) {
        long room = (free - 2 * Space.RESERVE) / Math.max(1, libraryBytes * jobs);
        return (int) Math.max(1, Math.min(wanted, room));
    }

    /**
     * Starts the pool's JVMs now, before the pairs are known, so that their
     * start and class loading overlap whatever the caller does meanwhile (a
     * corpus read and prepared); {@link #begin} or {@link #run} hands them
     * the pairs. Without it, those start them themselves. The caller closes
     * the pool.
     */
    public synchronized void start() throws IOException {
        if (pool != null) return;
        if (pairsPerJvm > 1) {
            pairsPerJvm = pairsWithRoom(pairsPerJvm, Files.size(Path.of(library)), Space.available(work), jobs);
        }
        pool = Executors.newFixedThreadPool(jobs);
        for (int i = 0; i < jobs; i++) {
            lanes.add(pool.submit(() -> {
                lane();
                return null;
            }));
        }
    }

    /** Replays every pair of ORDER, in order, telling DONE of each. */
    public void run(List<Pair> order, Done done) throws InterruptedException, IOException {
        AtomicInteger next = new AtomicInteger();
        begin(() -> {
            int i = next.getAndIncrement();
            return i < order.size() ? order.get(i) : null;
        }, done);
        await();
        endAll();
    }

    /** Begins replaying the pairs of SOURCE, telling DONE of each; {@link #await} waits for the last. */
    public void begin(Source source, Done done) throws IOException {
        start();
        plan.complete(new Plan(source, done));
    }

    /** Waits until the source has no more pairs and every pair taken has been replayed. */
    public void await() throws InterruptedException, IOException {
        try {
            for (Future<?> f : lanes) {
                try {
                    f.get();
                } catch (ExecutionException e) {
                    if (e.getCause() instanceof InterruptedException ie) throw ie;
                    if (e.getCause() instanceof RuntimeException re) throw re;
                    if (e.getCause() instanceof IOException io) throw io;
                    throw new IOException(e.getCause().getMessage(), e.getCause());
                }
            }
        } finally {
            pool.shutdownNow();
        }
    }

    /**
     * Waits for the JVMs to exit, those still ending after their last pair
     * and those started for pairs that never came (the caller failed before
     * it ran them), and removes their folders.
     */
    @Override
    public void close() {
        if (pool == null) return;
        plan.complete(new Plan(() -> null, (p, res, failure) -> {}));
        pool.shutdown();
        try {
            if (!pool.awaitTermination(1, TimeUnit.MINUTES)) pool.shutdownNow();
        } catch (InterruptedException e) {
            pool.shutdownNow();
            Thread.currentThread().interrupt();
        }
        endAll();
    }

    /** Waits for the JVMs told there is no more, together, and removes their folders. */
    private void endAll() {
        List<PairWorker> all;
        synchronized (ending) {
            all = new ArrayList<>(ending);
            ending.clear();
        }
        all.parallelStream().forEach(w -> {
            try {
                w.close();
            } catch (IOException e) {
                // its folder goes with the tool's
            }
        });
    }

    /**
     * One lane of the pool: starts its JVM at once, then takes the next pair
     * until there is none, through a JVM it keeps while it can.
     */
    private void lane() throws IOException, InterruptedException {
        PairWorker worker = null;
        boolean archiver = false;  // the worker is the one that writes the archive
        IOException startFailure = null;  // the first pair's failure: its JVM did not start
        try {
            if (pairsPerJvm > 1) {
                List<String> flags = flags();
                archiver = writesArchive(flags);
                try {
                    worker = startWorker(flags, archiver);
                } catch (IOException e) {
                    startFailure = e;
                    archiver = false;
                }
            }
            Source source;
            Done done;
            try {
                Plan pl = plan.get();
                source = pl.source();
                done = pl.done();
            } catch (ExecutionException e) {
                throw new IllegalStateException(e.getCause());
            }
            Pair p;
            while ((p = source.next()) != null) {
                Path dir = work.resolve("run-" + p.index());
                Replay.Result res = null;
                String failure;
                try {
                    try {
                        if (pairsPerJvm <= 1) {
                            List<String> flags = flags();
                            res = p.replay().run(library, p.param(), dir, null, flags);
                            if (writesArchive(flags)) archiveDone();
                        } else {
                            if (worker != null && !worker.usable()) {
                                worker.close();
                                worker = null;
                                if (archiver) archiveDone();
                                archiver = false;
                            }
                            if (startFailure != null) {
                                IOException e = startFailure;
                                startFailure = null;
                                throw e;
                            }
                            if (worker == null) {
                                List<String> flags = flags();
                                archiver = writesArchive(flags);
                                worker = startWorker(flags, archiver);
                            }
                            res = worker.replay(p.replay(), p.param(), dir);
                        }
                        failure = res.failure;
                    } catch (IOException e) {
                        failure = Reason.withFile(e);
                        if (worker != null) {
                            try {
                                worker.close();
                            } catch (IOException x) {
                                // its folder goes with the tool's
                            }
                            worker = null;
                            archiver = false;
                        }
                    }
                    // A replay killed because the tool is ending (a signal) was interrupted, and did not fail.
                    if (failure != null && Shutdown.ending()) failure = "interrupted";
                    done.pair(p, res, failure);
                } finally {
                    try {
                        WorkDir.delete(dir);
                    } catch (IOException e) {
                        // the work directory goes with the tool in any case
                    }
                }
            }
            // No more pairs: the JVM ends while the other lanes finish and the caller goes on.
            if (worker != null) {
                worker.end();
                ending.add(worker);
                worker = null;
            }
        } finally {
            if (worker != null) worker.close();
        }
    }

    private PairWorker startWorker(List<String> flags, boolean archiver) throws IOException {
        return PairWorker.start(library, work.resolve("jvm-" + started.getAndIncrement()), flags,
                                archiver ? 1 : pairsPerJvm);
    }

    /** The flags of the next JVM: the archive written by the first, mapped by those after it has ended. */
    private List<String> flags() {
        List<String> flags = new ArrayList<>(SHORT_RUN_FLAGS);
        if (archiving.compareAndSet(false, true)) {
            flags.add("-XX:ArchiveClassesAtExit=" + archive);
        } else if (archived.get()) {
            flags.add("-XX:SharedArchiveFile=" + archive);
        }
        return flags;
    }

    private boolean writesArchive(List<String> flags) {
        return flags.contains("-XX:ArchiveClassesAtExit=" + archive);
    }

    /** The archiving JVM has ended: its archive, if it wrote one, is whole. */
    private void archiveDone() {
        if (Files.isRegularFile(archive)) archived.set(true);
    }
}
