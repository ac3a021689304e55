package com.android.server.zelm;

/**
 * Host stand-in for the service's load monitor. The native library calls
 * {@link #reportLoadState(int)} from inside a tick; the stand-in hands each
 * report to a listener so tools and tests can record or react to it.
 */
public class LoadDetectMonitor {
    public static final int LOAD_NORMAL = 0;
    public static final int LOAD_HEAVY = 1;
    public static final int GPU_HEAVY = 3;

    /** Receives each report, on the thread that called {@link #tick()}. */
    public interface ReportListener {
        void onReport(LoadDetectMonitor monitor, int state);
    }

    private final ReportListener listener;

    public LoadDetectMonitor(ReportListener listener) {
        this.listener = listener;
    }

    private native void nativeLoadDetectInit();
    private native void nativeChangeLoadDetectParameter(int triggerLimit, int gpuHeavyLimit);
    private native void nativeLoadDetectTask();
    private native void nativeResetLoadDetect();

    public void init() {
        nativeLoadDetectInit();
    }

    public void changeParameter(int triggerLimit, int gpuHeavyLimit) {
        nativeChangeLoadDetectParameter(triggerLimit, gpuHeavyLimit);
    }

    public void tick() {
        nativeLoadDetectTask();
    }

    public void reset() {
        nativeResetLoadDetect();
    }

    // Called by the native library.
    private void reportLoadState(int state) {
        listener.onReport(this, state);
    }

    public static String stateName(int state) {
        switch (state) {
            case LOAD_NORMAL: return "LOAD_NORMAL";
            case LOAD_HEAVY: return "LOAD_HEAVY";
            case GPU_HEAVY: return "GPU_HEAVY";
            default: return "UNKNOWN(" + state + ")";
        }
    }
}
