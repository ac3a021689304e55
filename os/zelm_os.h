// The library's one seam with the operating system.
//
// Everything that differs between a device and a Linux host sits behind this
// header: how a kernel node is opened and where system properties come from.
// The log needs no seam: liblog is the same library on both sides.
#pragma once

#include <cstddef>

#ifdef ZELM_DEVICE
#include <sys/system_properties.h>
#else
// Same contract as bionic's: writes a NUL-terminated value of at most
// PROP_VALUE_MAX - 1 bytes and returns its length; an unset property reads as
// "" with length 0.
#define PROP_VALUE_MAX 92
extern "C" int __system_property_get(const char* name, char* value);
#endif

namespace android {

// Opens a kernel node read-only (O_CLOEXEC, without waiting: see
// open_node_path in os/node_file.h) and returns the descriptor, or -1.
// `path` is always the device path; on a host build it is prefixed with the
// fixture root at this moment only. Readers go through os/node_file.h, which
// adds the read cap.
int open_node(const char* path);

#ifndef ZELM_DEVICE
// The fixture root as read once from ZELM_ROOT ("" when unset).
const char* host_root();
#endif

}  // namespace android
