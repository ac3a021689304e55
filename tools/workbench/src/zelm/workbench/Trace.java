package zelm.workbench;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** The pieces of a trace: its header and its tick blocks (see docs/trace-format.md). */
final class Trace {
    private Trace() {}

    static final String MAGIC = "zelm-trace";
    static final int VERSION = 1;

    static final int LOAD_NORMAL = 0;
    static final int LOAD_HEAVY = 1;
    static final int GPU_HEAVY = 3;

    static String reportName(int state) {
        switch (state) {
            case LOAD_NORMAL: return "LOAD_NORMAL";
            case LOAD_HEAVY: return "LOAD_HEAVY";
            case GPU_HEAVY: return "GPU_HEAVY";
            default: return "UNKNOWN(" + state + ")";
        }
    }

    /** The report's value, or -1 for a name that is none. */
    static int reportValue(String name) {
        switch (name) {
            case "LOAD_NORMAL": return LOAD_NORMAL;
            case "LOAD_HEAVY": return LOAD_HEAVY;
            case "GPU_HEAVY": return GPU_HEAVY;
            default: return -1;
        }
    }

    enum Kind { CONTENT, ABSENT, LINK }

    /** One node as a header or tick gives it. */
    static final class Entry {
        final String path;
        final Kind kind;
        final byte[] content;  // CONTENT only
        final String target;   // LINK only
        final int line;

        Entry(String path, Kind kind, byte[] content, String target, int line) {
            this.path = path;
            this.kind = kind;
            this.content = content;
            this.target = target;
            this.line = line;
        }

        static Entry content(String path, byte[] content) {
            return new Entry(path, Kind.CONTENT, content, null, 0);
        }

        static Entry absent(String path) {
            return new Entry(path, Kind.ABSENT, null, null, 0);
        }

        static Entry link(String path, String target) {
            return new Entry(path, Kind.LINK, null, target, 0);
        }
    }

    /** A call into the monitor made before a tick: init, reset or param. */
    static final class Action {
        final String verb;
        final int triggerLimit;
        final int gpuHeavyLimit;

        Action(String verb, int triggerLimit, int gpuHeavyLimit) {
            this.verb = verb;
            this.triggerLimit = triggerLimit;
            this.gpuHeavyLimit = gpuHeavyLimit;
        }

        @Override
        public String toString() {
            return verb.equals("param") ? "param " + triggerLimit + " " + gpuHeavyLimit : verb;
        }
    }

    static final class Header {
        String title = "";
        int intervalMs = -1;
        final Map<String, String> props = new LinkedHashMap<>();
        int[] param;  // trigger_limit, gpu_heavy_limit, or null
        boolean initManual;
        boolean checked;
        final List<Entry> nodes = new ArrayList<>();
        Platform platform;
    }

    static final class Tick {
        int number;
        long timeMs = -1;
        int line;
        final List<Entry> entries = new ArrayList<>();
        final List<Action> actions = new ArrayList<>();
        final List<Integer> expects = new ArrayList<>();
    }
}
