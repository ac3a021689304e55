package zelm.workbench;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A compact description of a device's life (the platform, then phases of
 * steady load) and the trace it stands for: every node a tick reads, with
 * cumulative /proc/stat and /proc/schedstat counters that stay consistent from
 * tick to tick. The syntax is described in docs/workbench.md.
 */
final class Scenario {
    static final String MAGIC = "zelm-scenario";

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

    final String name;
    String title = "";
    Platform platform;
    int kernelMax = -1;
    int intervalMs = 1000;
    int[] param;
    boolean initManual;
    boolean checked;
    final Map<String, String> links = new LinkedHashMap<>();  // node path -> host target
    final List<Phase> phases = new ArrayList<>();
    final Map<Integer, List<Integer>> expects = new HashMap<>();
    int totalTicks;

    private Scenario(String name) {
        this.name = name;
    }

    int cpus() {
        return Math.min(kernelMax, 7) + 1;
    }

    static Scenario parse(Path file, String name) throws BadInput, IOException {
        Scenario s = new Scenario(name);
        List<String[]> expectLines = new ArrayList<>();
        List<Integer> expectLineNumbers = new ArrayList<>();
        try (LineInput in = new LineInput(file, name)) {
            if (!in.next() || !in.text().equals(MAGIC + " 1")) {
                throw new BadInput(name, 1, "not a zelm scenario: the first line must be '" + MAGIC + " 1'");
            }
            Phase prev = null;
            int platformLine = 0;
            while (in.next()) {
                String line = in.text().strip();
                if (line.isEmpty() || line.startsWith("#")) continue;
                for (int i = 0; i < in.length; i++) {
                    int b = in.line[i] & 0xff;
                    if ((b < 0x20 && b != '\t') || b > 0x7e) {
                        throw in.error(String.format("unexpected byte 0x%02x at column %d", b, i + 1));
                    }
                }
                String[] w = line.split("[ \t]+");
                switch (w[0]) {
                    case "title":
                        s.title = line.substring(5).strip();
                        break;
                    case "platform": {
                        if (w.length < 2 || w.length > 3) throw in.error("platform BOARD, or platform zorvex CHIP");
                        StringBuilder why = new StringBuilder();
                        s.platform = Platform.of(w[1], w.length == 3 ? w[2] : "", why);
                        if (s.platform == null) throw in.error(why.toString());
                        if (s.platform.kind != Platform.Kind.CHIP_FAMILY && w.length == 3) {
                            throw in.error("a chip name is only given on board zorvex");
                        }
                        platformLine = in.number;
                        if (s.kernelMax < 0) s.kernelMax = s.platform.kind == Platform.Kind.FOUR_CPU ? 3 : 7;
                        break;
                    }
                    case "kernel-max":
                        if (!s.phases.isEmpty()) throw in.error("give kernel-max before the first phase");
                        s.kernelMax = intArg(in, w, 0, 63);
                        break;
                    case "interval-ms":
                        s.intervalMs = intArg(in, w, 10, 3_600_000);
                        break;
                    case "param":
                        if (w.length != 3) throw in.error("param TRIGGER_LIMIT GPU_HEAVY_LIMIT");
                        s.param = new int[] {toInt(in, w[1]), toInt(in, w[2])};
                        break;
                    case "init":
                        if (w.length != 2 || !w[1].equals("manual")) throw in.error("the only init line is 'init manual'");
                        s.initManual = true;
                        break;
                    case "link": {
                        if (s.platform == null) throw in.error("give the platform before 'link'");
                        if (w.length != 3) throw in.error("link NODE TARGET, e.g. link stat /proc/stat");
                        List<String> paths = s.nodePaths(in, w[1]);
                        if (paths.size() != 1) throw in.error("link one node at a time");
                        if (!(w[2].startsWith("/proc/") || w[2].startsWith("/sys/")) || w[2].contains("/..")
                                || w[2].contains("/./") || w[2].contains("//")) {
                            throw in.error("a link target must be a plain absolute path under /proc/ or /sys/");
                        }
                        s.links.put(paths.get(0), w[2]);
                        break;
                    }
                    case "phase":
                        if (s.platform == null) throw in.error("give the platform before the first phase");
                        prev = s.phase(in, w, prev);
                        s.phases.add(prev);
                        s.totalTicks += prev.ticks;
                        break;
                    case "expect":
                        expectLines.add(w);
                        expectLineNumbers.add(in.number);
                        break;
                    default:
                        throw in.error("unknown scenario line '" + w[0] + "'");
                }
            }
            if (s.platform == null) throw new BadInput(name, in.number, "no 'platform' line");
            if (s.phases.isEmpty()) throw new BadInput(name, in.number, "no phase");
            if (platformLine == 0) throw new BadInput(name, in.number, "no 'platform' line");
        }
        for (int i = 0; i < expectLines.size(); i++) s.expect(name, expectLineNumbers.get(i), expectLines.get(i));
        return s;
    }

