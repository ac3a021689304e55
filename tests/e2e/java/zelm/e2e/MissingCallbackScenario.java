package zelm.e2e;

import com.android.server.zelm.LoadDetectMonitor;

/**
 * A monitor class without reportLoadState: the failed lookup reaches the caller
 * of init, initialisation still selects the platform, and reports are dropped.
 */
public final class MissingCallbackScenario {
    public static void main(String[] args) throws Exception {
        E2e.loadLibrary();
        E2e.saturatedKgslDevice();
        // On "msm8976" with only CPUs 0-3 online every complete tick logs the probe's
        // range message: proof that the platform step ran and ticks complete.
        E2e.node("/system/build.prop", "ro.board.platform=msm8976\n");
        E2e.node("/sys/devices/system/cpu/online", "0-3\n");
        E2e.node("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2000000\n");
        LoadDetectMonitor monitor = new LoadDetectMonitor(null);
        try {
            monitor.init();
            throw new AssertionError("init did not raise the failed lookup");
        } catch (NoSuchMethodError expected) {
            E2e.check(expected.getMessage().contains("reportLoadState"), "lookup error: " + expected);
        }
        monitor.changeParameter(-1, 0);  // would report on every tick
        monitor.tick();
        monitor.tick();
        E2e.pass("missing-callback");
    }
}
