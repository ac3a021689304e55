package zelm.e2e;

import static com.android.server.zelm.LoadDetectMonitor.GPU_HEAVY;
import static com.android.server.zelm.LoadDetectMonitor.LOAD_HEAVY;

import com.android.server.zelm.LoadDetectMonitor;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The library's trace counters in a real JVM: a trace marker laid in the
 * fixture root before the library's first call receives, call by call, the
 * constants and each tick's counters, which match what the monitor was told.
 */
public final class TraceCountersScenario {
    static final Pattern LINE = Pattern.compile("C\\|([0-9]+)\\|([a-z0-9_.]+)\\|(-?[0-9]+)");
    static final String[] CONSTANTS = {
        "zelm.gpu_clock_floor", "zelm.cpu_heavy_freq", "zelm.cpu_heavy_cores", "zelm.window_floor",
        "zelm.heavy_task_floor", "zelm.trigger_limit", "zelm.gpu_heavy_limit", "zelm.board_row",
        "zelm.chip_row", "zelm.chip_alias",
    };

    static Path marker;
    /** Runs inside each report, on the ticking thread, when set. */
    static LoadDetectMonitor.ReportListener inReport = null;
    static long read = 0;
    static long tick = 0;

    /** The counter events appended since the last call, by name (a name published twice keeps its last value). */
    static Map<String, Long> take() throws IOException {
        byte[] all = Files.readAllBytes(marker);
        String text = new String(all, (int) read, all.length - (int) read, StandardCharsets.US_ASCII);
        read = all.length;
        E2e.check(text.isEmpty() || text.endsWith("\n"), "a counter line without its newline");
        Map<String, Long> events = new LinkedHashMap<>();
        if (text.isEmpty()) return events;
        for (String line : text.split("\n", -1)) {
            if (line.isEmpty()) continue;
            Matcher m = LINE.matcher(line);
            E2e.check(m.matches(), "not a counter line: " + line);
            E2e.checkEquals(ProcessHandle.current().pid(), Long.parseLong(m.group(1)), "pid of " + line);
            events.put(m.group(2), Long.parseLong(m.group(3)));
        }
        return events;
    }

    static Map<String, Long> tick(LoadDetectMonitor m) throws IOException {
        E2e.busyProcStat(++tick);
        m.tick();
        return take();
    }

    static void checkConstants(Map<String, Long> e, long trigger, long gpuHeavy, String what) {
        long[] want = {414, 1400000, 4, 1100001, 3, trigger, gpuHeavy, 5, -1, 0};
        for (int i = 0; i < CONSTANTS.length; i++) {
            E2e.checkEquals(want[i], e.get(CONSTANTS[i]), what + ": " + CONSTANTS[i]);
        }
    }

    static boolean hasConstants(Map<String, Long> e) {
        for (String c : CONSTANTS) if (e.containsKey(c)) return true;
        return false;
    }

