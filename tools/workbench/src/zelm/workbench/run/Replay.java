package zelm.workbench.run;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.function.IntConsumer;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.InputFile;
import zelm.workbench.files.LineInput;
import zelm.workbench.files.Space;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.PreparedTrace;
import zelm.workbench.trace.Scenario;
import zelm.workbench.trace.ScenarioParser;
import zelm.workbench.trace.SyntheticDevice;
import zelm.workbench.trace.TickCounters;
import zelm.workbench.trace.TickSource;
import zelm.workbench.trace.Trace;
import zelm.workbench.trace.TraceReader;
import zelm.workbench.trace.TraceWriter;

/** One trace made ready for replay, and its replays, each in a JVM of its own. */
public final class Replay {
    /** Log lines by which the JVM's -Xcheck:jni reports a fault in native code. */
    static final String[] JNI_WARNINGS = {
        "WARNING in native method", "FATAL ERROR in native method", "WARNING: JNI local refs",
    };

    public final String name;
    /** The library whose platforms and nodes the trace was checked against. */
    public final Description description;
    public final Path trace;  // the trace file the replaying JVM reads
    /** What the replaying JVM reads instead, when set: the trace's prepared form (PreparedTrace). */
    Path workerInput;
    public final Trace.Header header;
    public final int ticks;
    public final Map<Integer, List<Integer>> expected = new TreeMap<>();
    /** Each replay's counters are kept in its result (for the CSV, summary, plot and trace.json). */
    final boolean keepCounters;
    private final long[] timesMs;  // per tick, -1 where the trace gives no time
    public boolean scenario;   // generated from a scenario
    /** What looks wrong in the input without making it unusable (a cut recording, time going back). */
    public final List<String> warnings = new ArrayList<>();

    private Replay(String name, Description description, Path trace, Trace.Header header, int ticks, boolean keepCounters,
                   long[] timesMs) {
        this.name = name;
        this.description = description;
        this.trace = trace;
        this.header = header;
        this.ticks = ticks;
        this.keepCounters = keepCounters;
        this.timesMs = timesMs;
    }

    /**
     * What was captured elsewhere (a device's own trace counters), in the shape
     * a replay is reported in: its name, header and each tick's time. Nothing
     * here replays it; its result is made by whoever read it.
     */
    public static Replay of(String name, Description description, Trace.Header header, long[] timesMs) {
        return new Replay(name, description, null, header, timesMs.length, true, timesMs.clone());
    }

    /** The time the trace gives a tick (from 1), in ms since the first; -1 where it gives none. */
    public long recordedTimeMs(int tick) {
        return timesMs[tick - 1];
    }

    /** The time of a tick (from 1) in ms since the first, from the trace or its interval; -1 where unknown. */
    public long timeMs(int tick) {
        long t = timesMs[tick - 1];
        if (t >= 0) return t;
        return header.intervalMs > 0 ? (long) (tick - 1) * header.intervalMs : -1;
    }

    /**
     * Reads a trace or scenario through once, checking all of it before any
     * replay starts; a scenario is generated into {@code work} first. With
     * {@code counters} every replay keeps the library's counters of each tick
     * in its result, for the CSV, the summary, the plot and trace.json. The
     * platforms and nodes are those of the library {@code d} describes.
     */
    public static Replay prepare(Description d, String name, Path work, boolean counters, int loopTo)
            throws BadInput, IOException {
        return prepare(d, name, work, counters, loopTo, false);
    }

    /**
     * As {@link #prepare(Description, String, Path, boolean, int)}; with {@code forWorkers}
     * the same pass also writes the trace's prepared form into {@code work}
     * for the replaying JVMs (PreparedTrace), where it fits: they then lay
     * each tick without parsing and checking the text again. Where it would
     * not fit in the work directory they read the text trace.
     */
    public static Replay prepare(Description d, String name, Path work, boolean counters, int loopTo, boolean forWorkers)
            throws BadInput, IOException {
        return prepare(d, name, InputFile.resolve(name, work), work, counters, loopTo, forWorkers);
    }

