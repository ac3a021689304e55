package zelm.workbench.capture;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;

import zelm.workbench.files.BadInput;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.CapturedDevice;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Platform;
import zelm.workbench.trace.TraceWriter;

/**
 * A capture decided again on the host: a trace whose nodes make the library
 * read the captured inputs of each tick, replayed through the real library
 * in a worker as any trace is, and the first place where its counters part
 * from the capture's.
 */
public final class Redecide {
    private Redecide() {}

    /** Where a replay's counters first differ from the capture's: a tick, a counter and the two values (NONE: not published). */
    public record Parting(int tick, int line, String counter, long captured, long replayed) {
        public String describe() {
            return "tick " + tick + " (line " + line + "), " + counter + ": captured " + value(captured) + ", re-decided " + value(replayed);
        }

        private static String value(long v) {
            return v == Counters.NONE ? "(none)" : Long.toString(v);
        }
    }

    /** Writes the capture as a trace into {@code file} and reads it back for replay (its prepared form in {@code work}). */
    public static Replay prepare(Capture c, Platform p, Path file, Path work) throws BadInput, IOException {
        try (OutputStream out = new BufferedOutputStream(Files.newOutputStream(file), 1 << 16)) {
            CapturedDevice.write(c.counters, c.timesMs(), p, "re-decided from " + c.name + " (pid " + c.pid + ")",
                                 c.intervalMs(), null, c.name, c::line, new TraceWriter(out));
        }
        return Replay.prepare(p.description(), file.toString(), work, true, 0, true);
    }

    /** The first tick and counter where the replay's counters differ from the capture's, or null where none do. */
    public static Parting compare(Capture c, CounterTable replayed) {
        CounterTable captured = c.counters;
        Counters mine = captured.counters();
        Counters theirs = replayed.counters();
        int ticks = Math.min(captured.ticks(), replayed.ticks());
        for (int tick = 1; tick <= ticks; tick++) {
            for (int col = 0; col < mine.count(); col++) {
                String name = mine.name(col);
                long a = captured.get(tick, col);
                long b = replayed.get(tick, name);
                if (a != b) return new Parting(tick, c.line(tick), name, a, b);
            }
            for (String name : theirs.names()) {
                if (mine.column(name) >= 0) continue;
                long b = replayed.get(tick, name);
                if (b != Counters.NONE) return new Parting(tick, c.line(tick), name, Counters.NONE, b);
            }
        }
        if (captured.ticks() != replayed.ticks()) {
            int tick = ticks + 1;
            return new Parting(tick, c.line(Math.min(tick, captured.ticks())), Counters.TICK_END,
                               tick <= captured.ticks() ? captured.get(tick, Counters.TICK_END) : Counters.NONE,
                               tick <= replayed.ticks() ? replayed.get(tick, Counters.TICK_END) : Counters.NONE);
        }
        return null;
    }
}
