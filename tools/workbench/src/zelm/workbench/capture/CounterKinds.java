package zelm.workbench.capture;

import java.util.LinkedHashSet;
import java.util.Set;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Description;

/**
 * The counters a library publishes and when, as its description says: its
 * constants (when they are set, and with the first traced tick), those of
 * every complete tick, those of an evaluation only, and zelm.tick_end on
 * every tick. A capture is read against these: a name outside them is from
 * another build.
 */
final class CounterKinds {
    private final Set<String> constants = new LinkedHashSet<>();
    private final Set<String> everyComplete = new LinkedHashSet<>();
    private final Set<String> evaluation = new LinkedHashSet<>();
    final Counters counters;
    /** Where the names come from, for a message. */
    final String source;

    private CounterKinds(Counters counters, String source) {
        this.counters = counters;
        this.source = source;
    }

    static CounterKinds of(Description d) throws BadInput {
        CounterKinds k = new CounterKinds(Counters.of(d), "the counters " + d.file() + " publishes");
        for (Description.Counter c : d.counters()) {
            if (c.name().equals(Counters.TICK_END)) continue;
            switch (c.when()) {
                case "constants" -> k.constants.add(c.name());
                case "evaluation" -> k.evaluation.add(c.name());
                case "complete" -> k.everyComplete.add(c.name());
                default -> throw new BadInput(d.file(), 0, "the description's counter " + c.name() + " is published '" + c.when()
                                              + "', which a capture cannot be read by");
            }
        }
        return k;
    }

    boolean known(String name) {
        return counters.column(name) >= 0;
    }

    boolean constant(String name) {
        return constants.contains(name);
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
}
