// Error logging through liblog, the same call on the device and on the host.
// Define LOG_TAG before including this header.
#pragma once

#include <android/log.h>

#ifndef LOG_TAG
#error "define LOG_TAG before including os/zelm_log.h"
#endif

#ifndef ALOGE
#define ALOGE(...) ((void)__android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__))
#endif
