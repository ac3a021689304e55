package zelm.workbench.report;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.nio.charset.StandardCharsets;

import zelm.workbench.run.Replay;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;

/**
 * ticks.csv: one row per tick of what the library published for it and the
 * reports it sent. After the tick's number, time and whether it completed,
 * one column per counter the library lists (named as the counter, in its
 * order: the readings, the detector's state, why a tick ended, the constants
 * in force), then the reports sent on the tick. A value the library did not
 * publish is empty: on a tick that ended early, everything but
 * zelm.tick_end and the constants.
 */
public final class TickCsv {
    private TickCsv() {}

    /**
     * The reports the tick sent, by name: not to be taken for the counter
     * zelm.reported, the detector's reported state after the tick.
     */
    static final String REPORTS_SENT = "reports_sent";

    static String header(Counters counters) {
        StringBuilder sb = new StringBuilder("tick,t_ms,complete");
        for (int c = 0; c < counters.count(); c++) sb.append(',').append(counters.name(c));
        sb.append(',').append(REPORTS_SENT);
        return sb.toString();
    }

    public static void write(OutputStream o, Replay r, Replay.Result res) throws IOException {
        BufferedWriter w = new BufferedWriter(new OutputStreamWriter(o, StandardCharsets.US_ASCII), 1 << 16);
        CounterTable t = res.counters;
        Counters counters = t.counters();
        w.write(header(counters));
        w.write('\n');
        StringBuilder line = new StringBuilder(256);
        for (int tick = 1; tick <= t.ticks(); tick++) {
            line.setLength(0);
            line.append(tick).append(',');
            long ms = r.timeMs(tick);
            if (ms >= 0) line.append(ms);
            line.append(',').append(t.complete(tick) ? 1 : 0);
            for (int c = 0; c < counters.count(); c++) {
                line.append(',');
                long v = t.get(tick, c);
                if (v != Counters.NONE) line.append(v);
            }
            line.append(',');
            int[] rep = res.reports.get(tick);
            if (rep != null) line.append(ReplayReport.names(rep));
            line.append('\n');
            w.append(line);
        }
        w.flush();
    }
}
