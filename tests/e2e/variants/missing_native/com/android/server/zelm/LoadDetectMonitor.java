package com.android.server.zelm;

/** A monitor class without one of the natives the library registers. */
public class LoadDetectMonitor {
    public static final int LOAD_NORMAL = 0;
    public static final int LOAD_HEAVY = 1;
    public static final int GPU_HEAVY = 3;

    public interface ReportListener {
        void onReport(LoadDetectMonitor monitor, int state);
    }

    public LoadDetectMonitor(ReportListener listener) {}

    private native void nativeLoadDetectInit();
    private native void nativeChangeLoadDetectParameter(int triggerLimit, int gpuHeavyLimit);
    private native void nativeLoadDetectTask();
    // nativeResetLoadDetect is missing

    public void init() { nativeLoadDetectInit(); }
    public void changeParameter(int t, int g) { nativeChangeLoadDetectParameter(t, g); }
    public void tick() { nativeLoadDetectTask(); }
    public void reset() { throw new UnsupportedOperationException(); }

    private void reportLoadState(int state) {}
}
