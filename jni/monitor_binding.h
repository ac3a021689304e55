// Handles that let the library call back into the managed monitor.
#pragma once

#include <jni.h>

namespace android {

struct callback_handles {
    JavaVM* java_vm;          // stored at registration
    jobject monitor_ref;      // global ref to the first monitor; never replaced
    jmethodID report_method;  // reportLoadState(I)V, resolved on every init
};

extern callback_handles g_callback;

// First step of nativeLoadDetectInit.
void bind_monitor(JNIEnv* env, jobject obj);

}  // namespace android
