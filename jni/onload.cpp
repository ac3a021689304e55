#define LOG_TAG "ZELM_ONLOAD"

#include <jni.h>
#include "os/zelm_log.h"

namespace android {
int register_android_server_zelm_CustomFrequencyManagerService(JNIEnv* env);
int register_android_server_zelm_LoadDetectMonitor(JNIEnv* env, JavaVM* vm);
}  // namespace android

using namespace android;

namespace {

// A failed lookup or registration leaves its exception pending; the next
// registration's FindClass must not run with it, and the runtime must not see
// it when the library has loaded.
void clear_pending(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) jint JNI_OnLoad(JavaVM* vm, void* /* reserved */) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        ALOGE("GetEnv failed!");
        return -1;
    }

    register_android_server_zelm_CustomFrequencyManagerService(env);
    clear_pending(env);
    register_android_server_zelm_LoadDetectMonitor(env, vm);
    clear_pending(env);

    return JNI_VERSION_1_6;
}
