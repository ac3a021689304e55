package zelm.e2e;

import com.android.server.zelm.CustomFrequencyManagerService;
import com.android.server.zelm.LoadDetectMonitor;

/** Registration of the monitor fails; the library stays loaded and the other class works. */
public final class MissingNativeScenario {
    public static void main(String[] args) {
        E2e.loadLibrary();
        CustomFrequencyManagerService cfms = new CustomFrequencyManagerService();
        E2e.checkEquals(0, cfms.releaseDvfsLock(3), "nativeReleaseDVFSLock");
        // The natives registered before the failing one may or may not be bound,
        // depending on the runtime; a call must at worst raise UnsatisfiedLinkError.
        LoadDetectMonitor monitor = new LoadDetectMonitor(null);
        try {
            monitor.changeParameter(1, 1);
        } catch (UnsatisfiedLinkError acceptable) {
            // not bound
        }
        E2e.pass("missing-native");
    }
}
