package zelm.e2e;

import com.android.server.zelm.CustomFrequencyManagerService;
import com.android.server.zelm.LoadDetectMonitor;

/** All seven natives are registered and answer; an unknown device stays inert. */
public final class NativesScenario {
    public static void main(String[] args) {
        E2e.loadLibrary();

        CustomFrequencyManagerService cfms = new CustomFrequencyManagerService();
        int[][] lockArgs = {{0, 0}, {1, 1500000}, {-1, Integer.MAX_VALUE}, {Integer.MIN_VALUE, -7}};
        for (int[] a : lockArgs) {
            E2e.checkEquals(0, cfms.acquireDvfsLock(a[0], a[1]), "nativeAcquireDVFSLock" + java.util.Arrays.toString(a));
            E2e.checkEquals(0, cfms.releaseDvfsLock(a[0]), "nativeReleaseDVFSLock(" + a[0] + ")");
        }
        E2e.checkEquals(-1, cfms.checkForString("zelm", 4, new byte[] {1, 2, 3}), "checkForString");
        E2e.checkEquals(-1, cfms.checkForString(null, 0, null), "checkForString(null, 0, null)");
        E2e.checkEquals(-1, cfms.checkForString("", -1, new byte[0]), "checkForString(\"\", -1, [])");

        // An empty fixture root is an unknown device: every tick ends at its first read.
        E2e.Recorder recorder = new E2e.Recorder();
        LoadDetectMonitor monitor = new LoadDetectMonitor(recorder);
        monitor.init();
        monitor.changeParameter(-1, 0);
        for (int i = 0; i < 100; i++) monitor.tick();
        monitor.reset();
        monitor.tick();
        E2e.check(recorder.reports.isEmpty(), "an unknown device reported " + recorder.reports);
        E2e.pass("natives");
    }
}
