package zelm.workbench;

import java.io.BufferedOutputStream;
import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.Stream;

/** The workbench's command line; tools/zelm is its launcher. */
public final class Workbench {
    private static final String USAGE = String.join("\n",
        "usage: zelm COMMAND ...",
        "  replay INPUT --out DIR [--trigger-limit N] [--gpu-heavy-limit N] [--check] [--no-plot]",
        "        replay a trace or scenario through the library; writes DIR/ticks.csv, timeline.png,",
        "        summary.txt and replay.log",
        "  check INPUT...                 replay each in check mode; fails with a diff on a mismatch",
        "  sweep INPUT --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR]",
        "        one replay per setting, in parallel; LIST is e.g. 2,3,4 or 1-6",
        "  generate SCENARIO [--out FILE] [--loop-to TICKS]   write the scenario's trace",
        "  bench [SCENARIO] [--ticks N] [--runs N]            replay throughput on a long trace",
        "  lay INPUT TICK DIR             write the fixture root of one tick into DIR",
        "  fmt TRACE [--out FILE]         rewrite a trace in the canonical form",
        "  validate INPUT...              check traces and scenarios without replaying",
        "common option: --lib PATH        the library (default: $ZELM_LIB, else the build's)",
        "INPUT is a trace (first line 'zelm-trace 1') or a scenario ('zelm-scenario 1').");

    private final PrintStream out = System.out;
    private final PrintStream err = System.err;
    private final boolean progress = "1".equals(System.getProperty("zelm.progress"));

    public static void main(String[] args) {
        int status;
        try {
            status = new Workbench().dispatch(new ArrayList<>(List.of(args)));
        } catch (BadInput e) {
            System.err.println("zelm: " + e.getMessage());
            status = 2;
        } catch (Usage e) {
            System.err.println("zelm: " + e.getMessage());
            System.err.println(USAGE);
            status = 2;
        } catch (IOException | UncheckedIOException e) {
            System.err.println("zelm: " + e);
            status = 1;
        } catch (InterruptedException e) {
            status = 130;
        } catch (Exception e) {
            System.err.println("zelm: " + e);
            status = 1;
        }
        System.exit(status);
    }

    private static final class Usage extends Exception {
        private static final long serialVersionUID = 1L;

        Usage(String m) {
            super(m);
        }
    }

    /** Options after the command word: flags, valued options and the remaining operands. */
    private static final class Args {
        final List<String> operands = new ArrayList<>();
        final Map<String, String> values = new LinkedHashMap<>();

        Args(List<String> args, List<String> valued, List<String> flags) throws Usage {
            for (int i = 0; i < args.size(); i++) {
                String a = args.get(i);
                if (a.startsWith("--") && a.length() > 2) {
                    if (valued.contains(a)) {
                        if (i + 1 >= args.size()) throw new Usage(a + " needs a value");
                        if (values.put(a, args.get(++i)) != null) throw new Usage(a + " given twice");
                    } else if (flags.contains(a)) {
                        values.put(a, "");
                    } else {
                        throw new Usage("unknown option " + a);
                    }
                } else {
                    operands.add(a);
                }
            }
        }

        boolean has(String k) {
            return values.containsKey(k);
        }

        String get(String k) {
            return values.get(k);
        }

        Integer integer(String k) throws Usage {
            String v = values.get(k);
            if (v == null) return null;
            try {
                return Integer.parseInt(v);
            } catch (NumberFormatException e) {
                throw new Usage(k + " needs a whole number, not '" + v + "'");
            }
        }
    }

