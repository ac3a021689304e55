package zelm.workbench.capture;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.InputFile;
import zelm.workbench.files.LineInput;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.TickCounters;

/**
 * Reads a capture named on the command line (a file, "-", gzip as for traces)
 * into the ticks of one process: its zelm counters split at each
 * zelm.tick_end. What cannot be a whole tick is refused with the file and
 * line: a counter after the last zelm.tick_end, a tick that lacks a counter
 * or holds one twice (lines lost, or a capture that starts inside a tick), a
 * name the library does not publish.
 */
public final class CaptureReader {
    private CaptureReader() {}

    /**
     * The capture's counters of {@code pid} (null: the one process that
     * published any), read against the counters {@code library} publishes.
     */
    public static Capture read(String name, Path work, Integer pid, Description library) throws BadInput, IOException {
        return read(name, work, pid, CounterKinds.of(library));
    }

    static Capture read(String name, Path work, Integer pid, CounterKinds kinds) throws BadInput, IOException {
        Path file = InputFile.resolve(name, work);
        String first = LineInput.firstLine(file, name);
        List<String> warnings = new ArrayList<>();
        List<CounterEvent> events;
        if (TraceEventJson.looksLike(first)) {
            events = TraceEventJson.read(file, name, kinds);
        } else if (KernelText.looksLike(first)) {
            events = KernelText.read(file, name, warnings);
        } else {
            throw new BadInput(name, 1, "not a capture: neither the kernel trace's text format (atrace, the tracing "
                               + "directory's trace file) nor trace-event JSON");
        }
        int chosen = choose(events, name, pid);
        Capture c = split(events, chosen, name, kinds);
        c.warnings.addAll(warnings);
        return c;
    }

    private static int choose(List<CounterEvent> events, String name, Integer pid) throws BadInput {
        Set<Integer> pids = new LinkedHashSet<>();
        for (CounterEvent e : events) pids.add(e.pid());
        if (pids.isEmpty()) {
            throw new BadInput(name, 0, "holds no zelm. counters: the library publishes them through atrace in the "
                               + "category power (atrace power, or atrace_categories: \"power\" in Perfetto), while the "
                               + "service runs and ticks");
        }
        if (pid != null) {
            if (!pids.contains(pid)) throw new BadInput(name, 0, "holds no zelm. counters of pid " + pid + " (only of " + list(pids) + ")");
            return pid;
        }
        if (pids.size() > 1) {
            throw new BadInput(name, 0, "holds zelm. counters of " + pids.size() + " processes (pids " + list(pids)
                               + "): say which with --pid");
        }
        return pids.iterator().next();
    }

    private static String list(Set<Integer> pids) {
        List<String> s = new ArrayList<>();
        for (int p : pids) s.add(Integer.toString(p));
        return String.join(", ", s);
    }

