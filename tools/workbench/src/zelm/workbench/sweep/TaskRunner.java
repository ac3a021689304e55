package zelm.workbench.sweep;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.atomic.AtomicInteger;

import zelm.workbench.files.BadInput;
import zelm.workbench.run.PairWorker;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.Description;

/**
 * One task of a job array over a shared sweep folder, on its node: replays
 * the task's pairs that have no result yet on a pool of replaying JVMs of its
 * own (their lifelines, deadlines and clean-up as in a local sweep; its work
 * folder, the fixture roots and the class-data archive on the node), and
 * writes each pair's result into the shared folder as it ends. A pair
 * interrupted because the task is being stopped gets no result, so that a
 * resumed sweep replays it.
 */
public final class TaskRunner {
    private TaskRunner() {}

    /** Runs task TASK of FOLDER with LANES JVMs at once, under WORK; the number of pairs that failed. */
    public static int run(SharedFolder folder, int task, int lanes, Path work, PrintStream err)
            throws BadInput, IOException, InterruptedException {
        if (task < 0 || task >= folder.tasks()) {
            throw new BadInput(folder.dir.toString(), 0, "has tasks 0 to " + (folder.tasks() - 1) + ", not " + task);
        }
        Description d = Description.read(Path.of(folder.setup.library));
        Map<Integer, Replay> replays = new HashMap<>();
        List<PairPool.Pair> order = new ArrayList<>();
        for (SharedFolder.Line l : folder.task(task)) {
            if (PairResult.recorded(folder.result(l.pair()))) continue;
            Replay r = replays.get(l.workload());
            if (r == null) {
                SharedFolder.Workload w = folder.setup.workloads.get(l.workload());
                r = Replay.checked(d, w.name, folder.dir.resolve(w.trace),
                                   w.prepared == null ? null : folder.dir.resolve(w.prepared), w.ticks);
                r.tickDeadlineMs = folder.setup.tickDeadlineMs;
                replays.put(l.workload(), r);
            }
            order.add(new PairPool.Pair(l.pair(), r, l.param()));
        }
        err.println("zelm: task " + task + ": " + order.size() + " pairs to replay, " + lanes + " at once");
        AtomicInteger failed = new AtomicInteger();
        AtomicInteger written = new AtomicInteger();
        // Lets the workbench's own tests stop a task part of the way through: "TASK:PAIRS" stalls
        // task TASK once it has written PAIRS results, until it is cancelled.
        String stall = System.getenv("ZELM_WORKBENCH_SELFTEST_TASK_STALL");
        int stallAfter = stall != null && stall.startsWith(task + ":") ? Integer.parseInt(stall.substring(stall.indexOf(':') + 1)) : -1;
        int jobs = Math.max(1, Math.min(lanes, order.size()));
        new PairPool(folder.setup.library, work, jobs, PairWorker.MAX_PAIRS).run(order, (p, res, failure) -> {
            // A replaying JVM ended by a signal from outside the tool (the scheduler cancelling
            // the task or ending it at its time limit reaches every process of the step, and
            // may reach the JVM before the tool) was interrupted: no result, so a resumed
            // sweep replays the pair.
            if ("interrupted".equals(failure) || (failure != null && res != null && res.signal != 0)) return;
            if (failure != null) {
                failed.incrementAndGet();
                if (res != null && res.log != null && Files.isRegularFile(res.log)) {
                    Files.copy(res.log, folder.pairLog(p.index()), StandardCopyOption.REPLACE_EXISTING);
                }
                err.println("zelm: task " + task + ": pair " + p.index() + " (" + p.replay().name + " with "
                            + p.param().describe() + ") failed: " + failure);
            }
            PairResult.write(folder.result(p.index()), res, failure);
            if (written.incrementAndGet() == stallAfter) {
                err.println("zelm: task " + task + ": stalled on request after " + stallAfter + " pairs");
                Thread.sleep(Long.MAX_VALUE);
            }
        });
        err.println("zelm: task " + task + ": done, " + failed.get() + " failed");
        return failed.get();
    }
}
