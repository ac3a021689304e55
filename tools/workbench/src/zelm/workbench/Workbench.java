package zelm.workbench;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;

/** The workbench's command line and its commands; tools/zelm is its launcher. */
public final class Workbench {
    static final String VERSION = "zelm workbench 1.1 (trace format " + Trace.VERSION + ", scenario format 1)";

    /** Exit statuses: see docs/workbench.md. */
    static final int OK = 0;
    static final int FAILED = 1;
    static final int BAD_INPUT = 2;
    static final int INTERRUPTED = 130;

    private static final Map<String, String> HELP = new LinkedHashMap<>();
    static {
        HELP.put("replay", String.join("\n",
            "usage: zelm replay INPUT --out DIR [--trigger-limit N] [--gpu-heavy-limit N] [--check] [--no-plot]",
            "                   [--tick-timeout SECONDS] [--lib PATH]",
            "  replay a trace or scenario through the library; writes DIR/ticks.csv, timeline.png,",
            "  summary.txt and replay.log, as one set (a failed run leaves its summary and log only)"));
        HELP.put("check", String.join("\n",
            "usage: zelm check INPUT... [--jobs N] [--tick-timeout SECONDS] [--lib PATH]",
            "  replay each in check mode, in parallel; a diff for each mismatch, then 'N passed, M failed'"));
        HELP.put("sweep", String.join("\n",
            "usage: zelm sweep INPUT --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR]",
            "                  [--tick-timeout SECONDS] [--lib PATH]",
            "  one replay per setting, in parallel; LIST is e.g. 2,3,4 or 1-6 (repeats dropped)"));
        HELP.put("generate", String.join("\n",
            "usage: zelm generate SCENARIO [--out FILE] [--loop-to TICKS]",
            "  write the scenario's trace (to standard output without --out)"));
        HELP.put("bench", String.join("\n",
            "usage: zelm bench [SCENARIO] [--ticks N] [--runs N] [--tick-timeout SECONDS] [--lib PATH]",
            "  replay throughput on a long trace (default: scenarios/heavy-game.scn looped to 36000 ticks)"));
        HELP.put("lay", String.join("\n",
            "usage: zelm lay INPUT TICK DIR",
            "  write the fixture root of one tick into DIR, a new or empty directory"));
        HELP.put("fmt", String.join("\n",
            "usage: zelm fmt TRACE [--out FILE]",
            "  rewrite a trace in the canonical form, its comments kept"));
        HELP.put("validate", String.join("\n",
            "usage: zelm validate INPUT...",
            "  check traces and scenarios without replaying, then 'N passed, M failed'"));
        HELP.put("help", String.join("\n",
            "usage: zelm help [COMMAND]",
            "  this text, or a command's"));
    }

    private static final String USAGE = String.join("\n",
        "usage: zelm COMMAND ...        (zelm help COMMAND, or zelm COMMAND --help, for one command)",
        "  replay INPUT --out DIR [--trigger-limit N] [--gpu-heavy-limit N] [--check] [--no-plot]",
        "        replay a trace or scenario through the library; writes DIR/ticks.csv, timeline.png,",
        "        summary.txt and replay.log",
        "  check INPUT... [--jobs N]       replay each in check mode; fails with a diff on a mismatch",
        "  sweep INPUT --trigger-limit LIST --gpu-heavy-limit LIST [--jobs N] [--out DIR]",
        "        one replay per setting, in parallel; LIST is e.g. 2,3,4 or 1-6",
        "  generate SCENARIO [--out FILE] [--loop-to TICKS]   write the scenario's trace",
        "  bench [SCENARIO] [--ticks N] [--runs N]            replay throughput on a long trace",
        "  lay INPUT TICK DIR             write the fixture root of one tick into DIR (new or empty)",
        "  fmt TRACE [--out FILE]         rewrite a trace in the canonical form",
        "  validate INPUT...              check traces and scenarios without replaying",
        "  help [COMMAND], --help, --version",
        "common options: --lib PATH (the library; default $ZELM_LIB, else the build's),",
        "  --tick-timeout SECONDS (how long one tick may take; default 10), --name=VALUE as well as --name VALUE",
        "INPUT is a trace (first line 'zelm-trace 1', also gzip-compressed) or a scenario ('zelm-scenario 1');",
        "'-' reads it from standard input.",
        "exit status: 0 ok; 1 a check or a run failed; 2 bad input or usage; 130 interrupted");