    private static Capture split(List<CounterEvent> events, int pid, String name, CounterKinds kinds) throws BadInput {
        Counters counters = kinds.counters;
        String tickEnd = Counters.TICK_END;
        fromAnotherBuild(events, pid, name, kinds);
        long[] values = new long[counters.count()];
        Arrays.fill(values, Counters.NONE);
        Set<String> seen = new HashSet<>();
        Set<String> constantsSeen = new HashSet<>();
        CounterEvent firstOfTick = null;
        CounterTable table = new CounterTable(counters, 1024);
        long[] micros = new long[1024];
        int[] lines = new int[1024];
        int ticks = 0;
        for (CounterEvent e : events) {
            if (e.pid() != pid) continue;
            int column = counters.column(e.name());
            if (kinds.constant(e.name())) {
                constantsSeen.add(e.name());
                values[column] = e.value();
                continue;
            }
            if (!seen.add(e.name())) {
                throw new BadInput(name, e.line(), e.name() + " a second time before a zelm.tick_end (the first at line "
                                   + firstOfTick.line() + "): the tick before lost its zelm.tick_end, or lines were lost");
            }
            if (firstOfTick == null) firstOfTick = e;
            values[column] = e.value();
            if (!e.name().equals(tickEnd)) continue;

            int tick = ticks + 1;
            String where = "tick " + tick + " (lines " + firstOfTick.line() + "-" + e.line() + ")";
            if (e.value() == Counters.COMPLETE) {
                for (String n : kinds.everyComplete()) {
                    if (!seen.contains(n)) {
                        throw new BadInput(name, e.line(), where + " completed but has no " + n
                                           + ": a tick cut short (lines lost, or the capture starts inside it)");
                    }
                }
                int evals = 0;
                for (String n : kinds.evaluationNames()) if (seen.contains(n)) evals++;
                if (evals != 0 && evals != kinds.evaluationNames().size()) {
                    throw new BadInput(name, e.line(), where + " has part of an evaluation's counters ("
                                       + String.join(", ", kinds.evaluationNames()) + "): lines lost");
                }
            } else if (seen.size() > 1) {
                seen.remove(tickEnd);
                throw new BadInput(name, e.line(), where + " ended early (zelm.tick_end " + e.value() + ") but has "
                                   + String.join(", ", new java.util.TreeSet<>(seen)) + ": lines of two ticks mixed");
            }
            if (!constantsSeen.containsAll(kinds.constantNames())) {
                Set<String> missing = new LinkedHashSet<>(kinds.constantNames());
                missing.removeAll(constantsSeen);
                throw new BadInput(name, e.line(), where + " comes before the constants (" + String.join(", ", missing)
                                   + "), which the library publishes with the first traced tick: the capture lost its start, or "
                                   + "comes from a build whose counters differ");
            }
            ticks = tick;
            table.add(new TickCounters(tick, values.clone()));
            if (ticks > micros.length) {
                micros = Arrays.copyOf(micros, micros.length * 2);
                lines = Arrays.copyOf(lines, lines.length * 2);
            }
            micros[ticks - 1] = e.micros();
            lines[ticks - 1] = e.line();
            for (int c = 0; c < values.length; c++) if (!counters.constant(c)) values[c] = Counters.NONE;
            seen.clear();
            firstOfTick = null;
        }
        if (firstOfTick != null) {
            throw new BadInput(name, firstOfTick.line(), "a counter outside a tick: " + firstOfTick.name()
                               + " after the last zelm.tick_end, and none follows (the capture ends inside a tick)");
        }
        if (ticks == 0) {
            throw new BadInput(name, 0, "holds zelm. counters of pid " + pid + " but no tick (no zelm.tick_end): "
                               + "the service did not tick while tracing was on");
        }
        return new Capture(name, pid, table, Arrays.copyOf(micros, ticks), Arrays.copyOf(lines, ticks));
    }

    /**
     * A name the library does not publish, or one it publishes on every
     * complete tick that the whole capture lacks: the capture came from a
     * build whose counters differ.
     */
    private static void fromAnotherBuild(List<CounterEvent> events, int pid, String name, CounterKinds kinds) throws BadInput {
        Set<String> names = new HashSet<>();
        boolean complete = false;
        int first = 0;
        for (CounterEvent e : events) {
            if (e.pid() != pid) continue;
            if (first == 0) first = e.line();
            if (!kinds.known(e.name())) {
                throw new BadInput(name, e.line(), "unknown counter " + e.name() + ": not one of " + kinds.source
                                   + " (a capture from a build whose counters differ?)");
            }
            names.add(e.name());
            if (e.name().equals(Counters.TICK_END) && e.value() == Counters.COMPLETE) complete = true;
        }
        if (!complete) return;
        Set<String> wanted = new LinkedHashSet<>(kinds.everyComplete());
        wanted.removeAll(names);
        if (!wanted.isEmpty()) {
            throw new BadInput(name, first, "no " + String.join(", ", wanted) + " anywhere, which " + kinds.source
                               + " on every complete tick: a capture from a build whose counters differ");
        }
    }
}
