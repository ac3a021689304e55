package zelm.workbench;

import java.util.HashMap;
import java.util.Map;

/**
 * What the library sees on each tick, worked out by the workbench from the
 * node contents of the trace, so that a person can read a decision next to its
 * inputs: the GPU clock and load, the CPU frequency of the CPU the platform
 * reads, the four slot loads from the /proc/stat deltas between complete
 * ticks, the online count and the heavy-task CPU. A tick is predicted complete
 * unless one of its first three readings would end it.
 */
final class Readings {
    static final long NONE = Long.MIN_VALUE;

    static final String[] COLUMNS = {
        "complete", "slot0_load", "slot1_load", "slot2_load", "slot3_load", "max_load", "sum_load",
        "gpu_load", "gpu_clock_mhz", "cpu_freq_khz", "freq_cpu", "active_cores", "heavy_cpu",
    };
    static final int COMPLETE = 0;
    static final int SLOT0 = 1;
    static final int MAX = 5;
    static final int SUM = 6;
    static final int GPU_LOAD = 7;
    static final int GPU_CLOCK = 8;
    static final int CPU_FREQ = 9;
    static final int FREQ_CPU = 10;
    static final int ACTIVE = 11;
    static final int HEAVY = 12;

    private final Platform platform;
    private final Map<String, Trace.Entry> view = new HashMap<>();
    private final long[] prevIdle = new long[4];
    private final long[] prevTotal = new long[4];
    private boolean prevKnown = true;
    private boolean initialised;

    Readings(Trace.Header header) {
        platform = header.platform;
        initialised = !header.initManual;
        for (Trace.Entry e : header.nodes) view.put(e.path(), e);
    }

    /** Fills row (one value per column, NONE where unknown) for the tick. */
    void tick(Trace.Tick t, long[] row) {
        for (Trace.Entry e : t.entries) view.put(e.path(), e);
        for (Trace.Action a : t.actions) if (a.verb() == Trace.Verb.INIT) initialised = true;
        java.util.Arrays.fill(row, NONE);

        // Until init() has selected the GPU nodes every tick ends at its first reading.
        boolean complete = initialised;
        boolean known = true;
        // GPU clock
        Trace.Entry clock = view.get(platform.gpuClockNode);
        if (clock == null || clock.kind() == Trace.Kind.ABSENT) {
            complete = false;
        } else if (clock.kind() == Trace.Kind.LINK) {
            known = false;
        } else {
            long[] v = Scan.signed(clock.content(), 10);
            if (v == null) {
                complete = false;
            } else {
                long mhz = platform.isKgsl() ? v[0] / 1_000_000L : v[0];
                if (mhz == -1) complete = false;
                else row[GPU_CLOCK] = mhz;
            }
        }
        // GPU load
        Trace.Entry load = view.get(platform.gpuLoadNode);
        if (load == null || load.kind() == Trace.Kind.ABSENT) {
            complete = false;
        } else if (load.kind() == Trace.Kind.LINK) {
            known = false;
        } else {
            long pct;
            if (platform.isKgsl()) {
                long[] busyTotal = Scan.unsignedPair(load.content(), 10);
                if (busyTotal == null) {
                    pct = 333;
                } else {
                    long busy = busyTotal[0];
                    long total = busyTotal[1];
                    if (total == 0) pct = 0;
                    else if (Long.compareUnsigned(busy, total) >= 0) pct = 100;
                    else pct = Long.divideUnsigned(busy * 100, total);
                }
            } else {
                long[] v = Scan.unsigned(load.content(), 10);
                pct = v == null ? 333 : v[0];
            }
            if (pct == 333) complete = false;
            else row[GPU_LOAD] = pct;
        }
        // CPU frequency
        int freqCpu = freqCpu();
        row[FREQ_CPU] = freqCpu;
        Trace.Entry freq = freqCpu >= 0 && freqCpu < 8 ? view.get(Platform.cpufreq(freqCpu)) : null;
        if (freq == null || freq.kind() == Trace.Kind.ABSENT) {
            row[CPU_FREQ] = 0;
        } else if (freq.kind() == Trace.Kind.LINK) {
            known = false;
        } else {
            long[] v = Scan.unsigned(freq.content(), 10);
            if (v == null || v[0] == -1L) complete = false;
            else row[CPU_FREQ] = v[0];
        }

        if (!known) {
            row[COMPLETE] = NONE;
        } else {
            row[COMPLETE] = complete ? 1 : 0;
        }
        if (!complete) return;  // an ended tick leaves the samples for the next complete one

        // Slot loads over the interval since the previous complete tick.
        Trace.Entry stat = view.get(Platform.STAT);
        long[] idle = new long[4];
        long[] total = new long[4];
        boolean statKnown = stat == null || stat.kind() != Trace.Kind.LINK;
        if (stat != null && stat.kind() == Trace.Kind.CONTENT) slots(stat.content(), idle, total);
        int active = 0;
        if (statKnown && prevKnown) {
            long max = 0;
            long sum = 0;
            for (int s = 0; s < 4; s++) {
                long dt = total[s] - prevTotal[s];
                long di = idle[s] - prevIdle[s];
                long l = Long.compareUnsigned(total[s], prevTotal[s]) <= 0 || dt <= di ? 0 : (dt - di) * 100 / dt;
                row[SLOT0 + s] = l;
                max = Math.max(max, l);
                sum += l;
                if (l >= 1) active++;
            }
            row[MAX] = max;
            row[SUM] = sum;
        }
        System.arraycopy(idle, 0, prevIdle, 0, 4);
        System.arraycopy(total, 0, prevTotal, 0, 4);
        prevKnown = statKnown;

        if (platform.isKgsl()) {
            row[ACTIVE] = onlineCount();
        } else if (statKnown) {
            row[ACTIVE] = active;
        }
        row[HEAVY] = heavyCpu();
    }