    private final PrintStream out = System.out;
    private final PrintStream err = System.err;
    private final boolean progress = "1".equals(System.getProperty("zelm.progress"));
    private String usageFor = null;  // the command whose usage a usage error shows

    public static void main(String[] args) {
        Workbench w = new Workbench();
        int status;
        try {
            status = w.dispatch(new ArrayList<>(List.of(args)));
        } catch (BadInput e) {
            report("zelm: " + e.getMessage());
            status = BAD_INPUT;
        } catch (Usage e) {
            report("zelm: " + e.getMessage());
            report(w.usageFor != null ? HELP.get(w.usageFor) : USAGE);
            status = BAD_INPUT;
        } catch (InterruptedException e) {
            status = INTERRUPTED;
        } catch (IOException | UncheckedIOException e) {
            report("zelm: " + e);
            status = FAILED;
        } catch (Exception e) {
            report("zelm: " + e);
            status = FAILED;
        }
        System.out.flush();
        System.exit(status);
    }

    /** What main prints for a failure, unless the tool is ending (a signal): then its runs fail for that alone. */
    private static void report(String message) {
        if (!Shutdown.ending()) System.err.println(message);
    }

    private int dispatch(List<String> args) throws Exception {
        if (args.isEmpty()) {
            err.println(USAGE);
            return BAD_INPUT;
        }
        String command = args.remove(0);
        switch (command) {
            case "--help", "-h" -> {
                out.println(USAGE);
                return OK;
            }
            case "--version" -> {
                out.println(VERSION);
                return OK;
            }
            case "help" -> {
                if (args.isEmpty()) {
                    out.println(USAGE);
                    return OK;
                }
                if (args.size() > 1 || !HELP.containsKey(args.get(0))) throw new Usage("no command '" + String.join(" ", args) + "'");
                out.println(HELP.get(args.get(0)));
                return OK;
            }
            default -> {
            }
        }
        if (!HELP.containsKey(command)) throw new Usage("unknown command '" + command + "'");
        usageFor = command;
        Args a = switch (command) {
            case "replay" -> new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--lib", "--tick-timeout"),
                                      List.of("--check", "--no-plot"));
            case "check" -> new Args(args, List.of("--lib", "--tick-timeout", "--jobs"), List.of());
            case "sweep" -> new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--jobs", "--lib",
                                                   "--tick-timeout"), List.of());
            case "generate" -> new Args(args, List.of("--out", "--loop-to"), List.of());
            case "bench" -> new Args(args, List.of("--ticks", "--runs", "--lib", "--tick-timeout"), List.of());
            case "fmt" -> new Args(args, List.of("--out"), List.of());
            default -> new Args(args, List.of(), List.of());
        };
        if (a.help) {
            out.println(HELP.get(command));
            return OK;
        }
        switch (command) {
            case "replay": return replay(a);
            case "check": return check(a);
            case "sweep": return sweep(a);
            case "generate": return generate(a);
            case "bench": return bench(a);
            case "lay": return lay(a);
            case "fmt": return fmt(a);
            case "validate": return validate(a);
            default: throw new Usage("unknown command '" + command + "'");
        }
    }

    /** Reads an input through, checking all of it, and says what looks wrong in it without stopping. */
    private Replay prepare(String name, Path work, boolean readings, int loopTo) throws BadInput, IOException {
        Replay r = Replay.prepare(name, work, readings, loopTo);
        for (String w : r.warnings) err.println("zelm: warning: " + w);
        return r;
    }

    private int replay(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("replay takes one trace or scenario");
        if (!a.has("--out")) throw new Usage("replay needs --out DIR");
        String name = a.operands.get(0);
        String library = library(a);
        boolean check = a.has("--check");
        long deadline = tickDeadline(a);
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, true, 0);
            r.tickDeadlineMs = deadline;
            if (check && !r.header.checked) {
                throw new BadInput(name, 0, "carries no expected reports: check mode needs a trace that says "
                                   + "'checked' or a scenario with 'expect' lines");
            }
            Limits param = limits(a, r.header);
            try (OutputDir outDir = OutputDir.take(a.get("--out"), List.of("ticks.csv", "timeline.png", "summary.txt", "replay.log"))) {
                Replay.Result res = r.run(library, param, work.dir.resolve("run"), progress ? ticksProgress(r.ticks) : null);
                endProgress();

                List<ReplayReport.Window> windows = ReplayReport.heavyWindows(res, r.ticks);
                List<String> diff = check ? ReplayReport.diff(r.expected, res.reports, r.ticks) : List.of();
                List<String> summary = ReplayReport.summary(r, res, param, windows, check, diff);
                // A failed replay leaves no CSV or plot that could pass for its own.
                if (res.failure == null) {
                    outDir.write("ticks.csv", o -> ReplayReport.csv(o, r, res));
                    if (!a.has("--no-plot")) outDir.write("timeline.png", o -> Timeline.draw(o, r, res, windows));
                }
                outDir.write("replay.log", o -> Files.copy(res.log, o));
                outDir.write("summary.txt", o -> {
                    for (String s : summary) o.write((s + "\n").getBytes(StandardCharsets.UTF_8));
                });
                outDir.commit();

                for (String s : ReplayReport.shortSummary(summary)) out.println(s);
                if (res.failure != null) {
                    err.println("zelm: replay of " + r.name + " failed: " + res.failure);
                    for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                    err.println("  (whole log: " + outDir.dir.resolve("replay.log") + ")");
                    return FAILED;
                }
                out.println("wrote " + outDir.dir + "/: ticks.csv" + (a.has("--no-plot") ? "" : ", timeline.png")
                            + ", summary.txt, replay.log");
                if (!diff.isEmpty()) {
                    err.println("zelm: check failed for " + r.name + ": " + (diff.size()) + " line(s) differ (- expected, + replayed):");
                    for (String d : diff) err.println(d);
                    return FAILED;
                }
                return OK;
            }
        }
    }

    /** What one input of check or validate came to: its status, and its lines for stdout and stderr. */
    private record Outcome(int status, List<String> out, List<String> err) {}

    private int check(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("check takes one or more traces or scenarios");
        String library = library(a);
        long deadline = tickDeadline(a);
        int jobs = jobs(a, a.operands.size());
        Integer t = limitOption(a, "--trigger-limit");
        Integer g = limitOption(a, "--gpu-heavy-limit");
        ExecutorService pool = Executors.newFixedThreadPool(jobs);
        try {
            List<Future<Outcome>> futures = new ArrayList<>();
            for (String name : a.operands) {
                futures.add(pool.submit(() -> {
                    List<String> o = new ArrayList<>();
                    List<String> e = new ArrayList<>();
                    try (WorkDir work = new WorkDir()) {
                        Replay r = Replay.prepare(name, work.dir, false, 0);
                        for (String w : r.warnings) e.add("zelm: warning: " + w);
                        r.tickDeadlineMs = deadline;
                        if (!r.header.checked) throw new BadInput(name, 0, "carries no expected reports");
                        Limits param = t == null && g == null ? r.header.param
                            : (r.header.param != null ? r.header.param : Limits.LIBRARY_DEFAULTS).with(t, g);
                        Replay.Result res = r.run(library, param, work.dir.resolve("run"), null);
                        List<String> diff = res.failure == null ? ReplayReport.diff(r.expected, res.reports, r.ticks) : List.of();
                        if (res.failure != null) {
                            e.add("FAIL " + name + ": " + res.failure);
                            for (String s : Replay.tail(res.log, 15)) e.add("  | " + s);
                            return new Outcome(FAILED, o, e);
                        }
                        if (!diff.isEmpty()) {
                            e.add("FAIL " + name + " (- expected, + replayed):");
                            e.addAll(diff);
                            return new Outcome(FAILED, o, e);
                        }
                        o.add("ok   " + name + " (" + r.ticks + " ticks, " + ReplayReport.countReports(res) + " reports)");
                        return new Outcome(OK, o, e);
                    } catch (BadInput bad) {
                        e.add("zelm: " + bad.getMessage());
                        return new Outcome(BAD_INPUT, o, e);
                    }
                }));
            }
            return finish(futures);
        } finally {
            pool.shutdownNow();
        }
    }

    /** Prints each input's outcome in the order given, then the count; the status is the worst of them. */
    private int finish(List<Future<Outcome>> futures) throws InterruptedException, IOException {
        int passed = 0;
        int failed = 0;
        int status = OK;
        for (Future<Outcome> f : futures) {
            Outcome o;
            try {
                o = f.get();
            } catch (ExecutionException e) {
                Throwable c = e.getCause();
                if (c instanceof IOException io) throw io;
                if (c instanceof InterruptedException ie) throw ie;
                if (c instanceof RuntimeException re) throw re;
                throw new IOException(c);
            }
            for (String s : o.out()) out.println(s);
            for (String s : o.err()) err.println(s);
            if (o.status() == OK) passed++;
            else failed++;
            status = Math.max(status, o.status());
        }
        out.println(passed + " passed, " + failed + " failed");
        return status;
    }

    /** --jobs N: at least 1; default one per processor; never more than there is work for. */
    private static int jobs(Args a, int work) throws Usage {
        Integer jobs = a.integer("--jobs");
        if (jobs != null && jobs < 1) throw new Usage("--jobs must be at least 1, not " + jobs);
        return Math.max(1, Math.min(work, jobs != null ? jobs : Runtime.getRuntime().availableProcessors()));
    }

    /** A limit given on the command line; a negative one is likely a slip, and said so. */
    private Integer limitOption(Args a, String key) throws Usage {
        Integer v = a.integer(key);
        if (v != null && v < 0) warnNegative(key, v);
        return v;
    }

    private void warnNegative(String key, int v) {
        err.println("zelm: warning: " + key + " " + v + " is negative: the library takes it as it is (every streak exceeds it)");
    }

    /** The limits the replay sets: the command line's over the trace's, else none (the library's own). */
    private Limits limits(Args a, Trace.Header h) throws Usage {
        Integer t = limitOption(a, "--trigger-limit");
        Integer g = limitOption(a, "--gpu-heavy-limit");
        if (t == null && g == null) return h.param;
        return (h.param != null ? h.param : Limits.LIBRARY_DEFAULTS).with(t, g);
    }

    /** --tick-timeout SECONDS: how long one tick may take before the replay is stopped (default 10 s). */
    private static long tickDeadline(Args a) throws Usage {
        String v = a.get("--tick-timeout");
        if (v == null) return 10_000;
        try {
            double s = Double.parseDouble(v);
            if (s > 0 && s <= 86_400) return Math.max(1, Math.round(s * 1000));
        } catch (NumberFormatException e) {
            // the message below
        }
        throw new Usage("--tick-timeout needs seconds above 0 (at most 86400), not '" + v + "'");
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

    private int sweep(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("sweep takes one trace or scenario");
        List<Integer> triggers = list(a, "--trigger-limit");
        List<Integer> gpus = list(a, "--gpu-heavy-limit");
        String library = library(a);
        long deadline = tickDeadline(a);
        int settings = triggers.size() * gpus.size();
        int jobs = jobs(a, settings);
        String name = a.operands.get(0);
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, false, 0);
            r.tickDeadlineMs = deadline;
            try (OutputDir outDir = a.has("--out") ? OutputDir.take(a.get("--out"), List.of("sweep.csv")) : null) {
                ExecutorService pool = Executors.newFixedThreadPool(jobs);
                List<Future<Replay.Result>> futures = new ArrayList<>();
                AtomicInteger done = new AtomicInteger();
                long started = System.nanoTime();
                int index = 0;
                for (int t : triggers) {
                    for (int g : gpus) {
                        Path dir = work.dir.resolve("run-" + index++);
                        futures.add(pool.submit(() -> {
                            Replay.Result res = r.run(library, new Limits(t, g), dir, null);
                            int d = done.incrementAndGet();
                            if (progress) err.print("\rsweep: " + d + "/" + settings + " replays done");
                            return res;
                        }));
                    }
                }
                pool.shutdown();
                List<Replay.Result> results = new ArrayList<>();
                try {
                    for (Future<Replay.Result> f : futures) results.add(f.get());
                } catch (ExecutionException e) {
                    pool.shutdownNow();
                    if (e.getCause() instanceof IOException io) throw io;
                    throw e;
                }
                endProgress();
                double seconds = (System.nanoTime() - started) / 1e9;

                Sweep table = new Sweep();
                int failed = 0;
                for (Replay.Result res : results) {
                    table.add(r, res);
                    if (res.failure != null) {
                        failed++;
                        err.println("zelm: replay with " + res.param.describe() + " failed: " + res.failure);
                    }
                }
                out.println("sweep of " + r.name + ": " + r.ticks + " ticks, " + settings + " settings, " + jobs
                            + " in parallel, " + String.format("%.1f s", seconds));
                table.print(out);
                if (outDir != null) {
                    outDir.write("sweep.csv", table::csv);
                    outDir.commit();
                    out.println("wrote " + outDir.dir.resolve("sweep.csv"));
                }
                return failed == 0 ? OK : FAILED;
            }
        }
    }

    /** A sweep's list of values, each once, in the order first given. */
    private List<Integer> list(Args a, String key) throws Usage {
        String v = a.get(key);
        if (v == null) throw new Usage("sweep needs " + key + " LIST (e.g. 2,3,4 or 1-6)");
        LinkedHashSet<Integer> out = new LinkedHashSet<>();
        try {
            for (String part : v.split(",", -1)) {
                int dash = part.indexOf('-', 1);
                if (dash < 0) {
                    out.add(Integer.parseInt(part));
                } else {
                    int from = Integer.parseInt(part.substring(0, dash));
                    int to = Integer.parseInt(part.substring(dash + 1));
                    if (to < from || (long) to - from > 1000) throw new Usage(key + ": bad range " + part);
                    for (long i = from; i <= to; i++) out.add((int) i);
                }
            }
        } catch (NumberFormatException e) {
            throw new Usage(key + " is a list such as 2,3,4 or 1-6, not '" + v + "'");
        }
        for (int x : out) {
            if (x < 0) {
                warnNegative(key, x);
                break;
            }
        }
        return new ArrayList<>(out);
    }

    private int generate(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("generate takes one scenario");
        Integer loopTo = a.integer("--loop-to");
        if (loopTo != null && loopTo < 1) throw new Usage("--loop-to must be at least 1, not " + loopTo);
        String name = a.operands.get(0);
        try (WorkDir work = new WorkDir()) {
            Path file = InputFile.resolve(name, work.dir);
            if (!LineInput.firstLine(file, name).startsWith(Scenario.MAGIC)) {
                // The same check as the parser's, with the usual reasons named (a BOM, CRLF, ...).
                ScenarioParser.parse(file, name);
            }
            SyntheticDevice device = new SyntheticDevice(ScenarioParser.parse(file, name));
            int loop = loopTo == null ? 0 : loopTo;
            if (a.has("--out")) {
                Path target = Path.of(a.get("--out")).toAbsolutePath();
                if (Files.isDirectory(target)) throw new BadInput(a.get("--out"), 0, "is a directory: --out names the trace file to write");
                if (!Files.isDirectory(target.getParent())) throw new BadInput(a.get("--out"), 0, "is in no existing directory");
                Space.ensure(target.getParent(), target.getParent(), device.estimateBytes(loop), name,
                             "its trace of " + device.ticks(loop) + " ticks", "write it elsewhere, or make it shorter");
                AtomicWrite.write(target, o -> device.generate(new TraceWriter(o), loop));
            } else {
                OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
                device.generate(new TraceWriter(o), loop);
                o.flush();
            }
        }
        return OK;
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
        long deadline = tickDeadline(a);
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, false, ticks);
            r.tickDeadlineMs = deadline;
            out.println("bench: " + name + " looped to " + r.ticks + " ticks (" + Files.size(r.trace) / 1024 + " KiB of trace), "
                        + runs + " run(s), each in a fresh JVM with -Xcheck:jni");
            List<Double> rates = new ArrayList<>();
            for (int i = 0; i < runs; i++) {
                Replay.Result res = r.run(library, null, work.dir.resolve("run-" + i), null);
                if (res.failure != null) {
                    err.println("zelm: bench replay failed: " + res.failure);
                    for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                    return FAILED;
                }
                double rate = res.ticks / (res.nanos / 1e9);
                rates.add(rate);
                out.println(String.format("  run %d: %d ticks in %.3f s = %.0f ticks/s (%d reports)", i + 1, res.ticks,
                                          res.nanos / 1e9, rate, ReplayReport.countReports(res)));
            }
            rates.sort(Comparator.naturalOrder());
            out.println(String.format("bench: median %.0f ticks/s (JVM start, library load and trace check excluded)",
                                      rates.get(rates.size() / 2)));
            return OK;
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
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, false, 0);
            if (tick < 0 || tick > r.ticks) throw new BadInput(name, 0, "has ticks 1-" + r.ticks + ", not " + tick);
            Path dir = layDirectory(a.operands.get(2));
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
            return OK;
        }
    }

    /**
     * The directory lay writes into: one it makes, or an empty one it finds
     * (not a link to one), so that it never writes over anything or through a
     * link into somewhere else.
     */
    private static Path layDirectory(String name) throws BadInput, IOException {
        Path dir = Path.of(name);
        String rule = ": lay writes only into a directory it creates or finds empty, and follows no link";
        if (Files.isSymbolicLink(dir)) throw new BadInput(name, 0, "is a symbolic link" + rule);
        if (Files.exists(dir, LinkOption.NOFOLLOW_LINKS)) {
            if (!Files.isDirectory(dir, LinkOption.NOFOLLOW_LINKS)) throw new BadInput(name, 0, "is not a directory" + rule);
            try (DirectoryStream<Path> entries = Files.newDirectoryStream(dir)) {
                if (entries.iterator().hasNext()) throw new BadInput(name, 0, "is not empty" + rule);
            }
            return dir;
        }
        Path parent = dir.toAbsolutePath().getParent();
        if (parent != null) Files.createDirectories(parent);
        Files.createDirectory(dir);
        return dir;
    }

    private int fmt(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("fmt takes one trace");
        String name = a.operands.get(0);
        try (WorkDir work = new WorkDir()) {
            Replay r = prepare(name, work.dir, false, 0);  // the whole trace is checked before anything is written
            if (r.scenario) {
                throw new BadInput(name, 1, "is a scenario: fmt rewrites traces (zelm generate writes a scenario's trace)");
            }
            AtomicWrite.Body write = o -> {
                try (TraceReader tr = new TraceReader(r.trace, name)) {
                    TraceWriter w = new TraceWriter(o);
                    w.header(tr.header());
                    Trace.Tick t;
                    while ((t = tr.next()) != null) w.tick(t);
                    w.end(tr.trailingComments());
                } catch (BadInput e) {
                    throw new IOException(e.getMessage(), e);
                }
            };
            if (a.has("--out")) {
                AtomicWrite.write(Path.of(a.get("--out")), write);
            } else {
                OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
                write.accept(o);
                o.flush();
            }
        }
        return OK;
    }

    private int validate(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("validate takes one or more traces or scenarios");
        List<Future<Outcome>> results = new ArrayList<>();
        for (String name : a.operands) {
            Outcome o;
            try (WorkDir work = new WorkDir()) {
                Replay r = Replay.prepare(name, work.dir, false, 0);
                List<String> e = new ArrayList<>();
                for (String w : r.warnings) e.add("zelm: warning: " + w);
                o = new Outcome(OK, List.of("ok " + name + ": " + r.header.platform.describe() + ", " + r.ticks + " ticks"
                                            + (r.header.checked ? ", checked" : "")), e);
            } catch (BadInput bad) {
                o = new Outcome(BAD_INPUT, List.of(), List.of("zelm: " + bad.getMessage()));
            }
            results.add(java.util.concurrent.CompletableFuture.completedFuture(o));
        }
        return finish(results);
    }

    private java.util.function.IntConsumer ticksProgress(int total) {
        return done -> err.print(String.format("\rreplay: %d/%d ticks (%d%%)", done, total, 100L * done / Math.max(1, total)));
    }

    private void endProgress() {
        if (progress) err.print("\r\033[K");
    }
}
