package zelm.e2e;

import com.android.server.zelm.LoadDetectMonitor;

/** A runtime without CustomFrequencyManagerService: the monitor's natives are still registered. */
public final class NoFrequencyServiceScenario {
    public static void main(String[] args) throws Exception {
        E2e.loadLibrary();
        try {
            Class.forName("com.android.server.zelm.CustomFrequencyManagerService");
            throw new AssertionError("CustomFrequencyManagerService is on the class path");
        } catch (ClassNotFoundException expected) {
            // the runtime this scenario stands for
        }
        E2e.saturatedKgslDevice();
        E2e.Recorder recorder = new E2e.Recorder();
        LoadDetectMonitor monitor = new LoadDetectMonitor(recorder);
        monitor.init();
        monitor.changeParameter(100, 0);
        monitor.tick();
        monitor.reset();
        E2e.checkEquals(java.util.List.of(LoadDetectMonitor.GPU_HEAVY), recorder.reports, "reports");
        E2e.pass("no-frequency-service");
    }
}
