package zelm.workbench.sweep;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

import zelm.workbench.report.ReplayReport;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.Labels;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.Trace;

/**
 * How one replay of a labelled workload did against its labels, and how a
 * setting did over a corpus. A workload labelled heavy from second F should
 * be heavy at some time from F on, and open no window before F (a window
 * opened before F is a false heavy window, its time before F false heavy
 * time); one labelled not heavy should open none. The GPU likewise, with
 * GPU_HEAVY reports. The delay is from F to the start of the first window
 * still open at F or opened after it (0 when one was already open), or to
 * the first GPU_HEAVY from F on.
 */
public final class Score {
    private Score() {}

    /** One (workload, setting) pair. Null fields: not labelled, or not detected. */
    public record Pair(boolean failed, boolean right, int loadHeavy, int gpuHeavy, int falseHeavyWindows, long falseHeavyMs,
                int falseGpuHeavy, int misses, Long delayLoadMs, Long delayGpuMs) {}

    public static Pair failed() {
        return new Pair(true, false, 0, 0, 0, 0, 0, 0, null, null);
    }

    /** Scores a replay's reports against the labels; TIMES gives each tick's time (index tick - 1). */
    public static Pair pair(Labels labels, Replay.Result res, long[] times, int intervalMs) {
        int ticks = times.length;
        boolean right = true;
        int falseHeavyWindows = 0;
        long falseMs = 0;
        int falseGpuHeavy = 0;
        int misses = 0;
        Long loadDelay = null;
        Long gpuDelay = null;
        if (labels.load != null) {
            long from = labels.load.heavy() ? labels.load.fromMs() : Long.MAX_VALUE;
            boolean detected = false;
            for (ReplayReport.Window w : ReplayReport.heavyWindows(res, ticks)) {
                long start = time(times, w.first(), intervalMs);
                long end = time(times, w.end(), intervalMs);
                if (start < from) {
                    falseHeavyWindows++;
                    falseMs += Math.min(end, from) - start;
                }
                if (!detected && end > from) {
                    detected = true;
                    loadDelay = Math.max(0, start - from);
                }
            }
            if (labels.load.heavy() && !detected) misses++;
            if (falseHeavyWindows > 0 || (labels.load.heavy() && !detected)) right = false;
        }
        if (labels.gpu != null) {
            long from = labels.gpu.heavy() ? labels.gpu.fromMs() : Long.MAX_VALUE;
            for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
                for (int v : e.getValue()) {
                    if (v != Trace.GPU_HEAVY) continue;
                    long at = time(times, e.getKey(), intervalMs);
                    if (at < from) falseGpuHeavy++;
                    else if (gpuDelay == null) gpuDelay = at - from;
                }
            }
            if (labels.gpu.heavy() && gpuDelay == null) misses++;
            if (falseGpuHeavy > 0 || (labels.gpu.heavy() && gpuDelay == null)) right = false;
        }
        return new Pair(false, right, res.count(Trace.LOAD_HEAVY), res.count(Trace.GPU_HEAVY), falseHeavyWindows, falseMs,
                        falseGpuHeavy, misses, loadDelay, gpuDelay);
    }

    /** The time of tick N (from 1); past the last tick, one step after it. */
    static long time(long[] times, int n, int intervalMs) {
        if (n <= times.length) return times[n - 1];
        long last = times.length == 0 ? 0 : times[times.length - 1];
        long step = intervalMs > 0 ? intervalMs : times.length > 1 ? times[times.length - 1] - times[times.length - 2] : 0;
        return last + (long) (n - times.length) * step;
    }

    /** One setting over the corpus. */
    public record Setting(int triggerLimit, int gpuHeavyLimit, int workloads, int right, double score, int falseHeavyWindows,
                   double falseHeavyS, int falseGpuHeavy, int misses, Double meanDelayLoadS, Double maxDelayLoadS,
                   Double meanDelayGpuS, Double maxDelayGpuS, int failed) {
        public boolean is(Limits l) {
            return l.triggerLimit() == triggerLimit && l.gpuHeavyLimit() == gpuHeavyLimit;
        }
    }

    public static Setting setting(Limits l, List<Pair> pairs) {
        int right = 0;
        int falseHeavyWindows = 0;
        long falseMs = 0;
        int falseGpuHeavy = 0;
        int misses = 0;
        int failed = 0;
        List<Long> load = new ArrayList<>();
        List<Long> gpu = new ArrayList<>();
        for (Pair p : pairs) {
            if (p.failed()) {
                failed++;
                continue;
            }
            if (p.right()) right++;
            falseHeavyWindows += p.falseHeavyWindows();
            falseMs += p.falseHeavyMs();
            falseGpuHeavy += p.falseGpuHeavy();
            misses += p.misses();
            if (p.delayLoadMs() != null) load.add(p.delayLoadMs());
            if (p.delayGpuMs() != null) gpu.add(p.delayGpuMs());
        }
        double score = pairs.isEmpty() ? 0 : Math.round(1000.0 * right / pairs.size()) / 10.0;
        return new Setting(l.triggerLimit(), l.gpuHeavyLimit(), pairs.size(), right, score, falseHeavyWindows, falseMs / 1000.0,
                           falseGpuHeavy, misses, mean(load), max(load), mean(gpu), max(gpu), failed);
    }

    private static Double mean(List<Long> ms) {
        if (ms.isEmpty()) return null;
        long sum = 0;
        for (long v : ms) sum += v;
        return Math.round(sum / (double) ms.size()) / 1000.0;
    }

    private static Double max(List<Long> ms) {
        if (ms.isEmpty()) return null;
        long m = 0;
        for (long v : ms) m = Math.max(m, v);
        return m / 1000.0;
    }

    /**
     * The best setting: the most workloads right; then the fewest false
     * reports (windows and GPU_HEAVY), the least false heavy time, the fewest
     * misses, the shortest mean delays; then the one nearest DEFAULTS, the
     * library's own.
     */
    public static Setting best(List<Setting> all, Limits defaults) {
        Setting best = null;
        for (Setting s : all) if (best == null || better(s, best, defaults)) best = s;
        return best;
    }

    private static boolean better(Setting a, Setting b, Limits defaults) {
        if (a.right() != b.right()) return a.right() > b.right();
        int fa = a.falseHeavyWindows() + a.falseGpuHeavy();
        int fb = b.falseHeavyWindows() + b.falseGpuHeavy();
        if (fa != fb) return fa < fb;
        if (a.falseHeavyS() != b.falseHeavyS()) return a.falseHeavyS() < b.falseHeavyS();
        if (a.misses() != b.misses()) return a.misses() < b.misses();
        double da = delay(a);
        double db = delay(b);
        if (da != db) return da < db;
        return distance(a, defaults) < distance(b, defaults);
    }

    private static double delay(Setting s) {
        return (s.meanDelayLoadS() == null ? 0 : s.meanDelayLoadS()) + (s.meanDelayGpuS() == null ? 0 : s.meanDelayGpuS());
    }

    private static long distance(Setting s, Limits d) {
        return Math.abs((long) s.triggerLimit() - d.triggerLimit()) + Math.abs((long) s.gpuHeavyLimit() - d.gpuHeavyLimit());
    }
}
