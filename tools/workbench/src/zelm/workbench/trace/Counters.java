package zelm.workbench.trace;

import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.function.Consumer;

/**
 * The library's trace counters, as its description lists them (their names,
 * in the order it publishes them, and which are constants), and a parser of
 * the marker's lines ("C|PID|zelm.NAME|VALUE") that hands over one
 * {@link TickCounters} per tick, at the tick's zelm.tick_end. A tick's values
 * are in the columns of this list. The constants are published only when
 * they are set (at init, on a parameter change, with the first tick), so the
 * parser carries them forward: every tick holds the constants in force.
 */
public final class Counters {
    /** A value the library did not publish for the tick (an ended tick publishes its zelm.tick_end alone). */
    public static final long NONE = Long.MIN_VALUE;
    public static final String PREFIX = "zelm.";

    /** The counter that ends every tick: 0 for a complete one, else the step that ended it. */
    public static final String TICK_END = "zelm.tick_end";

    // The counters the workbench's own reports read by name; every list of
    // them (the CSV, trace.json, diff, the parser) is the library's.
    public static final String GPU_CLOCK = "zelm.gpu_clock";
    public static final String GPU_LOAD = "zelm.gpu_load";
    public static final String CPU_FREQ = "zelm.cpu_freq";
    public static final String MAX_LOAD = "zelm.max_load";
    public static final String SUM_LOAD = "zelm.sum_load";
    public static final String ACTIVE_CORES = "zelm.active_cores";
    public static final String HEAVY_TASK_CPU = "zelm.heavy_task_cpu";
    public static final String GPU_STREAK = "zelm.gpu_streak";
    public static final String CPU_STREAK = "zelm.cpu_streak";
    public static final String WINDOW_HITS = "zelm.window_hits";
    public static final String DETECTING = "zelm.detecting";
    public static final String EVAL_COUNT = "zelm.eval_count";
    public static final String FLUENCE_ACC = "zelm.fluence_acc";
    public static final String GPU_CLOCK_FLOOR = "zelm.gpu_clock_floor";
    public static final String CPU_HEAVY_FREQ = "zelm.cpu_heavy_freq";
    public static final String CPU_HEAVY_CORES = "zelm.cpu_heavy_cores";
    public static final String WINDOW_FLOOR = "zelm.window_floor";
    public static final String HEAVY_TASK_FLOOR = "zelm.heavy_task_floor";
    public static final String TRIGGER_LIMIT = "zelm.trigger_limit";
    public static final String GPU_HEAVY_LIMIT = "zelm.gpu_heavy_limit";

    /** The load of slot {@code slot}'s CPU. */
    public static String coreLoad(int slot) {
        return PREFIX + "core_load" + slot;
    }

    /** zelm.tick_end of a complete tick; every other value is the step that ended the tick early. */
    public static final int COMPLETE = 0;

    // The steps by the names the library gives them (zelm.tick_end's values).
    public static final String END_COMPLETE = "complete";
    public static final String END_NO_PLATFORM = "no_platform";
    public static final String END_GPU_CLOCK = "gpu_clock";
    public static final String END_GPU_LOAD = "gpu_load";
    public static final String END_CPU_FREQ = "cpu_freq";

    private final String[] names;
    private final boolean[] constant;
    private final int tickEnd;
    private final Map<String, Integer> index = new HashMap<>();
    private final byte[][] nameBytes;
    /** zelm.tick_end's phrases, indexed by value ("ended at the GPU load (...)"), and its values by name. */
    private final String[] endReasons;
    private final Map<String, Integer> endSteps = new HashMap<>();

    private Counters(List<String> names, Set<String> constants, List<Description.Value> ends) {
        endReasons = new String[ends.size()];
        for (int i = 0; i < endReasons.length; i++) {
            Description.Value v = ends.get(i);
            // Description checked that the values are 0 to N-1 in order.
            endReasons[i] = v.meaning();
            endSteps.put(v.name(), v.value());
        }
        this.names = names.toArray(new String[0]);
        constant = new boolean[this.names.length];
        nameBytes = new byte[this.names.length][];
        for (int i = 0; i < this.names.length; i++) {
            index.put(this.names[i], i);
            constant[i] = constants.contains(this.names[i]);
            nameBytes[i] = this.names[i].getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        }
        Integer end = index.get(TICK_END);
        if (end == null) throw new IllegalArgumentException("no counter " + TICK_END);
        tickEnd = end;
    }

    /** The counters of a library's description (which always lists zelm.tick_end, with its steps). */
    public static Counters of(Description d) {
        List<String> names = new java.util.ArrayList<>();
        Set<String> constants = new java.util.HashSet<>();
        for (Description.Counter c : d.counters()) {
            names.add(c.name());
            if (c.constant()) constants.add(c.name());
        }
        return new Counters(names, constants, d.counter(TICK_END).values());
    }

    /**
     * The counters as one word: the names in column order, comma-separated,
     * each constant's marked with a leading '='. How a replaying JVM is told
     * them: reading the description itself would cost its start more than a
     * short replay's ticks. It carries no steps: a replaying JVM only parses.
     */
    public String word() {
        StringBuilder sb = new StringBuilder();
        for (int i = 0; i < names.length; i++) {
            if (i > 0) sb.append(',');
            if (constant[i]) sb.append('=');
            sb.append(names[i]);
        }
        return sb.toString();
    }