    /**
     * As {@link #prepare(Description, String, Path, boolean, int, boolean)},
     * for the readable file FILE that stands for the input NAME (a corpus's
     * trace kept in a sweep's shared folder, scored under the name it was given).
     */
    public static Replay prepare(Description d, String name, Path file, Path work, boolean counters, int loopTo,
                                 boolean forWorkers) throws BadInput, IOException {
        Path trace = file;
        String first = LineInput.firstLine(file, name);
        boolean scenario = first.startsWith(Scenario.MAGIC);
        if (scenario) {
            SyntheticDevice device = new SyntheticDevice(ScenarioParser.parse(file, name, d));
            Space.ensureWork(work, device.estimateBytes(loopTo), name, "its trace of " + device.ticks(loopTo) + " ticks");
            trace = work.resolve("generated.trace");
            try (OutputStream out = new BufferedOutputStream(Files.newOutputStream(trace), 1 << 16)) {
                device.generate(new TraceWriter(out), loopTo);
            }
        } else if (loopTo > 0) {
            throw new BadInput(name, 1, "only a scenario can be looped to a length");
        }
        Path preparedFile = work.resolve("prepared");
        // Lets the workbench's own tests see a replay without room for the prepared form.
        String room = System.getenv("ZELM_WORKBENCH_SELFTEST_PREPARED_ROOM");
        long limit = forWorkers ? (room != null ? Long.parseLong(room) : Space.available(work)) : 0;
        try (TraceReader r = new TraceReader(trace, scenario ? name + " (generated)" : name, d);
             PreparedTrace.Writer prepared = forWorkers ? new PreparedTrace.Writer(preparedFile, limit) : null) {
            Trace.Header h = r.header();
            if (prepared != null) prepared.header(h);
            Map<Integer, List<Integer>> expected = new TreeMap<>();
            long[] times = new long[1024];
            Trace.Tick t;
            while ((t = r.next()) != null) {
                if (prepared != null) prepared.tick(t);
                if (!t.expects.isEmpty()) expected.put(t.number, new ArrayList<>(t.expects));
                if (t.number > times.length) times = java.util.Arrays.copyOf(times, times.length * 2);
                times[t.number - 1] = t.timeMs;
            }
            Replay p = new Replay(name, d, trace, h, r.ticksRead(), counters,
                                  java.util.Arrays.copyOf(times, r.ticksRead()));
            if (prepared != null && prepared.finish()) p.workerInput = preparedFile;
            p.expected.putAll(expected);
            p.scenario = scenario;
            p.warnings.addAll(r.warnings());
            return p;
        }
    }

    /**
     * A trace checked and prepared elsewhere (by the tool that laid out a
     * sweep's shared folder), for replays only: TRACE is its text form (for
     * messages about a tick), PREPARED (or null) what the replaying JVMs read,
     * both checked against the library {@code d} describes.
     */
    public static Replay checked(Description d, String name, Path trace, Path prepared, int ticks)
            throws BadInput, IOException {
        Trace.Header h;
        try (TickSource in = TickSource.open(prepared != null ? prepared : trace, d)) {
            h = in.header();
        }
        long[] times = new long[ticks];
        java.util.Arrays.fill(times, -1);
        Replay p = new Replay(name, d, trace, h, ticks, false, times);
        p.workerInput = prepared;
        return p;
    }

    /** What one replay produced. */
    public static final class Result {
        public final Limits param;  // null: the library's defaults
        public final TreeMap<Integer, int[]> reports = new TreeMap<>();
        public int ticks;
        public long nanos;
        public String failure;  // null when the replay ran to its end without a JNI warning
        public Path log;
        public int logLines;
        final List<String> jniWarnings = new ArrayList<>();
        /** Every tick's counters; null unless the replay keeps them. */
        public CounterTable counters;
        /** The signal that ended the replaying JVM from outside the tool, 0 for none. */
        public int signal;
        /** The most the trace marker held at one time, in bytes (-1: not known). */
        public long markerPeak = -1;

        public Result(Limits param) {
            this.param = param;
        }

        public int count(int state) {
            int n = 0;
            for (int[] r : reports.values()) for (int v : r) if (v == state) n++;
            return n;
        }
    }

    /** How long one tick (laying its nodes, its actions and the library's tick) may take. */
    public long tickDeadlineMs = 10_000;
    /** How long the worker may take to start: the JVM, the library's load and init. */
    static final long START_DEADLINE_MS = 60_000;

    /**
     * Replays the trace in a fresh JVM run with -Xcheck:jni, its fixture root
     * under {@code dir} (removed when the run ends). {@code progress}, if not
     * null, is told the ticks done.
     */
    public Result run(String library, Limits param, Path dir, IntConsumer progress) throws IOException, InterruptedException {
        return run(library, param, dir, progress, List.of());
    }

