package zelm.workbench.trace;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.LineInput;
import zelm.workbench.trace.Scenario.Phase;

/** Reads a scenario file (docs/workbench.md), checking every line; a fault is a {@link BadInput} naming the line. */
public final class ScenarioParser {
    private ScenarioParser() {}

    /** Reads a scenario for the library {@code description} describes: its platforms and node paths. */
    public static Scenario parse(Path file, String name, Description description) throws BadInput, IOException {
        Scenario s = new Scenario(name);
        List<String[]> expectLines = new ArrayList<>();
        List<Integer> expectLineNumbers = new ArrayList<>();
        try (LineInput in = new LineInput(file, name)) {
            boolean any = in.next();
            if (any && in.text().equals(Scenario.MAGIC + " 1\r")) {
                throw in.error("carriage return at the end of the line: the file has CRLF line ends; convert them to LF");
            }
            if (!any || !in.text().equals(Scenario.MAGIC + " 1")) {
                throw new BadInput(name, 1, "not a zelm scenario: the first line must be '" + Scenario.MAGIC + " 1'");
            }
            Phase prev = null;
            int platformLine = 0;
            while (in.next()) {
                if (in.length > 0 && in.line[in.length - 1] == '\r') {
                    throw in.error("carriage return at the end of the line: the file has CRLF line ends; convert them to LF");
                }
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
                        List<String> chipBoards = Platform.chipBoards(description);
                        if (w.length < 2 || w.length > 3) {
                            throw in.error("platform BOARD" + (chipBoards.isEmpty() ? ""
                                : ", or platform " + String.join("|", chipBoards) + " CHIP"));
                        }
                        StringBuilder why = new StringBuilder();
                        s.platform = Platform.of(description, w[1], w.length == 3 ? w[2] : "", why);
                        if (s.platform == null) throw in.error(why.toString());
                        if (s.platform.chipRow == null && w.length == 3) {
                            throw in.error("a chip name is only given on board " + String.join(" or ", chipBoards));
                        }
                        String cannot = SyntheticDevice.cannotGenerate(s.platform);
                        if (cannot != null) throw in.error(cannot);
                        platformLine = in.number;
                        if (s.kernelMax < 0) s.kernelMax = s.platform.defaultKernelMax();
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
                        s.param = new Limits(toInt(in, w[1]), toInt(in, w[2]));
                        break;
                    case "init":
                        if (w.length != 2 || !w[1].equals("manual")) throw in.error("the only init line is 'init manual'");
                        s.initManual = true;
                        break;
                    case "link": {
                        if (s.platform == null) throw in.error("give the platform before 'link'");
                        if (w.length != 3) throw in.error("link NODE TARGET, e.g. link stat /proc/stat");
                        List<String> paths = nodePaths(s, in, w[1]);
                        if (paths.size() != 1) throw in.error("link one node at a time");
                        String why = HostLink.check(paths.get(0), w[2]);
                        if (why != null) throw in.error(why);
                        s.links.put(paths.get(0), w[2]);
                        break;
                    }
                    case "phase":
                        if (s.platform == null) throw in.error("give the platform before the first phase");
                        prev = phase(s, in, w, prev);
                        s.phases.add(prev);
                        // Tick numbers of a trace are int: the sum must stay one.
                        long total = (long) s.totalTicks + prev.ticks;
                        if (total > Integer.MAX_VALUE) {
                            throw in.error("the phases add up to " + total + " ticks, more than a trace holds ("
                                           + Integer.MAX_VALUE + ")");
                        }
                        s.totalTicks = (int) total;
                        break;
                    case "label": {
                        String why = s.labels.add(java.util.Arrays.copyOfRange(w, 1, w.length));
                        if (why != null) throw in.error(why);
                        break;
                    }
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
        for (int i = 0; i < expectLines.size(); i++) expect(s, name, expectLineNumbers.get(i), expectLines.get(i));
        return s;
    }

    private static void expect(Scenario s, String file, int line, String[] w) throws BadInput {
        s.checked = true;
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
            if (from < 1 || to < from || to > s.totalTicks) {
                throw new BadInput(file, line, "tick " + part + " outside the scenario's ticks 1-" + s.totalTicks);
            }
            s.expects.add(new Scenario.Expect(from, to, List.copyOf(reports)));
        }
    }

    private static Phase phase(Scenario s, LineInput in, String[] w, Phase prev) throws BadInput {
        int cpus = s.cpus();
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
                        for (String path : nodePaths(s, in, alias)) {
                            if (s.links.containsKey(path)) throw in.error(alias + " is a link in this scenario");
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
        if (a.equals("init")) return Trace.Action.init();
        if (a.equals("reset")) return Trace.Action.reset();
        String[] p = a.split(":", -1);
        if (p.length == 3 && p[0].equals("param")) return Trace.Action.param(new Limits(toInt(in, p[1]), toInt(in, p[2])));
        throw in.error("do=init, do=reset or do=param:T:G, not '" + a + "'");
    }

    /** Node paths of a short name: gpu-clock, gpu-load, cpufreq, cpufreqN, online, stat, schedstat, heavy. */
    private static List<String> nodePaths(Scenario s, LineInput in, String alias) throws BadInput {
        Platform platform = s.platform;
        Description.Nodes nodes = platform.description.nodes();
        int cpus = s.cpus();
        switch (alias) {
            case "gpu-clock": return List.of(platform.gpuClockNode);
            case "gpu-load": return List.of(platform.gpuLoadNode);
            case "online": return List.of(nodes.online());
            case "stat": return List.of(nodes.stat());
            case "schedstat": return List.of(nodes.schedstat());
            case "heavy": return List.of(nodes.heavyTaskCpu());
            case "cpufreq": return nodes.cpufreq().subList(0, cpus);
            default:
                if (alias.matches("cpufreq(0|[1-9][0-9]?)") && Integer.parseInt(alias.substring(7)) < cpus) {
                    return List.of(nodes.cpufreq().get(Integer.parseInt(alias.substring(7))));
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

}
