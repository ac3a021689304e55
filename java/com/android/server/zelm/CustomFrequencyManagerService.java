package com.android.server.zelm;

/** Host stand-in for the frequency service whose three natives the library answers. */
public class CustomFrequencyManagerService {
    private native int nativeAcquireDVFSLock(int type, int frequency);
    private native int nativeReleaseDVFSLock(int type);
    private native int nativecheckForString(String str, int len, byte[] bytes);

    public int acquireDvfsLock(int type, int frequency) {
        return nativeAcquireDVFSLock(type, frequency);
    }

    public int releaseDvfsLock(int type) {
        return nativeReleaseDVFSLock(type);
    }

    public int checkForString(String str, int len, byte[] bytes) {
        return nativecheckForString(str, len, bytes);
    }
}