    private void expect(String file, int line, String[] w) throws BadInput {
        checked = true;
        if (w.length == 2 && w[1].equals("none")) return;
        if (w.length < 3) throw new BadInput(file, line, "expect TICKS REPORT..., e.g. expect 14 LOAD_HEAVY, or expect none");
        List<Integer> reports = new ArrayList<>();
        for (int i = 2; i < w.length; i++) {
            int v = Trace.reportValue(w[i]);
            if (v < 0) throw new BadInput(file, line, "unknown report '" + w[i] + "' (LOAD_NORMAL, LOAD_HEAVY or GPU_HEAVY)");
            reports.add(v);
        }
        for (String part : w[1].split(",", -1)) {
            int dash = part.indexOf('-', 1);
            int from;
            int to;
            try {
                from = Integer.parseInt(dash < 0 ? part : part.substring(0, dash));
                to = dash < 0 ? from : Integer.parseInt(part.substring(dash + 1));
            } catch (NumberFormatException e) {
                throw new BadInput(file, line, "ticks are N, N-M or a comma list of them: '" + w[1] + "'");
            }
            if (from < 1 || to < from || to > totalTicks) {
                throw new BadInput(file, line, "tick " + part + " outside the scenario's ticks 1-" + totalTicks);
            }
            for (int t = from; t <= to; t++) expects.computeIfAbsent(t, k -> new ArrayList<>()).addAll(reports);
        }
    }

    private Phase phase(LineInput in, String[] w, Phase prev) throws BadInput {
        int cpus = cpus();
        Phase p = new Phase();
        p.line = in.number;
        if (w.length < 2 || w[1].contains("=")) throw in.error("phase NAME ticks=N [key=value ...]");
        p.name = w[1];
        if (prev == null) {
            p.load = new int[cpus];
            Arrays.fill(p.load, 5);
            p.freq = new long[cpus];
            Arrays.fill(p.freq, 300000);
            p.gpuClock = 200;
            p.gpuLoad = 0;
            p.online = new boolean[cpus];
            Arrays.fill(p.online, true);
            p.onlineText = cpus == 1 ? "0" : "0-" + (cpus - 1);
            p.heavy = 0;
        } else {
            p.load = prev.load.clone();
            p.freq = prev.freq.clone();
            p.gpuClock = prev.gpuClock;
            p.gpuLoad = prev.gpuLoad;
            p.online = prev.online.clone();
            p.onlineText = prev.onlineText;
            p.heavy = prev.heavy;
        }
        Set<String> keys = new LinkedHashSet<>();
        for (int i = 2; i < w.length; i++) {
            int eq = w[i].indexOf('=');
            if (eq <= 0) throw in.error("phase settings are key=value: '" + w[i] + "'");
            String key = w[i].substring(0, eq);
            String value = w[i].substring(eq + 1);
            if (!keys.add(key)) throw in.error(key + " given twice");
            switch (key) {
                case "ticks":
                    p.ticks = toInt(in, value);
                    if (p.ticks < 1) throw in.error("ticks must be at least 1");
                    break;
                case "load": {
                    long[] v = list(in, key, value, cpus, 0, 100);
                    for (int c = 0; c < cpus; c++) p.load[c] = (int) v[c];
                    break;
                }
                case "freq":
                    p.freq = list(in, key, value, cpus, 0, Long.MAX_VALUE);
                    break;
                case "gpu-clock":
                    p.gpuClock = toLong(in, value);
                    break;
                case "gpu-load":
                    p.gpuLoad = (int) list(in, key, value, 1, 0, 100)[0];
                    break;
                case "online":
                    p.online = onlineList(in, value, cpus);
                    p.onlineText = value;
                    break;
                case "heavy":
                    p.heavy = toInt(in, value);
                    break;
                case "absent":
                    for (String alias : value.split(",", -1)) {
                        for (String path : nodePaths(in, alias)) {
                            if (links.containsKey(path)) throw in.error(alias + " is a link in this scenario");
                            p.absent.add(path);
                        }
                    }
                    break;
                case "do":
                    for (String a : value.split(",", -1)) p.actions.add(doAction(in, a));
                    break;
                default:
                    throw in.error("unknown phase setting '" + key + "' (ticks, load, freq, gpu-clock, gpu-load, "
                                   + "online, heavy, absent, do)");
            }
        }
        if (p.ticks == 0) throw in.error("a phase needs ticks=N");
        return p;
    }

