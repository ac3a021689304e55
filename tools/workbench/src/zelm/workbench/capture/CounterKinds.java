package zelm.workbench.capture;

import java.util.LinkedHashSet;
import java.util.Set;

import zelm.workbench.trace.Counters;

/**
 * The counters a library publishes and when: its constants (when they are
 * set, and with the first traced tick), those of every complete tick, those
 * of an evaluation only, and zelm.tick_end on every tick. A capture is read
 * against these: a name outside them is from another build.
 */
final class CounterKinds {
    private final Set<String> constants = new LinkedHashSet<>();
    private final Set<String> everyComplete = new LinkedHashSet<>();
    private final Set<String> evaluation = new LinkedHashSet<>();
    /** Where the names come from, for a message. */
    final String source;

    private CounterKinds(String source) {
        this.source = source;
    }

    /** The counters {@code library} publishes. */
    static CounterKinds of(String library) {
        return workbench();
    }

    /** The counters the workbench itself shows (ticks.csv's columns). */
    static CounterKinds workbench() {
        CounterKinds k = new CounterKinds("the workbench's counters");
        for (int i = 0; i < Counters.COUNT; i++) {
            String n = Counters.PREFIX + Counters.NAMES[i];
            if (i >= Counters.FIRST_CONSTANT) k.constants.add(n);
            else if (i == Counters.EVAL_COUNT || i == Counters.FLUENCE_ACC) k.evaluation.add(n);
            else if (i != Counters.TICK_END) k.everyComplete.add(n);
        }
        return k;
    }

    boolean known(String name) {
        return name.equals(tickEnd()) || constants.contains(name) || everyComplete.contains(name) || evaluation.contains(name);
    }

    boolean constant(String name) {
        return constants.contains(name);
    }

    boolean evaluation(String name) {
        return evaluation.contains(name);
    }

    Set<String> everyComplete() {
        return everyComplete;
    }

    Set<String> evaluationNames() {
        return evaluation;
    }

    Set<String> constantNames() {
        return constants;
    }

    static String tickEnd() {
        return Counters.PREFIX + Counters.NAMES[Counters.TICK_END];
    }
}
