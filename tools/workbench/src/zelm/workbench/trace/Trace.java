package zelm.workbench.trace;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** The pieces of a trace: its header and its tick blocks (see docs/trace-format.md). */
public final class Trace {
    private Trace() {}

    static final String MAGIC = "zelm-trace";
    public static final int VERSION = 1;

    public static final int LOAD_NORMAL = 0;
    public static final int LOAD_HEAVY = 1;
    public static final int GPU_HEAVY = 3;

    public static String reportName(int state) {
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

    public enum Kind { CONTENT, ABSENT, LINK }

    /**
     * One node as a header or tick gives it: its content (CONTENT only), the
     * host path it links to (LINK only), the line it was read from (0 when
     * generated) and the comment lines that stood before it.
     */
    public record Entry(String path, Kind kind, byte[] content, String target, int line, List<String> comments) {
        static Entry content(String path, byte[] content) {
            return new Entry(path, Kind.CONTENT, content, null, 0, List.of());
        }

        static Entry absent(String path) {
            return new Entry(path, Kind.ABSENT, null, null, 0, List.of());
        }

        static Entry link(String path, String target) {
            return new Entry(path, Kind.LINK, null, target, 0, List.of());
        }
    }

    /** What a tick can ask of the monitor before it runs. */
    public enum Verb {
        INIT("init"), RESET("reset"), PARAM("param");

        final String word;

        Verb(String word) {
            this.word = word;
        }

        /** The verb of a word, or null for a word that is none. */
        static Verb of(String word) {
            for (Verb v : values()) if (v.word.equals(word)) return v;
            return null;
        }
    }

    /** A call into the monitor made before a tick; {@code limits} for PARAM only. */
    public record Action(Verb verb, Limits limits, List<String> comments) {
        public Action {
            if ((verb == Verb.PARAM) != (limits != null)) throw new IllegalArgumentException("param takes limits, and only param");
        }

        static Action init() {
            return new Action(Verb.INIT, null, List.of());
        }

        static Action reset() {
            return new Action(Verb.RESET, null, List.of());
        }

        public static Action param(Limits limits) {
            return new Action(Verb.PARAM, limits, List.of());
        }

        @Override
        public String toString() {
            return verb == Verb.PARAM ? verb.word + " " + limits.triggerLimit() + " " + limits.gpuHeavyLimit() : verb.word;
        }
    }

    public static final class Header {
        public String title = "";
        public int intervalMs = -1;
        public final Map<String, String> props = new LinkedHashMap<>();
        public Limits param;  // null: the library's defaults
        public boolean initManual;
        public boolean checked;
        public final Labels labels = new Labels();
        public final List<Entry> nodes = new ArrayList<>();
        final List<String> comments = new ArrayList<>();  // comment lines of the header, before its nodes
        public Platform platform;
    }

    public static final class Tick {
        public int number;
        public long timeMs = -1;
        int line;
        final List<String> comments = new ArrayList<>();        // before the tick line
        public final List<Entry> entries = new ArrayList<>();
        public final List<Action> actions = new ArrayList<>();
        public final List<Integer> expects = new ArrayList<>();
        final List<String> expectComments = new ArrayList<>();  // before its expect lines
    }
}
