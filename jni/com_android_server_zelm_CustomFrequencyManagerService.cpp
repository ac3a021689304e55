#include <jni.h>

#include "jni/native_method.h"

namespace android {

// DVFS locks and string checks are answered with fixed results: the service
// keeps its managed API, the device has nothing behind it.
static jint nativeAcquireDVFSLock(JNIEnv* /* env */, jobject /* obj */, jint /* type */,
                                  jint /* frequency */) {
    return 0;
}

static jint nativeReleaseDVFSLock(JNIEnv* /* env */, jobject /* obj */, jint /* type */) {
    return 0;
}

static jint checkForString(JNIEnv* /* env */, jobject /* obj */, jstring /* str */, jint /* len */,
                           jbyteArray /* bytes */) {
    return -1;
}

static const JNINativeMethod gMethods[] = {
    /* name, signature, funcPtr */
    native_method("nativeAcquireDVFSLock", "(II)I", reinterpret_cast<void*>(nativeAcquireDVFSLock)),
    native_method("nativeReleaseDVFSLock", "(I)I", reinterpret_cast<void*>(nativeReleaseDVFSLock)),
    native_method("nativecheckForString", "(Ljava/lang/String;I[B)I", reinterpret_cast<void*>(checkForString)),
};

__attribute__((visibility("default"))) int register_android_server_zelm_CustomFrequencyManagerService(
        JNIEnv* env) {
    if (env == nullptr) return 0;
    jclass clazz = env->FindClass("com/android/server/zelm/CustomFrequencyManagerService");
    if (clazz == nullptr) return 0;
    jint res = env->RegisterNatives(clazz, gMethods, sizeof(gMethods) / sizeof(gMethods[0]));
    env->DeleteLocalRef(clazz);
    return res >= 0 ? 1 : 0;
}

}  // namespace android
