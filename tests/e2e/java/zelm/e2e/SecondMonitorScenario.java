package zelm.e2e;

import com.android.server.zelm.LoadDetectMonitor;

/** A second monitor that initialises the library does not take the reports over. */
public final class SecondMonitorScenario {
    public static void main(String[] args) throws Exception {
        E2e.loadLibrary();
        E2e.saturatedKgslDevice();
        E2e.Recorder first = new E2e.Recorder();
        E2e.Recorder second = new E2e.Recorder();
        LoadDetectMonitor a = new LoadDetectMonitor(first);
        LoadDetectMonitor b = new LoadDetectMonitor(second);

        a.init();
        b.init();
        b.changeParameter(100, 0);  // every complete tick reports GPU_HEAVY
        b.tick();
        a.tick();
        E2e.checkEquals(java.util.List.of(LoadDetectMonitor.GPU_HEAVY, LoadDetectMonitor.GPU_HEAVY),
                first.reports, "reports to the first monitor");
        E2e.check(second.reports.isEmpty(), "the second monitor got " + second.reports);
        E2e.pass("second-monitor");
    }
}
