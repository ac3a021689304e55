package zelm.workbench.trace;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A compact description of a device's life: the platform, then phases of
 * steady load, and the reports expected. {@link ScenarioParser} reads one
 * (the syntax is described in docs/workbench.md) and {@link SyntheticDevice}
 * turns it into the trace it stands for.
 */
public final class Scenario {
    public static final String MAGIC = "zelm-scenario";

    /** One phase's settings; fields not given in a phase keep the previous phase's values. */
    static final class Phase {
        String name;
        int ticks;
        int line;
        int[] load;         // percent per CPU
        long[] freq;        // kHz per CPU
        long gpuClock;      // MHz
        int gpuLoad;        // percent
        boolean[] online;   // per CPU
        String onlineText;
        int heavy;
        final Set<String> absent = new LinkedHashSet<>();
        final List<Trace.Action> actions = new ArrayList<>();
    }

    /** An expect line: ticks from..to (inclusive) each expect these reports. */
    record Expect(int from, int to, List<Integer> reports) {}

    final String name;
    String title = "";
    Platform platform;
    int kernelMax = -1;
    int intervalMs = 1000;
    Limits param;  // null: the library's defaults
    boolean initManual;
    boolean checked;
    final Labels labels = new Labels();
    final Map<String, String> links = new LinkedHashMap<>();  // node path -> host target
    final List<Phase> phases = new ArrayList<>();
    final List<Expect> expects = new ArrayList<>();  // in file order
    int totalTicks;

    public Scenario(String name) {
        this.name = name;
    }

    /** The CPUs of the device: those up to kernel_max, as far as the library has cpufreq nodes for. */
    int cpus() {
        return Math.min(kernelMax + 1, platform.description.nodes().cpufreq().size());
    }

    /** The reports expected on a tick: the expect lines that name it add up in file order. */
    List<Integer> expectedAt(int tick) {
        List<Integer> out = null;
        for (Expect e : expects) {
            if (tick < e.from() || tick > e.to()) continue;
            if (out == null) out = new ArrayList<>();
            out.addAll(e.reports());
        }
        return out == null ? List.of() : out;
    }
}
