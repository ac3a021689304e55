package com.android.server.zelm;

/**
 * Host stand-in for the frequency service whose three natives the library
 * answers. They touch none of the library's state, so they cannot race with
 * the monitor's; they are still made one at a time, under a lock of their
 * own (the class stands alone: some scenarios load it without the monitor).
 */
public class CustomFrequencyManagerService {
    private static final Object NATIVE_LOCK = new Object();

    private native int nativeAcquireDVFSLock(int type, int frequency);
    private native int nativeReleaseDVFSLock(int type);
    private native int nativecheckForString(String str, int len, byte[] bytes);

    public int acquireDvfsLock(int type, int frequency) {
        synchronized (NATIVE_LOCK) {
            return nativeAcquireDVFSLock(type, frequency);
        }
    }

    public int releaseDvfsLock(int type) {
        synchronized (NATIVE_LOCK) {
            return nativeReleaseDVFSLock(type);
        }
    }

    public int checkForString(String str, int len, byte[] bytes) {
        synchronized (NATIVE_LOCK) {
            return nativecheckForString(str, len, bytes);
        }
    }
}
