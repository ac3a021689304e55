# 32-bit ARM Linux (Debian armhf) with Debian's cross compiler, so the library
# and its unit tests run with a 32-bit long and pointer, as on the device.
# Target libraries (GoogleTest, liblog) come from Debian's multiarch armhf
# packages; test binaries run under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# armeabi-v7a: ARMv7-A, Thumb-2, VFPv3-D16 (Debian's armhf defaults are the same
# instruction set with the hard-float calling convention).
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mthumb -mfpu=vfpv3-d16")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mthumb -mfpu=vfpv3-d16")

# Multiarch: armhf libraries live under /usr/lib/arm-linux-gnueabihf on the
# host's own root, next to the host's; headers are shared. Programs (javac,
# jar, nm) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# ctest and gtest_discover_tests run every test binary through the emulator.
# The binaries run against the multiarch armhf libc (libc6:armhf, which
# android-liblog:armhf brings): its loader is at /lib/ld-linux-armhf.so.3, so
# qemu needs no -L. With -L /usr/arm-linux-gnueabihf the cross sysroot's loader
# and libc would mix with the multiarch libraries of another glibc build, and
# the first thread a test starts crashes.
find_program(ZELM_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELM_QEMU_ARM})