    public static void main(String[] args) throws Exception {
        marker = E2e.root().resolve("sys/kernel/tracing/trace_marker");
        Files.createDirectories(marker.getParent());
        Files.write(marker, new byte[0]);
        E2e.loadLibrary();
        List<Integer> reports = new ArrayList<>();
        LoadDetectMonitor monitor = new LoadDetectMonitor((m, state) -> {
            reports.add(state);
            if (inReport != null) inReport.onReport(m, state);
        });

        // Before initialisation: no platform, and the initial constants with the first tick.
        Map<String, Long> e = tick(monitor);
        E2e.checkEquals(1L, e.get("zelm.tick_end"), "a tick before initialisation");
        E2e.checkEquals(3L, e.get("zelm.trigger_limit"), "initial trigger_limit");
        E2e.checkEquals(CONSTANTS.length + 1, e.size(), "counters of an ended tick: " + e.keySet());

        // An msm8998 whose GPU is saturated at 600 MHz and whose upper cluster is
        // fully busy at 2 GHz: the constants at initialisation, then with the first tick.
        E2e.saturatedKgslDevice();
        monitor.init();
        e = take();
        E2e.checkEquals(List.of(CONSTANTS), new ArrayList<>(e.keySet()), "initialisation publishes the constants");
        checkConstants(e, 3, 5, "at initialisation");

        for (int n = 1; n <= 5; n++) {
            int before = reports.size();
            e = tick(monitor);
            String at = "tick " + n;
            E2e.checkEquals(n == 1, hasConstants(e), at + ": constants again with the first tick only");
            E2e.checkEquals(0L, e.get("zelm.tick_end"), at);
            E2e.checkEquals(600L, e.get("zelm.gpu_clock"), at);
            E2e.checkEquals(100L, e.get("zelm.gpu_load"), at);
            E2e.checkEquals(2000000L, e.get("zelm.cpu_freq"), at);
            E2e.checkEquals(4L, e.get("zelm.cpu_freq_cpu"), at);
            E2e.checkEquals(100L, e.get("zelm.max_load"), at);
            E2e.checkEquals(400L, e.get("zelm.sum_load"), at);
            E2e.checkEquals(8L, e.get("zelm.active_cores"), at);
            E2e.checkEquals(7L, e.get("zelm.heavy_task_cpu"), at);
            // The GPU counts 1 to 4, and the fifth saturated tick reports and restarts.
            E2e.checkEquals(n == 5 ? 0L : (long) n, e.get("zelm.gpu_streak"), at);
            E2e.checkEquals(n == 5 ? 1L : 0L, e.get("zelm.gpu_heavy"), at);
            E2e.checkEquals((long) n, e.get("zelm.gpu_streak_compared"), at + ": the streak compared");
            // Saturated (bit 0) at the floor (bit 1); every CPU-heavy and
            // window condition holds; the window opens on tick 4 (bits 0, 1:
            // hits and streak above 3; bit 2: the heavy task above its floor;
            // bit 3: no window before).
            E2e.checkEquals(3L, e.get("zelm.gpu_conditions"), at);
            E2e.checkEquals(15L, e.get("zelm.cpu_conditions"), at);
            E2e.checkEquals(3L, e.get("zelm.window_conditions"), at);
            E2e.checkEquals(n < 4 ? 12L : n == 4 ? 15L : 7L, e.get("zelm.open_conditions"), at);
            // The cluster's streak and the window's hits count too; on the fourth
            // tick both pass trigger_limit 3 and the window opens.
            E2e.checkEquals((long) n, e.get("zelm.cpu_streak"), at);
            E2e.checkEquals((long) Math.min(n, 5), e.get("zelm.window_hits"), at);
            E2e.checkEquals(n >= 4 ? 1L : 0L, e.get("zelm.detecting"), at);
            E2e.checkEquals(n >= 4 ? 1L : 0L, e.get("zelm.reported"), at);
            List<Integer> sent = reports.subList(before, reports.size());
            E2e.checkEquals(n == 4 ? List.of(LOAD_HEAVY) : n == 5 ? List.of(GPU_HEAVY) : List.of(), sent,
                            at + " reports");
        }

        // A parameter change: published at once, and once with the next tick.
        monitor.changeParameter(2, 7);
        e = take();
        checkConstants(e, 2, 7, "after the change");
        E2e.checkEquals(CONSTANTS.length, e.size(), "a change publishes the constants alone");
        e = tick(monitor);
        checkConstants(e, 2, 7, "with the next tick");
        E2e.check(!hasConstants(tick(monitor)), "the tick after publishes no constants");

        // A GPU load that ends the tick.
        E2e.removeNode("/sys/class/kgsl/kgsl-3d0/gpubusy");
        e = tick(monitor);
        E2e.checkEquals(Map.of("zelm.tick_end", 3L), e, "a tick ended by the GPU load");

        // A parameter change from inside a report: its constants are in the
        // marker when it returns, before the tick's own lines, which are there
        // when the tick returns.
        E2e.saturatedKgslDevice();
        monitor.changeParameter(2, 2);
        take();
        List<Map<String, Long>> inside = new ArrayList<>();
        inReport = (m, state) -> {
            if (state != GPU_HEAVY) return;
            try {
                E2e.checkEquals(Map.of(), take(), "nothing of the tick before its report");
                m.changeParameter(4, 9);
                inside.add(take());
            } catch (IOException x) {
                throw new java.io.UncheckedIOException(x);
            }
        };
        for (int n = 0; n < 3 && inside.isEmpty(); n++) {
            e = tick(monitor);
            E2e.checkEquals(0L, e.get("zelm.tick_end"), "a tick with the nested change");
        }
        inReport = null;
        E2e.checkEquals(1, inside.size(), "one GPU_HEAVY report with the nested change");
        E2e.checkEquals(List.of(CONSTANTS), new ArrayList<>(inside.get(0).keySet()),
                        "the nested change's constants, written before it returned");
        checkConstants(inside.get(0), 4, 9, "the nested change");
        E2e.checkEquals(1L, e.get("zelm.gpu_heavy"), "the tick that reported");
        checkConstants(e, 4, 9, "the tick after its nested change");
        E2e.pass("trace-counters");
    }
}
