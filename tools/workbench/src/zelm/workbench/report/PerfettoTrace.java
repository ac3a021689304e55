package zelm.workbench.report;

import java.io.IOException;
import java.io.OutputStream;
import java.util.List;
import java.util.Map;

import com.fasterxml.jackson.core.JsonEncoding;
import com.fasterxml.jackson.core.JsonFactory;
import com.fasterxml.jackson.core.JsonGenerator;

import zelm.workbench.run.Replay;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Trace;

/**
 * trace.json: the replay in the Chrome trace-event format, which
 * ui.perfetto.dev and chrome://tracing open. Each counter is a counter track
 * ("ph":"C", written where its value changes, so a flat track costs one
 * event; zelm.tick_end on every tick, first among the tick's counters, and
 * a counter again on a tick after one that did not publish it), named as the library names it on a device, where atrace records
 * the same counters in the service's process; each heavy window is a slice,
 * each report an instant with the condition behind it. Times are the trace's
 * (tick N at t=, or N-1 intervals), in microseconds.
 */
public final class PerfettoTrace {
    private PerfettoTrace() {}

    static final int PID = 1;
    static final int TID = 1;

    public static void write(OutputStream out, Replay r, Replay.Result res, List<ReplayReport.Window> windows) throws IOException {
        CounterTable t = res.counters;
        Why why = new Why(r, res, Rules.of(r));
        long step = r.header.intervalMs > 0 ? r.header.intervalMs * 1000L : 1000_000L;
        try (JsonGenerator g = new JsonFactory().createGenerator(out, JsonEncoding.UTF8)) {
            g.writeStartObject();
            g.writeStringField("displayTimeUnit", "ms");
            g.writeArrayFieldStart("traceEvents");
            metadata(g, "process_name", -1, "zelm replay: " + r.name);
            metadata(g, "thread_name", TID, "LoadDetectMonitor");

            Counters counters = t.counters();
            long[] last = new long[counters.count()];
            java.util.Arrays.fill(last, Counters.NONE);
            // zelm.tick_end first and on every tick, and a counter again wherever the tick before did not
            // publish it (an evaluation's, a tick after one that ended early): a reader tells the ticks apart
            // by zelm.tick_end, and takes a counter not written on a tick as unchanged since the one before.
            int[] order = new int[counters.count()];
            order[0] = counters.tickEnd();
            for (int c = 0, i = 1; c < counters.count(); c++) if (c != counters.tickEnd()) order[i++] = c;
            for (int tick = 1; tick <= t.ticks(); tick++) {
                long ts = micros(r, tick, step);
                for (int c : order) {
                    long v = t.get(tick, c);
                    if (v == Counters.NONE) {
                        if (!counters.constant(c)) last[c] = Counters.NONE;
                        continue;
                    }
                    if (v == last[c] && c != counters.tickEnd()) continue;
                    last[c] = v;
                    g.writeStartObject();
                    g.writeStringField("name", counters.name(c));
                    g.writeStringField("ph", "C");
                    g.writeNumberField("ts", ts);
                    g.writeNumberField("pid", PID);
                    g.writeObjectFieldStart("args");
                    g.writeNumberField("value", v);
                    g.writeEndObject();
                    g.writeEndObject();
                }
            }
            for (ReplayReport.Window w : windows) {
                long start = micros(r, w.first(), step);
                long end = w.end() > r.ticks ? micros(r, r.ticks, step) + step : micros(r, w.end(), step);
                g.writeStartObject();
                g.writeStringField("name", "heavy window");
                g.writeStringField("cat", "zelm");
                g.writeStringField("ph", "X");
                g.writeNumberField("ts", start);
                g.writeNumberField("dur", Math.max(0, end - start));
                g.writeNumberField("pid", PID);
                g.writeNumberField("tid", TID);
                g.writeObjectFieldStart("args");
                g.writeNumberField("first_tick", w.first());
                g.writeNumberField("last_tick", w.end() - 1);
                g.writeBooleanField("open_at_end", w.end() > r.ticks);
                g.writeEndObject();
                g.writeEndObject();
            }
            for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
                for (int v : e.getValue()) {
                    g.writeStartObject();
                    g.writeStringField("name", Trace.reportName(v));
                    g.writeStringField("cat", "zelm");
                    g.writeStringField("ph", "i");
                    g.writeStringField("s", "t");
                    g.writeNumberField("ts", micros(r, e.getKey(), step));
                    g.writeNumberField("pid", PID);
                    g.writeNumberField("tid", TID);
                    g.writeObjectFieldStart("args");
                    g.writeNumberField("tick", e.getKey());
                    g.writeNumberField("value", v);
                    String reason = why.reason(e.getKey(), v);
                    if (!reason.isEmpty()) g.writeStringField("why", reason);
                    g.writeEndObject();
                    g.writeEndObject();
                }
            }
            g.writeEndArray();
            g.writeEndObject();
        }
    }

    private static void metadata(JsonGenerator g, String name, int tid, String value) throws IOException {
        g.writeStartObject();
        g.writeStringField("name", name);
        g.writeStringField("ph", "M");
        g.writeNumberField("pid", PID);
        if (tid >= 0) g.writeNumberField("tid", tid);
        g.writeObjectFieldStart("args");
        g.writeStringField("name", value);
        g.writeEndObject();
        g.writeEndObject();
    }

    /** A tick's time in microseconds: the trace's, else one step per tick. */
    private static long micros(Replay r, int tick, long step) {
        long ms = r.timeMs(tick);
        return ms >= 0 ? ms * 1000 : (tick - 1) * step;
    }
}
