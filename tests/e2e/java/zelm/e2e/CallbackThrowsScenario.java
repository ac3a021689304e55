package zelm.e2e;

import static com.android.server.zelm.LoadDetectMonitor.GPU_HEAVY;
import static com.android.server.zelm.LoadDetectMonitor.LOAD_HEAVY;

import com.android.server.zelm.LoadDetectMonitor;
import java.util.ArrayList;
import java.util.List;

/**
 * A report handler that throws: the later report of the same tick is still
 * delivered, and the first exception reaches the caller of the tick.
 */
public final class CallbackThrowsScenario {
    public static void main(String[] args) throws Exception {
        E2e.loadLibrary();
        E2e.saturatedKgslDevice();
        List<Integer> reports = new ArrayList<>();
        LoadDetectMonitor monitor = new LoadDetectMonitor((m, state) -> {
            reports.add(state);
            throw new IllegalStateException("handler failed on report " + reports.size());
        });
        monitor.init();
        monitor.changeParameter(-1, 0);  // the first tick reports GPU_HEAVY, then LOAD_HEAVY

        try {
            monitor.tick();
            throw new AssertionError("the handler's exception was lost");
        } catch (IllegalStateException e) {
            E2e.checkEquals("handler failed on report 1", e.getMessage(), "exception seen by the caller");
        }
        E2e.checkEquals(List.of(GPU_HEAVY, LOAD_HEAVY), reports, "reports of the throwing tick");

        // The library goes on normally afterwards.
        E2e.busyProcStat(2);
        try {
            monitor.tick();
            throw new AssertionError("the second tick's exception was lost");
        } catch (IllegalStateException e) {
            E2e.checkEquals("handler failed on report 3", e.getMessage(), "second tick");
        }
        E2e.checkEquals(List.of(GPU_HEAVY, LOAD_HEAVY, GPU_HEAVY), reports, "reports after");
        E2e.pass("callback-throws");
    }
}
