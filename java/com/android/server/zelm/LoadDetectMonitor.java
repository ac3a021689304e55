package com.android.server.zelm;

/**
 * Host stand-in for the service's load monitor. The native library calls
 * {@link #reportLoadState(int)} from inside a tick; the stand-in hands each
 * report to a listener so tools and tests can record or react to it.
 *
 * <p>Threading: the library keeps its detector, platform profile and core
 * samples in unguarded process-wide storage, and its four natives must be
 * called one at a time, as the service's monitor does from its one thread.
 * Calls from two threads at once would race on that state (a tick during a
 * re-initialisation can end as if the platform were unknown), so the
 * stand-in makes every native call under one process-wide lock, shared by
 * all monitors. The listener runs on the ticking thread with the lock held
 * and may call the monitor again (a reset, a parameter change): Java monitors
 * are reentrant, so such calls run nested in the tick, as on the device. A
 * listener must not wait for another thread that calls the library, which
 * would wait for the tick in turn.
 */
public class LoadDetectMonitor {
    public static final int LOAD_NORMAL = 0;
    public static final int LOAD_HEAVY = 1;
    public static final int GPU_HEAVY = 3;

    /** Receives each report, on the thread that called {@link #tick()}. */
    public interface ReportListener {
        void onReport(LoadDetectMonitor monitor, int state);
    }

    /** Held by every native call of every monitor: the library's state is process-wide. */
    private static final Object NATIVE_LOCK = new Object();

    private final ReportListener listener;

    public LoadDetectMonitor(ReportListener listener) {
        this.listener = listener;
    }

    private native void nativeLoadDetectInit();
    private native void nativeChangeLoadDetectParameter(int triggerLimit, int gpuHeavyLimit);
    private native void nativeLoadDetectTask();
    private native void nativeResetLoadDetect();

    public void init() {
        synchronized (NATIVE_LOCK) {
            nativeLoadDetectInit();
        }
    }

    public void changeParameter(int triggerLimit, int gpuHeavyLimit) {
        synchronized (NATIVE_LOCK) {
            nativeChangeLoadDetectParameter(triggerLimit, gpuHeavyLimit);
        }
    }

    public void tick() {
        synchronized (NATIVE_LOCK) {
            nativeLoadDetectTask();
        }
    }

    public void reset() {
        synchronized (NATIVE_LOCK) {
            nativeResetLoadDetect();
        }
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