    /** The CPU whose scaling_cur_freq the library reads. */
    private int freqCpu() {
        if (platform.probesOnlineCpu()) {
            Trace.Entry online = view.get(Platform.ONLINE);
            if (online == null || online.kind() != Trace.Kind.CONTENT) return 0;
            byte[] b = online.content();
            int first = digit(b, 2);
            if (first == 3) {
                int second = digit(b, 4);
                return second >= 4 && second <= 7 ? second : 0;
            }
            return first;
        }
        int kernelMax = 3;
        Trace.Entry km = view.get(Platform.KERNEL_MAX);
        if (km != null && km.kind() == Trace.Kind.CONTENT) {
            long[] v = Scan.signed(km.content(), 2);
            if (v != null) kernelMax = (int) v[0];
        }
        if (kernelMax >= 5) return 4;
        if (platform.board.equals("msm8996")) return 2;
        return 0;
    }

    private static int digit(byte[] b, int at) {
        return at < b.length && b[at] >= '0' && b[at] <= '9' ? b[at] - '0' : 0;
    }

    /** Idle and total time of the four slots, as the platform fills them from /proc/stat. */
    private void slots(byte[] stat, long[] idle, long[] total) {
        int next = 0;
        int i = 0;
        while (i < stat.length) {
            int end = i;
            while (end < stat.length && stat[end] != '\n') end++;
            if (end - i > 3 && stat[i] == 'c' && stat[i + 1] == 'p' && stat[i + 2] == 'u' && stat[i + 3] != ' ') {
                int d = stat[i + 3] - '0';
                int slot = -1;
                if (platform.kind == Platform.Kind.EIGHT_CPU) {
                    if (d >= 4 && d <= 7 && next < 4) slot = next++;
                } else if (platform.kind == Platform.Kind.FOUR_CPU) {
                    if (d >= 0 && d <= 3) slot = d;
                } else if (d >= 4 && d <= 7) {
                    slot = d - 4;
                }
                if (slot >= 0) {
                    long[] f = Scan.fields(stat, i + 4, end, 7);
                    long sum = 0;
                    for (long v : f) sum += v;
                    idle[slot] = f[3];
                    total[slot] = sum;
                }
                int last = platform.kind == Platform.Kind.FOUR_CPU ? 3 : 7;
                if (d == last) break;
            }
            i = end + 1;
        }
    }

