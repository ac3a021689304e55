package zelm.workbench.sweep;

import java.util.Comparator;
import java.util.List;
import java.util.PriorityQueue;

/**
 * The pairs of a sweep as their workloads become ready, handed out longest
 * first among those ready (by ticks, then by index), so that replays begin
 * before the last workload is read and prepared; once all are in, the order
 * is the longest-first order of the whole sweep.
 */
public final class PairQueue implements PairPool.Source {
    private final PriorityQueue<PairPool.Pair> ready =
        new PriorityQueue<>(Comparator.comparingInt((PairPool.Pair p) -> -p.replay().ticks).thenComparingInt(PairPool.Pair::index));
    private boolean closed;
    private boolean dropped;

    /** Adds the pairs of a workload now ready; none once the sweep has stopped. */
    public synchronized void add(List<PairPool.Pair> pairs) {
        if (dropped) return;
        ready.addAll(pairs);
        notifyAll();
    }

    /** No more pairs come; with DROP, those not yet taken are dropped as well (the sweep stops). */
    public synchronized void close(boolean drop) {
        closed = true;
        if (drop) {
            dropped = true;
            ready.clear();
        }
        notifyAll();
    }

    /** The longest pair ready, waiting for one while more may come; null when there are no more. */
    @Override
    public synchronized PairPool.Pair next() throws InterruptedException {
        while (ready.isEmpty() && !closed) wait();
        return ready.poll();
    }
}
