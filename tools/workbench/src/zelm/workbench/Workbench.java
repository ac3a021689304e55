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
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.atomic.AtomicInteger;

/** The workbench's command line and its commands; tools/zelm is its launcher. */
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
            report("zelm: " + e.getMessage());
            status = 2;
        } catch (Usage e) {
            report("zelm: " + e.getMessage());
            report(USAGE);
            status = 2;
        } catch (IOException | UncheckedIOException e) {
            report("zelm: " + e);
            status = 1;
        } catch (InterruptedException e) {
            status = 130;
        } catch (Exception e) {
            report("zelm: " + e);
            status = 1;
        }
        System.exit(status);
    }

    /** What main prints for a failure, unless the tool is ending (a signal): then its runs fail for that alone. */
    private static void report(String message) {
        if (!Shutdown.ending()) System.err.println(message);
    }

    private int dispatch(List<String> args) throws Exception {
        if (args.isEmpty() || args.get(0).equals("--help") || args.get(0).equals("-h")) {
            out.println(USAGE);
            return args.isEmpty() ? 2 : 0;
        }
        String command = args.remove(0);
        switch (command) {
            case "replay": return replay(new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--lib", "--tick-timeout"),
                                                  List.of("--check", "--no-plot")));
            case "check": return check(new Args(args, List.of("--lib", "--tick-timeout"), List.of()));
            case "sweep": return sweep(new Args(args, List.of("--out", "--trigger-limit", "--gpu-heavy-limit", "--jobs", "--lib", "--tick-timeout"),
                                                List.of()));
            case "generate": return generate(new Args(args, List.of("--out", "--loop-to"), List.of()));
            case "bench": return bench(new Args(args, List.of("--ticks", "--runs", "--lib", "--tick-timeout"), List.of()));
            case "lay": return lay(new Args(args, List.of(), List.of()));
            case "fmt": return fmt(new Args(args, List.of("--out"), List.of()));
            case "validate": return validate(new Args(args, List.of(), List.of()));
            default: throw new Usage("unknown command '" + command + "'");
        }
    }

    private int replay(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("replay takes one trace or scenario");
        if (!a.has("--out")) throw new Usage("replay needs --out DIR");
        Path input = Path.of(a.operands.get(0));
        Path outDir = Path.of(a.get("--out"));
        String library = library(a);
        boolean check = a.has("--check");
        try (WorkDir work = new WorkDir()) {
            Replay r = Replay.prepare(input, a.operands.get(0), work.dir, true, 0);
            r.tickDeadlineMs = tickDeadline(a);
            if (check && !r.header.checked) {
                throw new BadInput(a.operands.get(0), 0, "carries no expected reports: check mode needs a trace that says "
                                   + "'checked' or a scenario with 'expect' lines");
            }
            Limits param = limits(a, r.header);
            Replay.Result res = r.run(library, param, work.dir.resolve("run"), progress ? ticksProgress(r.ticks) : null);
            endProgress();

            List<ReplayReport.Window> windows = ReplayReport.heavyWindows(res, r.ticks);
            List<String> diff = check ? ReplayReport.diff(r.expected, res.reports, r.ticks) : List.of();
            List<String> summary = ReplayReport.summary(r, res, param, windows, check, diff);
            Files.createDirectories(outDir);
            if (res.failure != null) {
                // A failed replay leaves no CSV or plot that could pass for its own.
                Files.deleteIfExists(outDir.resolve("ticks.csv"));
                Files.deleteIfExists(outDir.resolve("timeline.png"));
            } else {
                AtomicWrite.write(outDir.resolve("ticks.csv"), o -> ReplayReport.csv(o, r, res));
                if (!a.has("--no-plot")) {
                    AtomicWrite.write(outDir.resolve("timeline.png"), o -> Timeline.draw(o, r, res, windows));
                }
            }
            AtomicWrite.write(outDir.resolve("replay.log"), o -> Files.copy(res.log, o));
            AtomicWrite.write(outDir.resolve("summary.txt"), o -> {
                for (String s : summary) o.write((s + "\n").getBytes(StandardCharsets.UTF_8));
            });

            for (String s : ReplayReport.shortSummary(summary)) out.println(s);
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
            try (WorkDir work = new WorkDir()) {
                Replay r = Replay.prepare(Path.of(name), name, work.dir, false, 0);
                r.tickDeadlineMs = tickDeadline(a);
                if (!r.header.checked) throw new BadInput(name, 0, "carries no expected reports");
                Replay.Result res = r.run(library, limits(a, r.header), work.dir.resolve("run"), null);
                List<String> diff = res.failure == null ? ReplayReport.diff(r.expected, res.reports, r.ticks) : List.of();
                if (res.failure != null) {
                    failed++;
                    err.println("FAIL " + name + ": " + res.failure);
                    for (String s : Replay.tail(res.log, 15)) err.println("  | " + s);
                } else if (!diff.isEmpty()) {
                    failed++;
                    err.println("FAIL " + name + " (- expected, + replayed):");
                    for (String d : diff) err.println(d);
                } else {
                    out.println("ok   " + name + " (" + r.ticks + " ticks, " + ReplayReport.countReports(res) + " reports)");
                }
            }
        }
        out.println((a.operands.size() - failed) + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    /** The limits the replay sets: the command line's over the trace's, else none (the library's own). */
    private static Limits limits(Args a, Trace.Header h) throws Usage {
        Integer t = a.has("--trigger-limit") ? a.integer("--trigger-limit") : null;
        Integer g = a.has("--gpu-heavy-limit") ? a.integer("--gpu-heavy-limit") : null;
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
        Integer jobsOpt = a.integer("--jobs");
        int settings = triggers.size() * gpus.size();
        int jobs = Math.max(1, Math.min(settings, jobsOpt != null ? jobsOpt : Runtime.getRuntime().availableProcessors()));
        try (WorkDir work = new WorkDir()) {
            Replay r = Replay.prepare(Path.of(a.operands.get(0)), a.operands.get(0), work.dir, false, 0);
            r.tickDeadlineMs = tickDeadline(a);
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
            for (Future<Replay.Result> f : futures) results.add(f.get());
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
            if (a.has("--out")) {
                Path dir = Path.of(a.get("--out"));
                Files.createDirectories(dir);
                AtomicWrite.write(dir.resolve("sweep.csv"), table::csv);
                out.println("wrote " + dir.resolve("sweep.csv"));
            }
            return failed == 0 ? 0 : 1;
        }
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

    private int generate(Args a) throws Exception {
        if (a.operands.size() != 1) throw new Usage("generate takes one scenario");
        Integer loopTo = a.integer("--loop-to");
        String name = a.operands.get(0);
        Path file = Path.of(name);
        if (!LineInput.firstLine(file, name).startsWith(Scenario.MAGIC)) {
            throw new BadInput(name, 1, "not a zelm scenario: the first line must be '" + Scenario.MAGIC + " 1'");
        }
        SyntheticDevice device = new SyntheticDevice(ScenarioParser.parse(file, name));
        int loop = loopTo == null ? 0 : loopTo;
        if (a.has("--out")) {
            Path target = Path.of(a.get("--out")).toAbsolutePath();
            Space.ensure(target.getParent(), target.getParent(), device.estimateBytes(loop), name,
                         "its trace of " + device.ticks(loop) + " ticks", "write it elsewhere, or make it shorter");
            AtomicWrite.write(target, o -> device.generate(new TraceWriter(o), loop));
        } else {
            OutputStream o = new BufferedOutputStream(System.out, 1 << 16);
            device.generate(new TraceWriter(o), loop);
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
        try (WorkDir work = new WorkDir()) {
            Replay r = Replay.prepare(Path.of(name), name, work.dir, false, ticks);
            r.tickDeadlineMs = tickDeadline(a);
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
                                          res.nanos / 1e9, rate, ReplayReport.countReports(res)));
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
        try (WorkDir work = new WorkDir()) {
            Replay r = Replay.prepare(Path.of(name), name, work.dir, false, 0);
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
            return 0;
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
        Path file = Path.of(name);
        try (WorkDir work = new WorkDir()) {
            Replay.prepare(file, name, work.dir, false, 0);  // the whole trace is checked before anything is written
            AtomicWrite.Body write = o -> {
                try (TraceReader r = new TraceReader(file, name)) {
                    TraceWriter w = new TraceWriter(o);
                    w.header(r.header());
                    Trace.Tick t;
                    while ((t = r.next()) != null) w.tick(t);
                    w.end(r.trailingComments());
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
        return 0;
    }

    private int validate(Args a) throws Exception {
        if (a.operands.isEmpty()) throw new Usage("validate takes one or more traces or scenarios");
        for (String name : a.operands) {
            try (WorkDir work = new WorkDir()) {
                Replay r = Replay.prepare(Path.of(name), name, work.dir, false, 0);
                out.println("ok " + name + ": " + r.header.platform.describe() + ", " + r.ticks + " ticks"
                            + (r.header.checked ? ", checked" : ""));
            }
        }
        return 0;
    }

    private java.util.function.IntConsumer ticksProgress(int total) {
        return done -> err.print(String.format("\rreplay: %d/%d ticks (%d%%)", done, total, 100L * done / Math.max(1, total)));
    }

    private void endProgress() {
        if (progress) err.print("\r\033[K");
    }
}
