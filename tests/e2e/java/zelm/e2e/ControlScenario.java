package zelm.e2e;

import static com.android.server.zelm.LoadDetectMonitor.GPU_HEAVY;
import static com.android.server.zelm.LoadDetectMonitor.LOAD_HEAVY;

import com.android.server.zelm.LoadDetectMonitor;
import java.util.ArrayList;
import java.util.List;

/** Parameter changes and resets from the managed side, also from inside a report. */
public final class ControlScenario {
    static long tick = 0;

    static void ticks(LoadDetectMonitor m, int n) throws Exception {
        for (int i = 0; i < n; i++) {
            E2e.busyProcStat(++tick);
            m.tick();
        }
    }

    public static void main(String[] args) throws Exception {
        E2e.loadLibrary();
        E2e.saturatedKgslDevice();
        List<Integer> reports = new ArrayList<>();
        List<Runnable> onNextReport = new ArrayList<>();
        LoadDetectMonitor monitor = new LoadDetectMonitor((m, state) -> {
            reports.add(state);
            if (!onNextReport.isEmpty()) onNextReport.remove(0).run();
        });
        monitor.init();

        // gpu_heavy_limit 2: the saturated GPU reports on every second tick.
        monitor.changeParameter(1000, 2);
        ticks(monitor, 6);
        E2e.checkEquals(List.of(GPU_HEAVY, GPU_HEAVY, GPU_HEAVY), reports, "gpu_heavy_limit 2");

        // trigger_limit -1 opens a window on the next complete tick; a reset closes it
        // without LOAD_NORMAL, and later quiet evaluations stay silent.
        reports.clear();
        monitor.changeParameter(-1, 1000);
        ticks(monitor, 1);
        E2e.checkEquals(List.of(LOAD_HEAVY), reports, "window opens");
        monitor.reset();
        monitor.changeParameter(1000, 1000);
        ticks(monitor, 120);
        E2e.checkEquals(List.of(LOAD_HEAVY), reports, "after a reset");

        // A reset from inside the LOAD_HEAVY report: the tick notices it and the window
        // stays closed, so the next tick opens a new one.
        reports.clear();
        monitor.changeParameter(-1, 1000);
        onNextReport.add(monitor::reset);
        ticks(monitor, 2);
        E2e.checkEquals(List.of(LOAD_HEAVY, LOAD_HEAVY), reports, "reset inside the report");

        // A parameter change inside GPU_HEAVY applies to the rest of the same tick:
        // the raised trigger_limit keeps the window from opening.
        monitor.reset();
        reports.clear();
        monitor.changeParameter(-1, 0);
        onNextReport.add(() -> monitor.changeParameter(1000, 0));
        ticks(monitor, 1);
        E2e.checkEquals(List.of(GPU_HEAVY), reports, "parameter change inside the report");
        E2e.pass("control");
    }
}