    private static Trace.Action doAction(LineInput in, String a) throws BadInput {
        if (a.equals("init") || a.equals("reset")) return new Trace.Action(a, 0, 0);
        String[] p = a.split(":", -1);
        if (p.length == 3 && p[0].equals("param")) return new Trace.Action("param", toInt(in, p[1]), toInt(in, p[2]));
        throw in.error("do=init, do=reset or do=param:T:G, not '" + a + "'");
    }

    /** Node paths of a short name: gpu-clock, gpu-load, cpufreq, cpufreqN, online, stat, schedstat, heavy. */
    private List<String> nodePaths(LineInput in, String alias) throws BadInput {
        switch (alias) {
            case "gpu-clock": return List.of(platform.gpuClockNode);
            case "gpu-load": return List.of(platform.gpuLoadNode);
            case "online": return List.of(Platform.ONLINE);
            case "stat": return List.of(Platform.STAT);
            case "schedstat": return List.of(Platform.SCHEDSTAT);
            case "heavy": return List.of(Platform.HEAVY);
            case "cpufreq": {
                List<String> all = new ArrayList<>();
                for (int c = 0; c < cpus(); c++) all.add(Platform.cpufreq(c));
                return all;
            }
            default:
                if (alias.matches("cpufreq[0-7]") && alias.charAt(7) - '0' < cpus()) {
                    return List.of(Platform.cpufreq(alias.charAt(7) - '0'));
                }
                throw in.error("unknown node '" + alias + "' (gpu-clock, gpu-load, cpufreq, cpufreqN, online, stat, "
                               + "schedstat, heavy)");
        }
    }

    private static long[] list(LineInput in, String key, String value, int n, long min, long max) throws BadInput {
        String[] parts = value.split(",", -1);
        if (parts.length > n) throw in.error(key + " has " + parts.length + " values for " + n + " CPUs");
        long[] out = new long[n];
        for (int i = 0; i < n; i++) {
            long v = toLong(in, parts[Math.min(i, parts.length - 1)]);
            if (v < min || v > max) throw in.error(key + " value " + v + " out of range " + min + "-" + max);
            out[i] = v;
        }
        return out;
    }

    private static boolean[] onlineList(LineInput in, String value, int cpus) throws BadInput {
        boolean[] on = new boolean[cpus];
        for (String part : value.split(",", -1)) {
            String[] r = part.split("-", -1);
            if (r.length > 2) throw in.error("online is a CPU list such as 0-3,6-7: '" + value + "'");
            int from = toInt(in, r[0]);
            int to = r.length == 2 ? toInt(in, r[1]) : from;
            if (from < 0 || to < from || to >= cpus) throw in.error("online CPUs " + part + " outside 0-" + (cpus - 1));
            for (int c = from; c <= to; c++) on[c] = true;
        }
        return on;
    }

    private static int intArg(LineInput in, String[] w, int min, int max) throws BadInput {
        if (w.length != 2) throw in.error(w[0] + " takes one number");
        int v = toInt(in, w[1]);
        if (v < min || v > max) throw in.error(w[0] + " out of range " + min + "-" + max);
        return v;
    }

    private static int toInt(LineInput in, String s) throws BadInput {
        long v = toLong(in, s);
        if (v < Integer.MIN_VALUE || v > Integer.MAX_VALUE) throw in.error("number out of range: " + s);
        return (int) v;
    }

