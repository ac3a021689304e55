#pragma once

#include <jni.h>

namespace android {

// Android's jni.h declares the strings of JNINativeMethod const, OpenJDK's does
// not; the JVM only reads them, so the tables can stay string literals.
constexpr JNINativeMethod native_method(const char* name, const char* signature, void* fn) noexcept {
    return {const_cast<char*>(name), const_cast<char*>(signature), fn};
}

}  // namespace android
