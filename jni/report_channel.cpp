#define LOG_TAG "LoadDetectMonitor"

#include "jni/report_channel.h"

#include "os/zelm_log.h"

#include "jni/monitor_binding.h"

namespace android {

callback_handles g_callback;

void bind_monitor(JNIEnv* env, jobject obj) {
    if (g_callback.monitor_ref == nullptr) {
        g_callback.monitor_ref = env->NewGlobalRef(obj);
        if (g_callback.monitor_ref == nullptr) return;  // OutOfMemoryError is pending
    }
    jclass clazz = env->GetObjectClass(g_callback.monitor_ref);
    // A class without reportLoadState leaves the handle null and its
    // NoSuchMethodError pending for the managed caller of the init; the
    // sender then drops reports.
    g_callback.report_method = env->GetMethodID(clazz, "reportLoadState", "(I)V");
    env->DeleteLocalRef(clazz);
}

// A fresh process has no handles. They are forgotten, not released: no
// environment is at hand to delete the global reference with, and only the
// builds that run many devices in one process reset.
void reset_report_channel() { g_callback = callback_handles{}; }

void load_detect_sendmsg(report_stat state) {
    JNIEnv* env = nullptr;
    if (g_callback.java_vm == nullptr ||
        g_callback.java_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        ALOGE("GETENV failed!");
        return;
    }
    if (g_callback.monitor_ref == nullptr || g_callback.report_method == nullptr) {
        return;  // the monitor has no usable callback: the report is dropped
    }

    // An exception thrown by an earlier report of this tick must reach the
    // managed caller, but no JNI call may run while it is pending: set it
    // aside, deliver this report, then raise the first exception again.
    jthrowable earlier = env->ExceptionOccurred();
    if (earlier != nullptr) env->ExceptionClear();

    env->CallVoidMethod(g_callback.monitor_ref, g_callback.report_method,
                        static_cast<jint>(state));

    if (earlier != nullptr) {
        if (env->ExceptionCheck()) env->ExceptionClear();
        env->Throw(earlier);
        env->DeleteLocalRef(earlier);
    }
}

}  // namespace android
