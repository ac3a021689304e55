package zelm.workbench.run;

import com.android.server.zelm.LoadDetectMonitor;

import java.io.BufferedWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.function.Consumer;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.TickCounters;
import zelm.workbench.trace.TickSource;
import zelm.workbench.trace.Trace;

/**
 * The replaying JVM: loads the library, lays each tick's nodes into the fixture
 * root named by ZELM_ROOT (only what changed, each file replaced atomically)
 * and ticks the monitor, writing the reports of every tick to a result file.
 * One process replays one trace, since the library's state lives as long as
 * the process. The controlling workbench reads the result; it has already
 * checked the trace, so a bad trace here is a fault of the caller.
 *
 * It lays the library's trace marker into the root before the library
 * loads, and empties it after every tick (see MarkerDrain): with
 * {@code --counters FILE} each tick's counters go to FILE, one line a tick
 * (see TickCounters), and the result ends with the marker's peak size.
 *
 * It stores the number of the tick it is on in HEARTBEAT (see Heartbeat),
 * and ends as soon as the tool's end of its standard input closes.
 *
 * Usage: ReplayWorker TRACE LIBRARY RESULT HEARTBEAT [--param T G] [--counters FILE]
 */
public final class ReplayWorker {
    private final FixtureRoot root;

    private ReplayWorker(Path root) {
        this.root = new FixtureRoot(root);
    }

