package zelm.workbench.capture;

import java.util.TreeMap;

import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Trace;

/**
 * The reports a capture's ticks sent, as their counters show them (a capture
 * has no record of reportLoadState's calls): GPU_HEAVY where zelm.gpu_heavy is
 * 1; LOAD_HEAVY where a window opened (zelm.detecting 1 with zelm.eval_counter
 * back at 0, and no evaluation on the tick); LOAD_NORMAL where an evaluation
 * closed it (zelm.eval_count published, zelm.reported 0). Within a tick the
 * GPU's report comes first, as the decision sends it. A reset made from inside
 * a report cannot be told from the counters; such a tick shows what it left.
 */
final class CapturedReports {
    private CapturedReports() {}

    static final String GPU_HEAVY = "zelm.gpu_heavy";
    static final String EVAL_COUNTER = "zelm.eval_counter";
    static final String REPORTED = "zelm.reported";

    static TreeMap<Integer, int[]> of(CounterTable t) {
        TreeMap<Integer, int[]> out = new TreeMap<>();
        for (int tick = 1; tick <= t.ticks(); tick++) {
            if (!t.complete(tick)) continue;
            int[] r = new int[2];
            int n = 0;
            if (t.get(tick, GPU_HEAVY) == 1) r[n++] = Trace.GPU_HEAVY;
            boolean evaluated = t.has(tick, Counters.EVAL_COUNT);
            if (evaluated && t.get(tick, REPORTED) == 0) {
                r[n++] = Trace.LOAD_NORMAL;
            } else if (!evaluated && t.get(tick, Counters.DETECTING) == 1 && t.get(tick, EVAL_COUNTER) == 0) {
                r[n++] = Trace.LOAD_HEAVY;
            }
            if (n > 0) out.put(tick, java.util.Arrays.copyOf(r, n));
        }
        return out;
    }
}