    /** As {@link #run(String, Limits, Path, IntConsumer)}, with {@code jvmFlags} added to the replaying JVM's. */
    public Result run(String library, Limits param, Path dir, IntConsumer progress, List<String> jvmFlags)
            throws IOException, InterruptedException {
        Result res = new Result(param);
        Path root = dir.resolve("root");
        Path result = dir.resolve("reports");
        Path beat = dir.resolve("heartbeat");
        Path counterFile = dir.resolve("counters");
        res.log = dir.resolve("replay.log");

        List<String> cmd = new ArrayList<>(jvm(jvmFlags));
        cmd.add(ReplayWorker.class.getName());
        cmd.addAll(pairArgs(library, result, beat, param, counterFile));
        Heartbeat[] heartbeat = new Heartbeat[1];
        int exit;
        int stuck = -1;  // the tick past its deadline
        // The library reads ZELM_ROOT once, at its first node open: it must be in
        // the environment the JVM starts with.
        try (Worker w = Shutdown.unlessEnding(() -> {
            Files.createDirectories(root);
            heartbeat[0] = Heartbeat.open(beat);
            return Worker.start(cmd, Map.of("ZELM_ROOT", root.toString()), res.log);
        })) {
            int seen = 0;
            long since = System.nanoTime();
            while (!w.waitFor(50)) {
                int tick = heartbeat[0].get();
                long now = System.nanoTime();
                if (tick != seen) {
                    seen = tick;
                    since = now;
                    if (progress != null) progress.accept(Math.max(0, tick - 1));
                } else if ((now - since) / 1_000_000 > (tick == 0 ? Math.max(START_DEADLINE_MS, tickDeadlineMs) : tickDeadlineMs)) {
                    stuck = tick;
                    w.kill();
                    break;
                }
            }
            exit = w.exitValue();
        } finally {
            WorkDir.delete(root);
        }
        return finish(res, library, exit, stuck, result, counterFile);
    }

    /**
     * The replaying JVM's command up to its main class: -Xcheck:jni, the
     * collector and heap the replays suit, and FLAGS.
     */
    static List<String> jvm(List<String> flags) {
        List<String> cmd = new ArrayList<>();
        cmd.add(Path.of(System.getProperty("java.home"), "bin", "java").toString());
        cmd.add("-Xcheck:jni");
        cmd.add("-XX:+UseSerialGC");
        // A small young generation: the replay makes much short-lived garbage and keeps
        // little, and without this the heap's first eden alone is a sixty-fourth of the
        // machine's memory, all of it resident before the first collection.
        cmd.add("-Xmn48m");
        cmd.add("-Djava.awt.headless=true");
        cmd.addAll(flags);
        cmd.add("-cp");
        cmd.add(System.getProperty("java.class.path"));
        return cmd;
    }

    /** The trace's prepared form, or null where there is none. */
    public Path workerInputFile() {
        return workerInput;
    }

    /** The file the replaying JVM reads: the prepared form where there is one, else the trace. */
    Path workerInput() {
        return workerInput != null ? workerInput : trace;
    }

    /**
     * What one replay of this trace needs to be told: its input, library,
     * result, heartbeat, the library's counter names, setting, counters.
     */
    List<String> pairArgs(String library, Path result, Path beat, Limits param, Path counterFile) throws IOException {
        List<String> cmd = new ArrayList<>();
        cmd.add(workerInput().toString());
        cmd.add(library);
        cmd.add(result.toString());
        cmd.add(beat.toString());
        cmd.add(counters(library).word());
        if (param != null) {
            cmd.add("--param");
            cmd.add(Integer.toString(param.triggerLimit()));
            cmd.add(Integer.toString(param.gpuHeavyLimit()));
        }
        if (keepCounters) {
            cmd.add("--counters");
            cmd.add(counterFile.toString());
        }
        return cmd;
    }

