// Binds the managed LoadDetectMonitor class to the detector. Registration stores the VM and ties
// four native methods to the static functions here. The managed init call then binds the monitor
// object, identifies the platform and emits the trace constants; the other three calls pass
// straight on to the detector. Reports travel the opposite way, through the handles in g_callback.
#define LOG_TAG "LoadDetectMonitor"

#include <jni.h>
#include "os/zelm_log.h"

#include "detect/detector_state.h"
#include "detect/trace_counters.h"
#include "jni/monitor_binding.h"
#include "os/zelm_trace.h"
#include "platform/platform_profile.h"
#include "sampling/sampling.h"

#include "jni/native_method.h"

namespace android {

static void nativeLoadDetectInit(JNIEnv* env, jobject obj) {
    bind_monitor(env, obj);
    platform_identify();
    trace_constants();
    trace_flush();
}

static void nativeChangeLoadDetectParameter(JNIEnv* /* env */, jobject /* obj */,
                                            jint trigger_limit, jint gpu_heavy_limit) {
    change_load_detect_parameter(trigger_limit, gpu_heavy_limit);
}

static void nativeLoadDetectTask(JNIEnv* /* env */, jobject /* obj */) {
    load_detect_task();
}

static void nativeResetLoadDetect(JNIEnv* /* env */, jobject /* obj */) {
    reset_load_detect();
}

static const JNINativeMethod gMethods[] = {
    /* name, signature, funcPtr */
    native_method("nativeLoadDetectInit", "()V", reinterpret_cast<void*>(nativeLoadDetectInit)),
    native_method("nativeChangeLoadDetectParameter", "(II)V", reinterpret_cast<void*>(nativeChangeLoadDetectParameter)),
    native_method("nativeLoadDetectTask", "()V", reinterpret_cast<void*>(nativeLoadDetectTask)),
    native_method("nativeResetLoadDetect", "()V", reinterpret_cast<void*>(nativeResetLoadDetect)),
};

__attribute__((visibility("default"))) int register_android_server_zelm_LoadDetectMonitor(
        JNIEnv* env, JavaVM* vm) {
    if (env == nullptr || vm == nullptr) return 0;
    // Stored before the natives are registered, so that it is in place once managed code can call
    // them. load_detect_sendmsg gets its environment from this pointer and drops the report when
    // it is null.
    g_callback.java_vm = vm;

    jclass clazz = env->FindClass("com/android/server/zelm/LoadDetectMonitor");
    if (clazz == nullptr) {
        ALOGE("Native registration unable to find class LDM");
        return 0;
    }
    jint res = env->RegisterNatives(clazz, gMethods, sizeof(gMethods) / sizeof(gMethods[0]));
    env->DeleteLocalRef(clazz);
    if (res < 0) {
        ALOGE("RegisterNatives failed for LDM");
        return 0;
    }
    return 1;
}

}  // namespace android
