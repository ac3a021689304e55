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
 * ticks.csv: one row per tick of what the library published for it (its
 * counters: the readings, the detector's state, why a tick ended, the
 * constants in force) and the reports it sent. A value the library did not
 * publish is empty: on a tick that ended early, everything but tick_end and
 * the constants.
 */
public final class TickCsv {
    private TickCsv() {}

    /** A CSV column and the counter it shows. */
    private record Column(String name, int counter) {}

    private static final Column[] READINGS = {
        new Column("slot0_load", Counters.CORE_LOAD0), new Column("slot1_load", Counters.CORE_LOAD0 + 1),
        new Column("slot2_load", Counters.CORE_LOAD0 + 2), new Column("slot3_load", Counters.CORE_LOAD0 + 3),
        new Column("max_load", Counters.MAX_LOAD), new Column("sum_load", Counters.SUM_LOAD),
        new Column("gpu_load", Counters.GPU_LOAD), new Column("gpu_clock_mhz", Counters.GPU_CLOCK),
        new Column("cpu_freq_khz", Counters.CPU_FREQ), new Column("freq_cpu", Counters.CPU_FREQ_CPU),
        new Column("active_cores", Counters.ACTIVE_CORES), new Column("heavy_cpu", Counters.HEAVY_TASK_CPU),
        new Column("gpu_streak", Counters.GPU_STREAK), new Column("gpu_heavy", Counters.GPU_HEAVY),
        new Column("cpu_streak", Counters.CPU_STREAK), new Column("window_hits", Counters.WINDOW_HITS),
        new Column("detecting", Counters.DETECTING), new Column("eval_counter", Counters.EVAL_COUNTER),
        new Column("eval_count", Counters.EVAL_COUNT), new Column("fluence_acc", Counters.FLUENCE_ACC),
        new Column("reported", Counters.REPORTED),
    };

    static String header() {
        StringBuilder sb = new StringBuilder("tick,t_ms,complete,tick_end");
        for (Column c : READINGS) sb.append(',').append(c.name());
        sb.append(",reports");
        for (int i = Counters.FIRST_CONSTANT; i < Counters.COUNT; i++) sb.append(',').append(Counters.NAMES[i]);
        return sb.toString();
    }

    public static void write(OutputStream o, Replay r, Replay.Result res) throws IOException {
        BufferedWriter w = new BufferedWriter(new OutputStreamWriter(o, StandardCharsets.US_ASCII), 1 << 16);
        w.write(header());
        w.write('\n');
        CounterTable t = res.counters;
        StringBuilder line = new StringBuilder(256);
        for (int tick = 1; tick <= t.ticks(); tick++) {
            line.setLength(0);
            line.append(tick).append(',');
            long ms = r.timeMs(tick);
            if (ms >= 0) line.append(ms);
            long end = t.get(tick, Counters.TICK_END);
            line.append(',').append(end == Counters.COMPLETE ? 1 : 0).append(',').append(end);
            for (Column c : READINGS) {
                line.append(',');
                long v = t.get(tick, c.counter());
                if (v != Counters.NONE) line.append(v);
            }
            line.append(',');
            int[] rep = res.reports.get(tick);
            if (rep != null) line.append(ReplayReport.names(rep));
            for (int i = Counters.FIRST_CONSTANT; i < Counters.COUNT; i++) {
                line.append(',');
                long v = t.get(tick, i);
                if (v != Counters.NONE) line.append(v);
            }
            line.append('\n');
            w.append(line);
        }
        w.flush();
    }
}
