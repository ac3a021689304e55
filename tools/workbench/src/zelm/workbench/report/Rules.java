package zelm.workbench.report;

import java.util.HashMap;
import java.util.Map;

import zelm.workbench.trace.Description;

/**
 * What the explanation names when it says how the decision compares: the
 * decision's fixed numbers, the platform kind's GPU and slot rules, and the
 * bits of the condition counters, all as the replayed library describes
 * itself. Nothing here decides: the library published what held on each
 * tick; these are only the words and numbers to say it with.
 */
final class Rules {
    /** The kind's active_cores source that counts loaded slots rather than online CPUs. */
    private static final String LOADED_SLOTS = "loaded_slots";

    final int fullLoad;
    final int cpuHeavySumAbove;
    final int windowHitAt;
    final int windowSlots;
    final int evalInterval;
    final int firstEvalAbove;
    final int holdAt;
    /** The kind's GPU rule: a load at or above it is saturated. */
    final int gpuSaturatedAt;
    /** A load at or below it restarts the GPU streak; null where any unsaturated tick does. */
    final Integer gpuIdleAt;
    /** The /proc/stat CPUs that fill slots 0.., empty where the platform is not known. */
    final int[] slotCpus;
    /** active_cores counts the loaded slots (so it is at most the slot count), not the online CPUs. */
    final boolean coresAreSlots;
    /** The platform's kind is known (the GPU and slot rules above are its own). */
    final boolean known;
    /** Per condition counter, its bits by name. */
    private final Map<String, Map<String, Integer>> bits;

    private Rules(Description d, Description.Kind kind) {
        this.fullLoad = d.decision("full_load");
        this.cpuHeavySumAbove = d.decision("cpu_heavy_sum_above");
        this.windowHitAt = d.decision("window_hit_at");
        this.windowSlots = d.decision("window_slots");
        this.evalInterval = d.decision("eval_interval");
        this.firstEvalAbove = d.decision("first_eval_above");
        this.holdAt = d.decision("hold_at");
        this.known = kind != null;
        this.gpuSaturatedAt = kind != null ? kind.gpuSaturatedAt() : 0;
        this.gpuIdleAt = kind != null ? kind.gpuIdleAt() : null;
        this.slotCpus = kind != null ? kind.slotCpus().stream().mapToInt(Integer::intValue).toArray() : new int[0];
        this.coresAreSlots = kind != null && LOADED_SLOTS.equals(kind.activeCores());
        Map<String, Map<String, Integer>> b = new HashMap<>();
        for (Description.Counter c : d.counters()) {
            if (c.bits().isEmpty()) continue;
            Map<String, Integer> named = new HashMap<>();
            for (Description.Bit bit : c.bits()) named.put(bit.name(), bit.bit());
            b.put(c.name(), named);
        }
        this.bits = b;
    }

    /** The rules of a description, for a platform of {@code kind} (null: the library identified none). */
    static Rules of(Description d, Description.Kind kind) {
        return new Rules(d, kind);
    }

    /** The rules of a replay: its library's description, its platform's kind. */
    static Rules of(zelm.workbench.run.Replay r) {
        return new Rules(r.description, r.header.platform != null ? r.header.platform.kind() : null);
    }

    /** The mask of a condition counter's bit, 0 where the library has no such bit. */
    long bit(String counter, String name) {
        Map<String, Integer> b = bits.get(counter);
        Integer i = b == null ? null : b.get(name);
        return i == null ? 0 : 1L << i;
    }

    /** "fully loaded ticks", said the first time the summary uses it. */
    String fullyLoadedDefinition() {
        return "fully loaded ticks: ticks whose busiest core was at " + fullLoad + " %, counted over the "
            + evalInterval + " ticks before each evaluation";
    }
}