    private int dispatch(List<String> args) throws Exception {
        if (args.isEmpty() || args.get(0).equals("--help") || args.get(0).equals("-h")) {
            out.println(USAGE);
            return args.isEmpty() ? 2 : 0;
        }
        String command = args.remove(0);
        switch (command) {
            case "replay": return replay(new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--lib"),
                                                  List.of("--check", "--no-plot")));
            case "check": return check(new Args(args, List.of("--lib"), List.of()));
            case "sweep": return sweep(new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--jobs", "--lib"),
                                                List.of()));
            case "generate": return generate(new Args(args, List.of("--out", "--loop-to"), List.of()));
            case "bench": return bench(new Args(args, List.of("--ticks", "--runs", "--lib"), List.of()));
            case "lay": return lay(new Args(args, List.of(), List.of()));
            case "fmt": return fmt(new Args(args, List.of("--out"), List.of()));
            case "validate": return validate(new Args(args, List.of(), List.of()));
            default: throw new Usage("unknown command '" + command + "'");
        }
    }

    // ------------------------------------------------------------------ replay

    private int replay(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("replay takes one trace or scenario");
        if (!a.has("--out")) throw new Usage("replay needs --out DIR");
        Path input = Path.of(a.operands.get(0));
        Path outDir = Path.of(a.get("--out"));
        String library = library(a);
        boolean check = a.has("--check");
        try (Work work = new Work()) {
            Replay r = Replay.prepare(input, a.operands.get(0), work.dir, true, 0);
            if (check && !r.header.checked) {
                throw new BadInput(a.operands.get(0), 0, "carries no expected reports: check mode needs a trace that says "
                                   + "'checked' or a scenario with 'expect' lines");
            }
            int[] param = param(a, r.header);
            Replay.Result res = r.run(library, param, work.dir.resolve("run"), progress ? ticksProgress(r.ticks) : null);
            endProgress();

            List<int[]> windows = heavyWindows(res, r.ticks);
            List<String> diff = check ? diff(r.expected, res.reports, r.ticks) : List.of();
            List<String> summary = summary(r, res, param, windows, check, diff);
            Files.createDirectories(outDir);
            if (res.failure != null) {
                // A failed replay leaves no CSV or plot that could pass for its own.
                Files.deleteIfExists(outDir.resolve("ticks.csv"));
                Files.deleteIfExists(outDir.resolve("timeline.png"));
            } else {
                writeAtomically(outDir.resolve("ticks.csv"), o -> csv(o, r, res));
                if (!a.has("--no-plot")) {
                    writeAtomically(outDir.resolve("timeline.png"), o -> Timeline.draw(o, r, res, windows));
                }
            }
            writeAtomically(outDir.resolve("replay.log"), o -> Files.copy(res.log, o));
            writeAtomically(outDir.resolve("summary.txt"), o -> {
                for (String s : summary) o.write((s + "\n").getBytes(StandardCharsets.UTF_8));
            });

            for (String s : shortSummary(summary)) out.println(s);
            if (res.failure != null) {
                err.println("zelm: replay of " + r.name + " failed: " + res.failure);
                for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                err.println("  (whole log: " + outDir.resolve("replay.log") + ")");
                return 1;
            }
            out.println("wrote " + outDir + "/: ticks.csv" + (a.has("--no-plot") ? "" : ", timeline.png")
                        + ", summary.txt, replay.log");
            if (!diff.isEmpty()) {
                err.println("zelm: check failed for " + r.name + ": " + (diff.size()) + " line(s) differ (- expected, + replayed):");
                for (String d : diff) err.println(d);
                return 1;
            }
            return 0;
        }
    }

    private int check(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("check takes one or more traces or scenarios");
        String library = library(a);
        int failed = 0;
        for (String name : a.operands) {
            try (Work work = new Work()) {
                Replay r = Replay.prepare(Path.of(name), name, work.dir, false, 0);
                if (!r.header.checked) throw new BadInput(name, 0, "carries no expected reports");
                Replay.Result res = r.run(library, param(a, r.header), work.dir.resolve("run"), null);
                List<String> diff = res.failure == null ? diff(r.expected, res.reports, r.ticks) : List.of();
                if (res.failure != null) {
                    failed++;
                    err.println("FAIL " + name + ": " + res.failure);
                    for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                } else if (!diff.isEmpty()) {
                    failed++;
                    err.println("FAIL " + name + " (- expected, + replayed):");
                    for (String d : diff) err.println(d);
                } else {
                    out.println("ok   " + name + " (" + r.ticks + " ticks, " + countReports(res) + " reports)");
                }
            }
        }
        out.println((a.operands.size() - failed) + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    /** The parameters the replay sets: the command line's, else the trace's, else none. */
    private static int[] param(Args a, Trace.Header h) throws Usage {
        Integer t = a.integer("--trigger-limit");
        Integer g = a.integer("--gpu-heavy-limit");
        if (t == null && g == null) return h.param;
        int[] base = h.param != null ? h.param : new int[] {3, 5};
        return new int[] {t != null ? t : base[0], g != null ? g : base[1]};
    }

    private static String library(Args a) throws BadInput {
        String lib = a.get("--lib");
        if (lib == null) lib = System.getenv("ZELM_LIB");
        if (lib == null || lib.isEmpty()) lib = System.getProperty("zelm.lib", "build/host/libandroid_zelm.so");
        Path p = Path.of(lib).toAbsolutePath();
        if (!Files.isRegularFile(p)) {
            throw new BadInput(lib, 0, "library not found (build it with cmake --build, or give --lib PATH)");
        }
        return p.toString();
    }

    /** [first, last] ticks of each heavy period: from LOAD_HEAVY to the LOAD_NORMAL that ends it. */
    private static List<int[]> heavyWindows(Replay.Result res, int ticks) {
        List<int[]> out = new ArrayList<>();
        int open = -1;
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            for (int v : e.getValue()) {
                if (v == Trace.LOAD_HEAVY && open < 0) open = e.getKey();
                if (v == Trace.LOAD_NORMAL && open > 0) {
                    out.add(new int[] {open, e.getKey()});
                    open = -1;
                }
            }
        }
        if (open > 0) out.add(new int[] {open, ticks + 1});
        return out;
    }

    static List<String> diff(Map<Integer, List<Integer>> expected, Map<Integer, int[]> actual, int ticks) {
        List<String> d = new ArrayList<>();
        TreeMap<Integer, Boolean> all = new TreeMap<>();
        for (Integer t : expected.keySet()) all.put(t, true);
        for (Integer t : actual.keySet()) all.put(t, true);
        for (int t : all.keySet()) {
            String want = names(expected.get(t));
            int[] got = actual.get(t);
            String have = got == null ? "" : names(toList(got));
            if (want.equals(have)) continue;
            if (!want.isEmpty()) d.add("- tick " + t + ": " + want);
            if (!have.isEmpty()) d.add("+ tick " + t + ": " + have);
        }
        return d;
    }

    private static List<Integer> toList(int[] a) {
        List<Integer> l = new ArrayList<>();
        for (int v : a) l.add(v);
        return l;
    }

    private static String names(List<Integer> reports) {
        if (reports == null) return "";
        StringBuilder sb = new StringBuilder();
        for (int v : reports) sb.append(sb.length() > 0 ? " " : "").append(Trace.reportName(v));
        return sb.toString();
    }

    private static int countReports(Replay.Result res) {
        int n = 0;
        for (int[] r : res.reports.values()) n += r.length;
        return n;
    }

    private List<String> summary(Replay r, Replay.Result res, int[] param, List<int[]> windows, boolean check,
                                 List<String> diff) {
        List<String> s = new ArrayList<>();
        s.add("zelm replay: " + r.name + (r.header.title.isEmpty() ? "" : " (" + r.header.title + ")"));
        String interval = r.header.intervalMs > 0 ? ", interval " + r.header.intervalMs + " ms" : "";
        String params = param == null ? "trigger_limit 3, gpu_heavy_limit 5 (library defaults)"
                                      : "trigger_limit " + param[0] + ", gpu_heavy_limit " + param[1];
        s.add("  platform " + r.header.platform.describe() + ", " + r.ticks + " ticks" + interval + ", " + params);
        if (res.failure != null) s.add("  FAILED: " + res.failure);
        int n = countReports(res);
        s.add("  reports: " + (n == 0 ? "none" : n + " (LOAD_HEAVY " + res.count(Trace.LOAD_HEAVY) + ", LOAD_NORMAL "
                                      + res.count(Trace.LOAD_NORMAL) + ", GPU_HEAVY " + res.count(Trace.GPU_HEAVY) + ")"));
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            s.add(String.format("    tick %6d  %s", e.getKey(), names(toList(e.getValue()))));
        }
        long heavy = 0;
        for (int[] w : windows) heavy += w[1] - w[0];
        String time = r.header.intervalMs > 0 ? String.format(" (%.1f s)", heavy * r.header.intervalMs / 1000.0) : "";
        s.add("  heavy: " + heavy + " of " + r.ticks + " ticks" + time + " in " + windows.size() + " window(s)");
        for (int[] w : windows) {
            s.add("    ticks " + w[0] + "-" + (w[1] - 1) + (w[1] > r.ticks ? " (still heavy at the end)" : ""));
        }
        if (res.logLines > 0) s.add("  library log: " + res.logLines + " line(s), see replay.log");
        if (check && res.failure == null) {
            s.add(diff.isEmpty() ? "  check: passed, every tick reported as expected"
                                 : "  check: FAILED, " + diff.size() + " line(s) differ");
        }
        return s;
    }

    /** The summary for the terminal: every report when there are few, else the first and last ones. */
    private static List<String> shortSummary(List<String> full) {
        List<String> reports = new ArrayList<>();
        List<String> out = new ArrayList<>();
        int firstReport = -1;
        for (int i = 0; i < full.size(); i++) {
            if (full.get(i).startsWith("    tick ")) {
                if (firstReport < 0) firstReport = i;
                reports.add(full.get(i));
            }
        }
        if (reports.size() <= 40) return full;
        for (int i = 0; i < full.size(); i++) {
            String line = full.get(i);
            if (!line.startsWith("    tick ")) {
                out.add(line);
            } else if (i - firstReport < 20 || i - firstReport >= reports.size() - 10) {
                out.add(line);
                if (i - firstReport == 19) out.add("    ... " + (reports.size() - 30) + " more in summary.txt");
            }
        }
        return out;
    }

    private static void csv(OutputStream o, Replay r, Replay.Result res) throws IOException {
        BufferedWriter w = new BufferedWriter(new java.io.OutputStreamWriter(o, StandardCharsets.US_ASCII), 1 << 16);
        w.write("tick,t_ms");
        for (String c : Readings.COLUMNS) w.write("," + c);
        w.write(",heavy,reports\n");
        Replay.Table t = r.table;
        boolean heavy = false;
        StringBuilder line = new StringBuilder(128);
        for (int i = 0; i < t.rows; i++) {
            int tick = i + 1;
            int[] rep = res.reports.get(tick);
            if (rep != null) {
                for (int v : rep) {
                    if (v == Trace.LOAD_HEAVY) heavy = true;
                    if (v == Trace.LOAD_NORMAL) heavy = false;
                }
            }
            line.setLength(0);
            line.append(tick).append(',');
            if (t.time(i) != Readings.NONE) line.append(t.time(i));
            for (int c = 0; c < Readings.COLUMNS.length; c++) {
                line.append(',');
                long v = t.get(i, c);
                if (v != Readings.NONE) line.append(v);
            }
            line.append(',').append(heavy ? 1 : 0).append(',');
            if (rep != null) line.append(names(toList(rep)));
            line.append('\n');
            w.write(line.toString());
        }
        w.flush();
    }

    // ------------------------------------------------------------------- sweep

    private int sweep(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("sweep takes one trace or scenario");
        List<Integer> triggers = list(a, "--trigger-limit");
        List<Integer> gpus = list(a, "--gpu-heavy-limit");
        String library = library(a);
        Integer jobsOpt = a.integer("--jobs");
        int settings = triggers.size() * gpus.size();
        int jobs = Math.max(1, Math.min(settings, jobsOpt != null ? jobsOpt : Runtime.getRuntime().availableProcessors()));
        try (Work work = new Work()) {
            Replay r = Replay.prepare(Path.of(a.operands.get(0)), a.operands.get(0), work.dir, false, 0);
            ExecutorService pool = Executors.newFixedThreadPool(jobs);
            List<Future<Replay.Result>> futures = new ArrayList<>();
            AtomicInteger done = new AtomicInteger();
            long started = System.nanoTime();
            int index = 0;
            for (int t : triggers) {
                for (int g : gpus) {
                    Path dir = work.dir.resolve("run-" + index++);
                    futures.add(pool.submit(() -> {
                        Replay.Result res = r.run(library, new int[] {t, g}, dir, null);
                        int d = done.incrementAndGet();
                        if (progress) err.print("\rsweep: " + d + "/" + settings + " replays done");
                        return res;
                    }));
                }
            }
            pool.shutdown();
            List<Replay.Result> results = new ArrayList<>();
            for (Future<Replay.Result> f : futures) results.add(f.get());
            endProgress();
            double seconds = (System.nanoTime() - started) / 1e9;

            List<String[]> rows = new ArrayList<>();
            rows.add(new String[] {"trigger_limit", "gpu_heavy_limit", "LOAD_HEAVY", "LOAD_NORMAL", "GPU_HEAVY",
                                   "heavy_ticks", "first_LOAD_HEAVY", "first_GPU_HEAVY", "status"});
            int failed = 0;
            for (Replay.Result res : results) {
                long heavy = 0;
                for (int[] w : heavyWindows(res, r.ticks)) heavy += w[1] - w[0];
                rows.add(new String[] {
                    Integer.toString(res.param[0]), Integer.toString(res.param[1]),
                    Integer.toString(res.count(Trace.LOAD_HEAVY)), Integer.toString(res.count(Trace.LOAD_NORMAL)),
                    Integer.toString(res.count(Trace.GPU_HEAVY)), Long.toString(heavy),
                    first(res, Trace.LOAD_HEAVY), first(res, Trace.GPU_HEAVY),
                    res.failure == null ? "ok" : "FAILED"});
                if (res.failure != null) {
                    failed++;
                    err.println("zelm: replay with trigger_limit " + res.param[0] + ", gpu_heavy_limit " + res.param[1]
                                + " failed: " + res.failure);
                }
            }
            out.println("sweep of " + r.name + ": " + r.ticks + " ticks, " + settings + " settings, " + jobs
                        + " in parallel, " + String.format("%.1f s", seconds));
            int[] widths = new int[rows.get(0).length];
            for (String[] row : rows) for (int i = 0; i < row.length; i++) widths[i] = Math.max(widths[i], row[i].length());
            for (String[] row : rows) {
                StringBuilder sb = new StringBuilder();
                for (int i = 0; i < row.length; i++) {
                    sb.append(i == 0 ? "" : "  ").append(String.format("%" + widths[i] + "s", row[i]));
                }
                out.println(sb.toString());
            }
            if (a.has("--out")) {
                Path dir = Path.of(a.get("--out"));
                Files.createDirectories(dir);
                writeAtomically(dir.resolve("sweep.csv"), o -> {
                    for (String[] row : rows) o.write((String.join(",", row) + "\n").getBytes(StandardCharsets.US_ASCII));
                });
                out.println("wrote " + dir.resolve("sweep.csv"));
            }
            return failed == 0 ? 0 : 1;
        }
    }

    private static String first(Replay.Result res, int state) {
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            for (int v : e.getValue()) if (v == state) return Integer.toString(e.getKey());
        }
        return "-";
    }

    private static List<Integer> list(Args a, String key) throws Usage {
        String v = a.get(key);
        if (v == null) throw new Usage("sweep needs " + key + " LIST (e.g. 2,3,4 or 1-6)");
        List<Integer> out = new ArrayList<>();
        try {
            for (String part : v.split(",", -1)) {
                int dash = part.indexOf('-', 1);
                if (dash < 0) {
                    out.add(Integer.parseInt(part));
                } else {
                    int from = Integer.parseInt(part.substring(0, dash));
                    int to = Integer.parseInt(part.substring(dash + 1));
                    if (to < from || to - from > 1000) throw new Usage(key + ": bad range " + part);
                    for (int i = from; i <= to; i++) out.add(i);
                }
            }
        } catch (NumberFormatException e) {
            throw new Usage(key + " is a list such as 2,3,4 or 1-6, not '" + v + "'");
        }
        return out;
    }

    // ---------------------------------------------------------------- the rest

    private int generate(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("generate takes one scenario");
        Integer loopTo = a.integer("--loop-to");
        String name = a.operands.get(0);
        Path file = Path.of(name);
        if (!LineInput.firstLine(file, name).startsWith(Scenario.MAGIC)) {
            throw new BadInput(name, 1, "not a zelm scenario: the first line must be '" + Scenario.MAGIC + " 1'");
        }
        Scenario s = Scenario.parse(file, name);
        int loop = loopTo == null ? 0 : loopTo;
        if (a.has("--out")) {
            writeAtomically(Path.of(a.get("--out")), o -> s.generate(new TraceWriter(o), loop));
        } else {
            OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
            s.generate(new TraceWriter(o), loop);
            o.flush();
        }
        return 0;
    }

    private int bench(Args a) throws Exception {
        if (a.operands.size() > 1) throw new Usage("bench takes at most one scenario");
        String name = a.operands.isEmpty()
            ? Path.of(System.getProperty("zelm.home", "."), "scenarios", "heavy-game.scn").toString()
            : a.operands.get(0);
        Integer ticksOpt = a.integer("--ticks");
        Integer runsOpt = a.integer("--runs");
        int ticks = ticksOpt != null ? ticksOpt : 36_000;
        int runs = runsOpt != null ? runsOpt : 3;
        if (ticks < 1 || runs < 1) throw new Usage("--ticks and --runs must be at least 1");
        String library = library(a);
        try (Work work = new Work()) {
            Replay r = Replay.prepare(Path.of(name), name, work.dir, false, ticks);
            out.println("bench: " + name + " looped to " + r.ticks + " ticks (" + Files.size(r.trace) / 1024 + " KiB of trace), "
                        + runs + " run(s), each in a fresh JVM with -Xcheck:jni");
            List<Double> rates = new ArrayList<>();
            for (int i = 0; i < runs; i++) {
                Replay.Result res = r.run(library, null, work.dir.resolve("run-" + i), null);
                if (res.failure != null) {
                    err.println("zelm: bench replay failed: " + res.failure);
                    for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                    return 1;
                }
                double rate = res.ticks / (res.nanos / 1e9);
                rates.add(rate);
                out.println(String.format("  run %d: %d ticks in %.3f s = %.0f ticks/s (%d reports)", i + 1, res.ticks,
                                          res.nanos / 1e9, rate, countReports(res)));
            }
            rates.sort(Comparator.naturalOrder());
            out.println(String.format("bench: median %.0f ticks/s (JVM start, library load and trace check excluded)",
                                      rates.get(rates.size() / 2)));
            return 0;
        }
    }

    private int lay(Args a) throws Exception {
        if (a.operands.size() != 3) throw new Usage("lay takes INPUT TICK DIR");
        String name = a.operands.get(0);
        int tick;
        try {
            tick = Integer.parseInt(a.operands.get(1));
        } catch (NumberFormatException e) {
            throw new Usage("TICK must be a tick number, not '" + a.operands.get(1) + "'");
        }
        try (Work work = new Work()) {
            Replay r = Replay.prepare(Path.of(name), name, work.dir, false, 0);
            if (tick < 0 || tick > r.ticks) throw new BadInput(name, 0, "has ticks 1-" + r.ticks + ", not " + tick);
            Path dir = Path.of(a.operands.get(2));
            Files.createDirectories(dir);
            FixtureRoot root = new FixtureRoot(dir);
            try (TraceReader tr = new TraceReader(r.trace, name)) {
                Trace.Header h = tr.header();
                root.properties(h);
                for (Trace.Entry e : h.nodes) root.lay(e);
                Trace.Tick t;
                while (tick > 0 && (t = tr.next()) != null) {
                    for (Trace.Entry e : t.entries) root.lay(e);
                    if (t.number == tick) break;
                }
            }
            return 0;
        }
    }

    private int fmt(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("fmt takes one trace");
        String name = a.operands.get(0);
        Path file = Path.of(name);
        try (Work work = new Work()) {
            Replay.prepare(file, name, work.dir, false, 0);  // the whole trace is checked before anything is written
            IOConsumer write = o -> {
                try (TraceReader r = new TraceReader(file, name)) {
                    TraceWriter w = new TraceWriter(o);
                    w.header(r.header(), List.of());
                    Trace.Tick t;
                    while ((t = r.next()) != null) w.tick(t);
                    w.end();
                } catch (BadInput e) {
                    throw new IOException(e.getMessage(), e);
                }
            };
            if (a.has("--out")) {
                writeAtomically(Path.of(a.get("--out")), write);
            } else {
                OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
                write.accept(o);
                o.flush();
            }
        }
        return 0;
    }

    private int validate(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("validate takes one or more traces or scenarios");
        for (String name : a.operands) {
            try (Work work = new Work()) {
                Replay r = Replay.prepare(Path.of(name), name, work.dir, false, 0);
                out.println("ok " + name + ": " + r.header.platform.describe() + ", " + r.ticks + " ticks"
                            + (r.header.checked ? ", checked" : ""));
            }
        }
        return 0;
    }

    // ----------------------------------------------------------------- helpers

    private interface IOConsumer {
        void accept(OutputStream o) throws IOException;
    }

    /** Writes a file beside its final name and renames it into place, so no reader sees half of it. */
    private static void writeAtomically(Path file, IOConsumer body) throws IOException {
        Path dir = file.toAbsolutePath().getParent();
        // Created with the usual permissions (not a temp file's 0600): it is the output.
        Path temp = dir.resolve("." + file.getFileName() + "." + ProcessHandle.current().pid() + ".tmp");
        try {
            try (OutputStream o = new BufferedOutputStream(Files.newOutputStream(temp, StandardOpenOption.CREATE_NEW,
                                                                                   StandardOpenOption.WRITE), 1 << 16)) {
                body.accept(o);
            }
            Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temp);
        }
    }

    private java.util.function.IntConsumer ticksProgress(int total) {
        return done -> err.print(String.format("\rreplay: %d/%d ticks (%d%%)", done, total, 100L * done / Math.max(1, total)));
    }

    private void endProgress() {
        if (progress) err.print("\r\033[K");
    }

    /** A private temporary directory, removed with everything in it when closed. */
    private static final class Work implements AutoCloseable {
        final Path dir;

        Work() throws IOException {
            // The fixture root is rewritten on every tick: a memory file system
            // keeps that cheap (a disk's rename and unlink cost far more).
            String base = System.getenv("ZELM_WORK_DIR");
            if (base == null || base.isEmpty()) {
                Path shm = Path.of("/dev/shm");
                base = Files.isDirectory(shm) && Files.isWritable(shm) ? shm.toString() : System.getProperty("java.io.tmpdir");
            }
            dir = Files.createTempDirectory(Path.of(base), "zelm-work-");
            if (System.getenv("ZELM_KEEP_WORK") == null) {
                // Interrupted (Ctrl-C), the JVM still removes it on the way out.
                cleanup = new Thread(() -> {
                    try {
                        delete();
                    } catch (IOException | UncheckedIOException e) {
                        // nothing more can be done while the JVM exits
                    }
                });
                Runtime.getRuntime().addShutdownHook(cleanup);
            }
        }

        private Thread cleanup;

        private void delete() throws IOException {
            if (!Files.exists(dir)) return;
            try (Stream<Path> all = Files.walk(dir)) {
                all.sorted(Comparator.reverseOrder()).forEach(p -> {
                    try {
                        Files.deleteIfExists(p);
                    } catch (IOException e) {
                        throw new UncheckedIOException(e);
                    }
                });
            }
        }

        @Override
        public void close() throws IOException {
            if (cleanup == null) {
                System.err.println("zelm: kept " + dir);
                return;
            }
            delete();
            try {
                Runtime.getRuntime().removeShutdownHook(cleanup);
            } catch (IllegalStateException e) {
                // already shutting down: the hook runs anyway
            }
        }
    }
}
