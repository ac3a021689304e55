package zelm.e2e;

import com.android.server.zelm.LoadDetectMonitor;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * The test build of the library (one board row and one counter more) in a real
 * JVM: the row's board is recognised, its floor and rules are the constants,
 * the constants name its row, and every complete tick publishes the extra
 * counter just before zelm.tick_end. ZELM_TEST_ROW: the row's index, as the
 * library's description gives it.
 */
public final class PatchedRowScenario {
    static Map<String, Long> take(Path marker, long[] read) throws Exception {
        byte[] all = Files.readAllBytes(marker);
        String text = new String(all, (int) read[0], all.length - (int) read[0], StandardCharsets.US_ASCII);
        read[0] = all.length;
        Map<String, Long> events = new LinkedHashMap<>();
        for (String line : text.split("\n")) {
            if (line.isEmpty()) continue;
            String[] f = line.split("\\|");
            E2e.checkEquals(4, f.length, "a counter line: " + line);
            events.put(f[2], Long.parseLong(f[3]));
        }
        return events;
    }

    public static void main(String[] args) throws Exception {
        long row = Long.parseLong(System.getenv("ZELM_TEST_ROW"));
        Path marker = E2e.root().resolve("sys/kernel/tracing/trace_marker");
        Files.createDirectories(marker.getParent());
        Files.write(marker, new byte[0]);
        E2e.saturatedKgslDevice();
        E2e.node("/system/build.prop", "ro.board.platform=zelm9000\n");
        E2e.loadLibrary();
        LoadDetectMonitor monitor = new LoadDetectMonitor((m, state) -> { });
        long[] read = {0};

        monitor.init();
        Map<String, Long> e = take(marker, read);
        E2e.checkEquals(432L, e.get("zelm.gpu_clock_floor"), "the row's floor");
        E2e.checkEquals(1700000L, e.get("zelm.cpu_heavy_freq"), "the row's CPU-heavy frequency");
        E2e.checkEquals(1500000L, e.get("zelm.window_floor"), "the row's window floor");
        E2e.checkEquals(3L, e.get("zelm.heavy_task_floor"), "the row's heavy-task floor");
        E2e.checkEquals(row, e.get("zelm.board_row"), "the constants name the row");

        for (long n = 1; n <= 3; n++) {
            E2e.busyProcStat(n + 1);
            monitor.tick();
            e = take(marker, read);
            String at = "tick " + n;
            E2e.checkEquals(0L, e.get("zelm.tick_end"), at + " completes");
            E2e.checkEquals(600L, e.get("zelm.gpu_clock"), at + ": the kgsl nodes are read");
            E2e.checkEquals(n, e.get("zelm.test_extra"), at + ": the extra counter");
            String[] names = e.keySet().toArray(new String[0]);
            E2e.checkEquals("zelm.test_extra", names[names.length - 2], at + ": published before zelm.tick_end");
        }
        E2e.pass("patched-row");
    }
}