    /** The counters of a {@link #word()}, with no steps named (see {@link #endReason}). */
    public static Counters ofWord(String word) {
        List<String> names = new java.util.ArrayList<>();
        Set<String> constants = new java.util.HashSet<>();
        for (String w : word.split(",", -1)) {
            boolean c = w.startsWith("=");
            String name = c ? w.substring(1) : w;
            if (name.isEmpty()) throw new IllegalArgumentException("an empty counter name in " + word);
            names.add(name);
            if (c) constants.add(name);
        }
        return new Counters(names, constants, List.of());
    }

    /** How many values zelm.tick_end takes (0 to this less one); 0 for counters of a {@link #word()}. */
    public int endSteps() {
        return endReasons.length;
    }

    /** The value of the step the library names so ("no_platform"), or -1 where it names none so. */
    public int endStep(String name) {
        Integer v = endSteps.get(name);
        return v == null ? -1 : v;
    }

    /** How a tick with zelm.tick_end {@code step} went, as the library says it ("completed", "ended at ..."). */
    public String endReason(long step) {
        return step >= 0 && step < endReasons.length ? endReasons[(int) step] : "ended at step " + step;
    }

    /** How many counters (columns) there are. */
    public int count() {
        return names.length;
    }

    /** The full name of a column ("zelm.gpu_load"). */
    public String name(int column) {
        return names[column];
    }

    /** The column of a full counter name, or -1 for a name the library does not publish. */
    public int column(String name) {
        Integer i = index.get(name);
        return i == null ? -1 : i;
    }

    /** A constant: published when set and standing until published again. */
    public boolean constant(int column) {
        return constant[column];
    }

    /** The column of zelm.tick_end. */
    public int tickEnd() {
        return tickEnd;
    }

    /** A parser of the marker's lines into ticks of these columns. */
    public Parser parser() {
        return new Parser();
    }

    /** The names, in column order. */
    public List<String> names() {
        return List.of(names);
    }

    /** Turns marker lines into ticks. Not thread-safe: one per replay. */
    public final class Parser {
        private final long[] values = new long[names.length];
        private final byte[] partial = new byte[256];
        private int partialLength;
        private int ticks;
        private long malformed;
        private long unknown;

        public Parser() {
            java.util.Arrays.fill(values, NONE);
        }

        /** Lines that were not counter lines, and counter names the workbench does not know. */
        public long malformed() {
            return malformed;
        }

        public long unknown() {
            return unknown;
        }

        /** Ticks handed over so far. */
        public int ticks() {
            return ticks;
        }

        /**
         * Takes {@code length} bytes of the marker; every complete line is
         * parsed, a line cut at the end is kept for the next call.
         */
        public void feed(byte[] b, int length, Consumer<TickCounters> sink) {
            int start = 0;
            for (int i = 0; i < length; i++) {
                if (b[i] != '\n') continue;
                if (partialLength > 0) {
                    int n = Math.min(i - start, partial.length - partialLength);
                    System.arraycopy(b, start, partial, partialLength, n);
                    line(partial, 0, partialLength + n, sink);
                    partialLength = 0;
                } else {
                    line(b, start, i, sink);
                }
                start = i + 1;
            }
            int rest = Math.min(length - start, partial.length - partialLength);
            System.arraycopy(b, start, partial, partialLength, rest);
            partialLength += rest;
        }

        private void line(byte[] b, int from, int to, Consumer<TickCounters> sink) {
            // C|PID|NAME|VALUE
            if (to - from < 7 || b[from] != 'C' || b[from + 1] != '|') {
                malformed++;
                return;
            }
            int p = from + 2;
            while (p < to && b[p] != '|') p++;
            int nameStart = p + 1;
            int q = nameStart;
            while (q < to && b[q] != '|') q++;
            if (p >= to || q >= to) {
                malformed++;
                return;
            }
            long v = number(b, q + 1, to);
            if (v == NOT_A_NUMBER) {
                malformed++;
                return;
            }
            int column = lookup(b, nameStart, q);
            if (column < 0) {
                unknown++;
                return;
            }
            values[column] = v;
            if (column == tickEnd) {
                ticks++;
                sink.accept(new TickCounters(ticks, values.clone()));
                // The constants stand until they are published again.
                for (int i = 0; i < values.length; i++) if (!constant[i]) values[i] = NONE;
            }
        }

        private int next;  // the counters come in one order: the one after the last is tried first

        private int lookup(byte[] b, int from, int to) {
            for (int k = 0; k < nameBytes.length; k++) {
                int i = (next + k) % nameBytes.length;
                byte[] name = nameBytes[i];
                if (name.length != to - from) continue;
                if (java.util.Arrays.equals(name, 0, name.length, b, from, to)) {
                    next = i + 1;
                    return i;
                }
            }
            return -1;
        }

        /** What {@link #number} gives for bytes that are no value: -2^63, which it cannot give otherwise. */
        private static final long NOT_A_NUMBER = Long.MIN_VALUE;

        /** The value the bytes spell, or NOT_A_NUMBER (a value is parsed on every line, so it is never boxed). */
        private static long number(byte[] b, int from, int to) {
            boolean negative = from < to && b[from] == '-';
            int i = negative ? from + 1 : from;
            if (i >= to || to - i > 19) return NOT_A_NUMBER;
            long v = 0;
            for (; i < to; i++) {
                if (b[i] < '0' || b[i] > '9') return NOT_A_NUMBER;
                v = v * 10 + (b[i] - '0');
            }
            // Nineteen digits can overflow: the library writes int64 values, which never do.
            if (v < 0) return NOT_A_NUMBER;
            return negative ? -v : v;
        }
    }
}