    private static long toLong(LineInput in, String s) throws BadInput {
        try {
            if (s.startsWith("+")) throw new NumberFormatException();
            return Long.parseLong(s);
        } catch (NumberFormatException e) {
            throw in.error("not a number: '" + s + "'");
        }
    }

    // ---------------------------------------------------------------- generation

    /**
     * Writes the trace. With {@code loopTo} above zero the phases repeat until
     * that many ticks (a long trace for benchmarks; it carries no expectations).
     */
    void generate(TraceWriter w, int loopTo) throws IOException {
        Trace.Header h = new Trace.Header();
        h.title = title;
        h.intervalMs = intervalMs;
        h.props.put("ro.board.platform", platform.board);
        if (platform.kind == Platform.Kind.CHIP_FAMILY) h.props.put("ro.chipname", platform.chip);
        h.param = param;
        h.initManual = initManual;
        h.checked = checked && loopTo <= 0;
        h.nodes.add(Trace.Entry.content(Platform.KERNEL_MAX, ascii(kernelMax + "\n")));
        for (Map.Entry<String, String> l : links.entrySet()) h.nodes.add(Trace.Entry.link(l.getKey(), l.getValue()));
        w.header(h, List.of("generated by tools/zelm generate from " + name));

        Counters c = new Counters(cpus(), intervalMs);
        int total = loopTo > 0 ? loopTo : totalTicks;
        int n = 0;
        for (int pass = 0; n < total; pass++) {
            for (Phase p : phases) {
                for (int i = 0; i < p.ticks && n < total; i++) {
                    n++;
                    Trace.Tick t = new Trace.Tick();
                    t.number = n;
                    t.timeMs = (long) (n - 1) * intervalMs;
                    c.advance(p);
                    nodes(p, c, t.entries);
                    if (i == 0 && pass == 0) t.actions.addAll(p.actions);
                    if (loopTo <= 0) t.expects.addAll(expects.getOrDefault(n, List.of()));
                    w.tick(t);
                }
            }
            if (loopTo <= 0) break;
        }
        w.end();
    }

    private void nodes(Phase p, Counters c, List<Trace.Entry> out) {
        Map<String, byte[]> m = new LinkedHashMap<>();
        if (platform.isKgsl()) {
            m.put(platform.gpuClockNode, ascii(p.gpuClock * 1_000_000L + "\n"));
            long total = (long) intervalMs * 1000;
            long busy = total * p.gpuLoad / 100;
            m.put(platform.gpuLoadNode, ascii(String.format("%7d %7d\n", busy, total)));
        } else {
            m.put(platform.gpuClockNode, ascii(p.gpuClock + "\n"));
            m.put(platform.gpuLoadNode, ascii(p.gpuLoad + "\n"));
        }
        for (int cpu = 0; cpu < cpus(); cpu++) m.put(Platform.cpufreq(cpu), ascii(p.freq[cpu] + "\n"));
        m.put(Platform.ONLINE, ascii(p.onlineText + "\n"));
        m.put(Platform.STAT, c.procStat(p));
        m.put(Platform.SCHEDSTAT, c.schedstat(p));
        m.put(Platform.HEAVY, ascii(p.heavy + "\n"));
        for (Map.Entry<String, byte[]> e : m.entrySet()) {
            if (links.containsKey(e.getKey())) continue;
            out.add(p.absent.contains(e.getKey()) ? Trace.Entry.absent(e.getKey())
                                                  : Trace.Entry.content(e.getKey(), e.getValue()));
        }
    }

    static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    /**
     * Cumulative per-CPU counters in USER_HZ (100 a second). Each tick adds one
     * interval's jiffies to every online CPU, split into busy and idle time by
     * the phase's load; offline CPUs keep their counters and have no line.
     */
    static final class Counters {
        final int cpus;
        final long jiffies;  // per CPU per tick
        final long[][] cpu;  // user nice system idle iowait irq softirq
        final long[] runNs;
        final long[] waitNs;
        final long[] slices;
        long ticks;
        long ctxt = 1_234_567;
        long processes = 23_456;
        long intr = 4_567_890;
        long softirqs = 987_654;