    /**
     * The result of a replay with LIBRARY that has ended: its reports file
     * RESULT and its log (res.log), the worker's exit status EXIT (0 for a
     * worker that lives on after it), and STUCK, the tick past its deadline
     * (-1: none).
     */
    Result finish(Result res, String library, int exit, int stuck, Path result, Path counterFile) throws IOException {
        if (stuck >= 0) {
            res.failure = stuck == 0
                ? "the replaying JVM did not reach tick 1 within " + seconds(Math.max(START_DEADLINE_MS, tickDeadlineMs))
                  + " (starting, loading the library, init); it was killed"
                : "tick " + stuck + " did not return within " + seconds(tickDeadlineMs) + "; the replaying JVM was killed. "
                  + "The tick's node set: " + nodeSet(stuck);
        }

        List<String> log = Files.readAllLines(res.log, StandardCharsets.ISO_8859_1);
        res.logLines = log.size();
        for (String line : log) {
            for (String w : JNI_WARNINGS) {
                if (line.contains(w)) {
                    res.jniWarnings.add(line);
                    break;
                }
            }
        }
        boolean done = false;
        String counterFault = null;
        if (Files.exists(result)) {
            for (String line : Files.readAllLines(result, StandardCharsets.US_ASCII)) {
                String[] w = line.split(" ");
                if (w[0].equals("counters") && counterFault == null) {
                    counterFault = "the library had published " + w[2] + " zelm.tick_end counters after tick " + w[1]
                                   + ": one a tick";
                } else if (w[0].equals("marker")) {
                    res.markerPeak = Long.parseLong(w[1]);
                    if (!w[2].equals("0")) counterFault = "the trace marker held " + w[2] + " line(s) that are no counter lines";
                } else if (w[0].equals("tick") && w.length >= 2) {
                    int[] r = new int[w.length - 2];
                    for (int i = 0; i < r.length; i++) r[i] = Integer.parseInt(w[i + 2]);
                    res.reports.put(Integer.parseInt(w[1]), r);
                } else if (w[0].equals("done")) {
                    res.ticks = Integer.parseInt(w[1]);
                    res.nanos = Long.parseLong(w[2]);
                    done = true;
                } else if (w[0].equals("error")) {
                    res.failure = "tick " + w[1] + " threw " + line.substring(line.indexOf(' ', 6) + 1);
                }
            }
        }
        if (stuck >= 0) {
            // the deadline's message stands
        } else if (res.failure == null && exit != 0) {
            res.failure = "the replaying JVM exited with status " + exit + (exit > 128 ? " (killed by signal " + (exit - 128) + ")" : "");
            if (exit > 128) res.signal = exit - 128;
        } else if (res.failure == null && !done) {
            res.failure = "the replaying JVM stopped before the end of the trace";
        } else if (res.failure == null && counterFault != null) {
            res.failure = counterFault;
        }
        if (res.failure == null && keepCounters) {
            res.counters = readCounters(counterFile, res.ticks, counters(library));
            if (res.counters.ticks() != res.ticks) {
                res.failure = "counters for " + res.counters.ticks() + " of " + res.ticks + " ticks";
            }
        }
        Files.deleteIfExists(counterFile);
        if (!res.jniWarnings.isEmpty()) {
            String jni = "the JVM reported " + res.jniWarnings.size() + " JNI warning(s), first: " + res.jniWarnings.get(0);
            res.failure = res.failure == null ? jni : jni + "; and " + res.failure;
        }
        return res;
    }

    private static String seconds(long ms) {
        return ms % 1000 == 0 ? ms / 1000 + " s" : String.format("%.1f s", ms / 1000.0);
    }

    /** The nodes a tick gives, and how, for a message about that tick. */
    String nodeSet(int number) {
        try (TraceReader r = new TraceReader(trace, name, description)) {
            Trace.Tick t;
            while ((t = r.next()) != null) {
                if (t.number != number) continue;
                List<String> out = new ArrayList<>();
                for (Trace.Entry e : t.entries) {
                    switch (e.kind()) {
                        case CONTENT -> out.add(e.path() + " (" + e.content().length + " bytes)");
                        case ABSENT -> out.add(e.path() + " (absent)");
                        case LINK -> out.add(e.path() + " (link to " + e.target() + ")");
                        default -> throw new IllegalStateException();
                    }
                }
                if (!t.actions.isEmpty()) out.add("then do " + t.actions);
                return out.isEmpty() ? "no nodes" : String.join(", ", out);
            }
        } catch (BadInput | IOException e) {
            return "(unreadable: " + e.getMessage() + ")";
        }
        return "(no such tick)";
    }

    /** The last lines of a replay's log, for a failure message. */
    public static List<String> tail(Path log, int n) throws IOException {
        List<String> all = Files.readAllLines(log, StandardCharsets.ISO_8859_1);
        return all.subList(Math.max(0, all.size() - n), all.size());
    }

    private static CounterTable readCounters(Path file, int ticks, Counters counters) throws IOException {
        CounterTable table = new CounterTable(counters, ticks);
        try (java.io.BufferedReader in = Files.newBufferedReader(file, StandardCharsets.US_ASCII)) {
            String line;
            while ((line = in.readLine()) != null) table.add(TickCounters.parse(line, counters.count()));
        }
        return table;
    }

    private static final Map<String, Counters> COUNTERS = new java.util.concurrent.ConcurrentHashMap<>();

    /**
     * The counters of a library, in the columns its replaying JVM writes them
     * (it reads the same description); read once per library and process.
     */
    static Counters counters(String library) throws IOException {
        Counters c = COUNTERS.get(library);
        if (c != null) return c;
        try {
            c = Counters.of(Description.read(Path.of(library)));
        } catch (BadInput e) {
            throw new IOException(e.getMessage(), e);
        }
        COUNTERS.putIfAbsent(library, c);
        return c;
    }
}
