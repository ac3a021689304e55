package zelm.e2e;

import com.android.server.zelm.CustomFrequencyManagerService;

/** A runtime without LoadDetectMonitor: the library still loads and serves the other class. */
public final class NoMonitorClassScenario {
    public static void main(String[] args) {
        E2e.loadLibrary();
        try {
            Class.forName("com.android.server.zelm.LoadDetectMonitor");
            throw new AssertionError("LoadDetectMonitor is on the class path");
        } catch (ClassNotFoundException expected) {
            // the runtime this scenario stands for
        }
        CustomFrequencyManagerService cfms = new CustomFrequencyManagerService();
        E2e.checkEquals(0, cfms.acquireDvfsLock(1, 2), "nativeAcquireDVFSLock");
        E2e.checkEquals(-1, cfms.checkForString(null, 0, null), "checkForString");
        E2e.pass("no-monitor-class");
    }
}