    public static void main(String[] args) throws Exception {
        Worker.watchLifeline();
        if (args.length < 5) {
            System.err.println("usage: ReplayWorker TRACE LIBRARY RESULT HEARTBEAT COUNTER_NAMES [--param T G] [--counters FILE]");
            System.exit(2);
        }
        // The library's counters, as the tool read them from its description (Counters.word).
        Counters named = Counters.ofWord(args[4]);
        Limits param = null;
        Path counters = null;
        for (int i = 5; i < args.length; i++) {
            if (args[i].equals("--param")) {
                param = new Limits(Integer.parseInt(args[i + 1]), Integer.parseInt(args[i + 2]));
                i += 2;
            } else if (args[i].equals("--counters")) {
                counters = Path.of(args[++i]);
            } else {
                throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        String rootEnv = System.getenv("ZELM_ROOT");
        if (rootEnv == null || rootEnv.isEmpty()) throw new IllegalStateException("ZELM_ROOT is not set");
        if (System.getenv("ZELM_WORKBENCH_SELFTEST_JNI_WARNING") != null) {
            // Lets the workbench's own tests see that a JNI warning fails a run.
            System.out.println("WARNING in native method: selftest of the JNI warning check");
        }
        String hang = System.getenv("ZELM_WORKBENCH_SELFTEST_HANG_TICK");
        // Lets the workbench's own tests see a tick that never returns.
        int hangTick = hang == null ? -1 : Integer.parseInt(hang);
        new ReplayWorker(Path.of(rootEnv)).run(Path.of(args[0]), args[1], Path.of(args[2]), Heartbeat.open(Path.of(args[3])),
                                               named, param, counters, hangTick);
        Worker.releaseLifeline();
    }

    // The worker's own code uses no lambda and no string concatenation by invokedynamic (the
    // build compiles concatenation inline): bootstrapping either costs a replay of a few hundred
    // ticks more than its ticks, in method-handle classes made and compiled at run time.

    /** The reports of the tick being replayed, as " STATE" each. */
    private static final class Reports implements LoadDetectMonitor.ReportListener {
        final StringBuilder text = new StringBuilder();

        @Override
        public void onReport(LoadDetectMonitor monitor, int state) {
            text.append(' ').append(state);
        }
    }

    /** Writes each tick's counters as its line of the counter file; with no file, drops them. */
    private static final class CounterLines implements Consumer<TickCounters> {
        private final BufferedWriter out;
        private final StringBuilder line = new StringBuilder(256);
        private char[] chars = new char[256];  // the line copied out of the builder without a String a tick

        CounterLines(BufferedWriter out) {
            this.out = out;
        }

        @Override
        public void accept(TickCounters c) {
            if (out == null) return;
            line.setLength(0);
            c.appendTo(line);
            line.append('\n');
            if (line.length() > chars.length) chars = new char[2 * line.length()];
            line.getChars(0, line.length(), chars, 0);
            try {
                out.write(chars, 0, line.length());
            } catch (java.io.IOException e) {
                throw new java.io.UncheckedIOException(e);
            }
        }
    }

    /**
     * Ticks between two drains of the marker: few enough that it stays small
     * (some 30 lines a tick), enough that draining costs next to nothing.
     */
    static final int DRAIN_TICKS = 32;

    private boolean counterFault;

    /**
     * Every tick ends at exactly one zelm.tick_end, and the trace numbers its
     * ticks from 1 without gaps: after tick N the library has published N.
     * Anything else is the library's fault, and shown once.
     */
    private void drain(MarkerDrain marker, Counters.Parser parser, Consumer<TickCounters> sink, int ticks,
                       BufferedWriter result) throws java.io.IOException {
        marker.drain(parser, sink);
        if (parser.ticks() != ticks && !counterFault) {
            counterFault = true;
            result.write("counters " + ticks + " " + parser.ticks() + "\n");
        }
    }

    private void run(Path tracePath, String library, Path resultPath, Heartbeat heartbeat, Counters named,
                     Limits param, Path countersPath, int hangTick) throws Exception {
        try (TickSource trace = TickSource.open(tracePath, Path.of(library));
             BufferedWriter result = Files.newBufferedWriter(resultPath, StandardCharsets.US_ASCII);
             BufferedWriter counters = countersPath == null ? null
                 : Files.newBufferedWriter(countersPath, StandardCharsets.US_ASCII)) {
            Trace.Header h = trace.header();
            root.properties(h);
            for (Trace.Entry e : h.nodes) root.lay(e);
            // Lets the workbench's own tests read the marker's lines as the library wrote them.
            String copy = System.getenv("ZELM_WORKBENCH_SELFTEST_MARKER_COPY");
            MarkerDrain marker = new MarkerDrain(root.traceMarker(), copy == null ? null
                : new java.io.BufferedOutputStream(Files.newOutputStream(Path.of(copy))));
            Counters.Parser parser = named.parser();
            CounterLines sink = new CounterLines(counters);

            System.load(library);
            Reports reports = new Reports();
            LoadDetectMonitor monitor = new LoadDetectMonitor(reports);
            if (!h.initManual) monitor.init();
            Limits p = param != null ? param : h.param;
            if (p != null) monitor.changeParameter(p.triggerLimit(), p.gpuHeavyLimit());

            long start = System.nanoTime();
            int ticks = 0;
            Trace.Tick t;
            while ((t = trace.next()) != null) {
                heartbeat.set(t.number);
                for (Trace.Entry e : t.entries) root.lay(e);
                if (t.number == hangTick) Thread.sleep(Long.MAX_VALUE);
                reports.text.setLength(0);
                for (Trace.Action a : t.actions) {
                    switch (a.verb()) {
                        case INIT -> monitor.init();
                        case RESET -> monitor.reset();
                        case PARAM -> monitor.changeParameter(a.limits().triggerLimit(), a.limits().gpuHeavyLimit());
                        default -> throw new IllegalStateException("unknown action " + a.verb());
                    }
                }
                try {
                    monitor.tick();
                } catch (RuntimeException | Error e) {
                    result.write("error " + t.number + " " + e + "\n");
                    result.flush();
                    System.exit(3);
                }
                if (reports.text.length() > 0) {
                    result.write("tick " + t.number);
                    result.append(reports.text);
                    result.write('\n');
                }
                ticks = t.number;
                if (ticks % DRAIN_TICKS == 0) drain(marker, parser, sink, ticks, result);
            }
            drain(marker, parser, sink, ticks, result);
            long nanos = System.nanoTime() - start;
            marker.close();
            root.close();
            result.write("marker " + marker.peak() + " " + parser.malformed() + " " + parser.unknown() + "\n");
            result.write("done " + ticks + " " + nanos + "\n");
        } catch (BadInput e) {
            System.err.println("zelm replay: " + e.getMessage());
            System.exit(2);
        }
    }
}
