// The library's one seam with the operating system.
//
// Everything that differs between a device and a Linux host sits behind this
// header: how a kernel node is opened, read and closed, where system
// properties come from, and where the library's one message on standard
// output goes.
// The log needs no seam: liblog is the same library on both sides.
//
// A third side exists for fuzz and test builds only (os/memory, built with
// ZELM_MEMORY_NODES by a target of its own): nodes served from a table in
// memory, with descriptors of its own. The library's readers are the same
// code on every side.
#pragma once

#include <sys/types.h>
#include <unistd.h>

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
// adds the read cap (on the host through the same open made inline:
// os/host/open_node_host.h).
int open_node(const char* path);

// Reading and closing a descriptor that open_node gave, as read(2), pread(2)
// and close(2) do (a negative result with errno set on failure). On the
// device and the host they are those calls; the in-memory side serves its
// own descriptors.
#ifdef ZELM_MEMORY_NODES
ssize_t read_node_fd(int fd, void* buf, size_t size);
ssize_t pread_node_fd(int fd, void* buf, size_t size, off_t offset);
int close_node_fd(int fd);
#else
inline ssize_t read_node_fd(int fd, void* buf, size_t size) { return read(fd, buf, size); }
inline ssize_t pread_node_fd(int fd, void* buf, size_t size, off_t offset) {
    return pread(fd, buf, size, offset);
}
inline int close_node_fd(int fd) { return close(fd); }
#endif

// Writes one of the library's messages to standard output in one go, after
// whatever the process had buffered there ("open schedstat fail!", which
// the console has always shown). On the device and the host it is fflush and
// write(2) (os/node_file.cpp); the in-memory side keeps what was written.
void write_stdout(const char* data, size_t length);

#ifndef ZELM_DEVICE
// The fixture root as read once from ZELM_ROOT ("" when unset).
const char* host_root();
#endif

}  // namespace android
