package zelm.e2e;

import com.android.server.zelm.LoadDetectMonitor;

/** Ticks before the first initialisation do nothing, even on a fully loaded device. */
public final class TickBeforeInitScenario {
    public static void main(String[] args) throws Exception {
        E2e.loadLibrary();
        E2e.saturatedKgslDevice();
        E2e.Recorder recorder = new E2e.Recorder();
        LoadDetectMonitor monitor = new LoadDetectMonitor(recorder);
        monitor.changeParameter(-1, 0);
        for (int i = 1; i <= 60; i++) {
            E2e.busyProcStat(i);
            monitor.tick();
        }
        E2e.check(recorder.reports.isEmpty(), "ticks before init reported " + recorder.reports);

        // Once initialised, the same device reports on its first complete tick.
        monitor.init();
        monitor.tick();
        E2e.checkEquals(java.util.List.of(LoadDetectMonitor.GPU_HEAVY, LoadDetectMonitor.LOAD_HEAVY),
                recorder.reports, "first tick after init");
        E2e.pass("tick-before-init");
    }
}