        Counters(int cpus, int intervalMs) {
            this.cpus = cpus;
            this.jiffies = Math.max(1, intervalMs / 10);
            cpu = new long[cpus][7];
            runNs = new long[cpus];
            waitNs = new long[cpus];
            slices = new long[cpus];
            // A device some twenty minutes after boot, mostly idle until now.
            for (int i = 0; i < cpus; i++) {
                cpu[i] = new long[] {4000 + 137L * i, 20, 1800 + 53L * i, 60000 + 211L * i, 300, 40, 25};
                runNs[i] = (cpu[i][0] + cpu[i][2]) * 10_000_000L;
                waitNs[i] = runNs[i] / 7;
                slices[i] = 20_000 + 311L * i;
            }
        }

        void advance(Phase p) {
            ticks++;
            for (int i = 0; i < cpus; i++) {
                if (!p.online[i]) continue;
                long busy = (p.load[i] * jiffies + 50) / 100;
                long user = busy * 70 / 100;
                long system = busy * 20 / 100;
                long softirq = busy * 5 / 100;
                long irq = busy * 2 / 100;
                long nice = busy - user - system - softirq - irq;
                cpu[i][0] += user;
                cpu[i][1] += nice;
                cpu[i][2] += system;
                cpu[i][3] += jiffies - busy;
                cpu[i][5] += irq;
                cpu[i][6] += softirq;
                runNs[i] += busy * 10_000_000L;
                waitNs[i] += busy * 1_300_000L;
                slices[i] += 1 + busy / 4;
                ctxt += 40 + busy * 3;
                intr += 25 + busy;
                softirqs += 10 + busy / 2;
            }
            processes += 3;
        }

        byte[] procStat(Phase p) {
            StringBuilder sb = new StringBuilder(1024);
            long[] sum = new long[7];
            for (int i = 0; i < cpus; i++) for (int k = 0; k < 7; k++) sum[k] += cpu[i][k];
            sb.append("cpu ");
            for (long v : sum) sb.append(' ').append(v);
            sb.append(" 0 0 0\n");
            for (int i = 0; i < cpus; i++) {
                if (!p.online[i]) continue;
                sb.append("cpu").append(i);
                for (long v : cpu[i]) sb.append(' ').append(v);
                sb.append(" 0 0 0\n");
            }
            sb.append("intr ").append(intr).append(" 0 0 0 0 ").append(intr / 3).append(" 0 0 0 0 ")
              .append(intr / 5).append(" 0 0 0 0 0 0 0\n");
            sb.append("ctxt ").append(ctxt).append('\n');
            sb.append("btime 1700000000\n");
            sb.append("processes ").append(processes).append('\n');
            int running = 1;
            for (int i = 0; i < cpus; i++) if (p.online[i] && p.load[i] >= 50) running++;
            sb.append("procs_running ").append(running).append('\n');
            sb.append("procs_blocked 0\n");
            sb.append("softirq ").append(softirqs).append(" 0 ").append(softirqs / 4).append(" 0 ")
              .append(softirqs / 3).append(" 0 0 ").append(softirqs / 6).append(" 0 0 0\n");
            return ascii(sb.toString());
        }

        byte[] schedstat(Phase p) {
            StringBuilder sb = new StringBuilder(1024);
            sb.append("version 15\n");
            sb.append("timestamp ").append(4_294_937_296L + 120_000 + ticks * jiffies).append('\n');
            for (int i = 0; i < cpus; i++) {
                if (!p.online[i]) continue;
                sb.append("cpu").append(i).append(" 0 0 0 0 0 0 ").append(runNs[i]).append(' ')
                  .append(waitNs[i]).append(' ').append(slices[i]).append('\n');
                // One scheduling domain, its counters shortened: the trace stays
                // small and the lines keep the kernel's shape.
                int cluster = cpus > 4 ? (i < 4 ? 0x0f : 0xf0) : (1 << cpus) - 1;
                sb.append("domain0 ").append(String.format("%02x", cluster)).append(' ').append(slices[i] / 9)
                  .append(" 0 0 ").append(slices[i] / 31).append(" 0 0 0 0\n");
            }
            return ascii(sb.toString());
        }
    }
}