    private long onlineCount() {
        Trace.Entry s = view.get(Platform.SCHEDSTAT);
        if (s == null || s.kind() == Trace.Kind.ABSENT) return -1;
        if (s.kind() == Trace.Kind.LINK) return NONE;
        int cap = platform.kind == Platform.Kind.FOUR_CPU ? 4 : 8;
        int n = 0;
        byte[] b = s.content();
        for (int i = 0; i < b.length && n < cap; ) {
            int end = i;
            while (end < b.length && b[end] != '\n') end++;
            if (end - i >= 3 && b[i] == 'c' && b[i + 1] == 'p' && b[i + 2] == 'u') {
                if (platform.kind == Platform.Kind.FOUR_CPU || (end - i > 3 && b[i + 3] >= '0' && b[i + 3] <= '7')) n++;
            }
            i = end + 1;
        }
        return n;
    }

    private long heavyCpu() {
        if (platform.heavyTaskFloor() == 0) return 4;
        Trace.Entry h = view.get(Platform.HEAVY);
        if (h == null || h.kind() == Trace.Kind.ABSENT) return 4;
        if (h.kind() == Trace.Kind.LINK) return NONE;
        long[] v = Scan.signed(h.content(), 11);
        return v == null ? 4 : v[0];
    }

    /** Just enough of scanf's number conversions to read the nodes as the library does. */
    static final class Scan {
        private Scan() {}

        /** {value, next position}, or null when the input ends before a number; a non-number reads as 0. */
        static long[] signed(byte[] b, int width) {
            return number(b, 0, width, false);
        }

        static long[] unsigned(byte[] b, int width) {
            return number(b, 0, width, true);
        }

        /** Two numbers; null when the input ends before the first. */
        static long[] unsignedPair(byte[] b, int width) {
            long[] first = number(b, 0, width, true);
            if (first == null) return null;
            if (first[2] == 0) return new long[] {0, 0};
            long[] second = number(b, (int) first[1], width, true);
            return new long[] {first[0], second == null || second[2] == 0 ? 0 : second[0]};
        }

        /** Up to n whitespace-separated numbers from b[from, to); missing ones are 0. */
        static long[] fields(byte[] b, int from, int to, int n) {
            long[] out = new long[n];
            int pos = from;
            for (int k = 0; k < n; k++) {
                while (pos < to && (b[pos] == ' ' || b[pos] == '\t')) pos++;
                long v = 0;
                int start = pos;
                while (pos < to && b[pos] >= '0' && b[pos] <= '9') v = v * 10 + (b[pos++] - '0');
                if (pos == start) break;
                out[k] = v;
            }
            return out;
        }

        private static long[] number(byte[] b, int pos, int width, boolean unsigned) {
            while (pos < b.length && isSpace(b[pos])) pos++;
            if (pos >= b.length) return null;
            int start = pos;
            int limit = Math.min(b.length, pos + width);
            boolean neg = false;
            if (pos < limit && (b[pos] == '-' || b[pos] == '+')) {
                neg = b[pos] == '-';
                pos++;
            }
            long v = 0;
            int digits = 0;
            while (pos < limit && b[pos] >= '0' && b[pos] <= '9') {
                v = v * 10 + (b[pos++] - '0');
                digits++;
            }
            if (digits == 0) return new long[] {0, start, 0};
            return new long[] {neg ? -v : v, pos, 1};
        }

        private static boolean isSpace(byte c) {
            return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == 0x0b || c == 0x0c;
        }
    }
}
