// A native that breaks the JNI's exception rule on purpose, for the check that
// -Xcheck:jni warnings fail a JVM scenario: a failed class lookup leaves its
// NoClassDefFoundError pending, the next lookup runs with it pending (as a
// registration would without clearing it), and the native returns with it.
#include <jni.h>

extern "C" JNIEXPORT void JNICALL
Java_zelm_selfcheck_PendingExceptionScenario_findClassWithExceptionPending(JNIEnv* env, jclass) {
    env->FindClass("zelm/selfcheck/NoSuchClass");
    jclass again = env->FindClass("java/lang/Object");
    if (again != nullptr) env->DeleteLocalRef(again);
}
