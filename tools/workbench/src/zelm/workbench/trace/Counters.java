package zelm.workbench.trace;

import java.util.HashMap;
import java.util.Map;
import java.util.function.Consumer;

/**
 * The library's trace counters: their names, and a parser of the marker's
 * lines ("C|PID|zelm.NAME|VALUE") that hands over one {@link TickCounters}
 * per tick, at the tick's zelm.tick_end. The constants are published only
 * when they are set (at init, on a parameter change, with the first tick),
 * so the parser carries them forward: every tick holds the constants in force.
 */
public final class Counters {
    /** A value the library did not publish for the tick (an ended tick publishes its zelm.tick_end alone). */
    public static final long NONE = Long.MIN_VALUE;
    public static final String PREFIX = "zelm.";

    /** The names without their prefix, in the order of the CSV's counter columns. */
    public static final String[] NAMES = {
        "tick_end",
        "gpu_clock", "gpu_load", "cpu_freq", "cpu_freq_cpu",
        "core_load0", "core_load1", "core_load2", "core_load3", "max_load", "sum_load",
        "active_cores", "heavy_task_cpu",
        "gpu_streak", "gpu_heavy", "cpu_streak", "window_hits", "detecting", "eval_counter",
        "eval_count", "fluence_acc", "reported",
        "gpu_clock_floor", "cpu_heavy_freq", "cpu_heavy_cores", "window_floor", "heavy_task_floor",
        "trigger_limit", "gpu_heavy_limit",
    };
    public static final int TICK_END = 0;
    public static final int GPU_CLOCK = 1;
    public static final int GPU_LOAD = 2;
    public static final int CPU_FREQ = 3;
    public static final int CPU_FREQ_CPU = 4;
    public static final int CORE_LOAD0 = 5;
    public static final int MAX_LOAD = 9;
    public static final int SUM_LOAD = 10;
    public static final int ACTIVE_CORES = 11;
    public static final int HEAVY_TASK_CPU = 12;
    public static final int GPU_STREAK = 13;
    public static final int GPU_HEAVY = 14;
    public static final int CPU_STREAK = 15;
    public static final int WINDOW_HITS = 16;
    public static final int DETECTING = 17;
    public static final int EVAL_COUNTER = 18;
    public static final int EVAL_COUNT = 19;
    public static final int FLUENCE_ACC = 20;
    public static final int REPORTED = 21;
    public static final int GPU_CLOCK_FLOOR = 22;
    public static final int CPU_HEAVY_FREQ = 23;
    public static final int CPU_HEAVY_CORES = 24;
    public static final int WINDOW_FLOOR = 25;
    public static final int HEAVY_TASK_FLOOR = 26;
    public static final int TRIGGER_LIMIT = 27;
    public static final int GPU_HEAVY_LIMIT = 28;
    /** The constants are the last columns, from here on. */
    public static final int FIRST_CONSTANT = GPU_CLOCK_FLOOR;
    public static final int COUNT = NAMES.length;

    /** zelm.tick_end: the tick completed, or the step that ended it, as "ended ...". */
    public static final int COMPLETE = 0;
    public static final String[] END_REASONS = {
        "completed",
        "with no platform (no GPU clock node selected: before init, or an unknown board)",
        "at the GPU clock (node missing, unreadable, empty, or -1)",
        "at the GPU load (node missing or empty, or 333)",
        "at the CPU frequency (node empty, or all bits set)",
    };

    public static String endReason(long step) {
        return step >= 0 && step < END_REASONS.length ? END_REASONS[(int) step] : "step " + step;
    }

    private static final Map<String, Integer> INDEX = new HashMap<>();
    private static final byte[][] NAME_BYTES = new byte[COUNT][];
    static {
        for (int i = 0; i < NAMES.length; i++) {
            INDEX.put(PREFIX + NAMES[i], i);
            NAME_BYTES[i] = (PREFIX + NAMES[i]).getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        }
    }

    /** The column of a full counter name ("zelm.gpu_load"), or -1 for a name the workbench does not know. */
    static int index(String name) {
        Integer i = INDEX.get(name);
        return i == null ? -1 : i;
    }

    private Counters() {}

    /** Turns marker lines into ticks. Not thread-safe: one per replay. */
    public static final class Parser {
        private final long[] values = new long[COUNT];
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
            if (column == TICK_END) {
                ticks++;
                sink.accept(new TickCounters(ticks, values.clone()));
                // The constants stand until they are published again.
                java.util.Arrays.fill(values, 0, FIRST_CONSTANT, NONE);
            }
        }

        private int next;  // the counters come in one order: the one after the last is tried first

        private int lookup(byte[] b, int from, int to) {
            for (int k = 0; k < COUNT; k++) {
                int i = (next + k) % COUNT;
                byte[] name = NAME_BYTES[i];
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
