package zelm.workbench.files;

import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * What the output folders leave to the tool's end: their tidy-ups (a lock
 * file, the temporaries not yet moved) and the folder a run holds, whose state
 * the last line names. The tool's shutdown hook takes them as the end begins;
 * from then on no folder commits.
 */
public final class Ending {
    private Ending() {}

    private static final Set<Runnable> tidies = new LinkedHashSet<>();
    private static OutputDir held;
    private static boolean begun;

    /** The tidy-ups, in the order they came, and the folder held then (null if none). */
    public record Left(List<Runnable> tidies, OutputDir held) {}

    /** Marks the end as begun and hands over what is left to do; called once, by the shutdown hook. */
    public static synchronized Left begin() {
        begun = true;
        return new Left(new ArrayList<>(tidies), held);
    }

    /** True once the tool has begun to end (a signal, or System.exit). */
    static synchronized boolean begun() {
        return begun;
    }

    static synchronized void add(Runnable tidy) {
        tidies.add(tidy);
    }

    static synchronized void remove(Runnable tidy) {
        tidies.remove(tidy);
    }

    /** The output folder the run holds, named in the line said when a signal ends the tool. */
    static synchronized void hold(OutputDir dir) {
        held = dir;
    }
}
