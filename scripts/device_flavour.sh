#!/bin/sh
# Builds the device flavour of the library for 32-bit ARM as Android.bp
# describes it (its sources, flags, include directories and version script,
# module libandroid_zelm for the android target), once with Debian's
# arm-linux-gnueabihf-g++ and once with clang and lld, against the platform's
# own headers: Android's jni.h (android-libnativehelper-dev), liblog's and
# libcutils' headers, and a stand-in for the C library's property header
# (tests/support/bionic). Then checks each library's dynamic symbols:
#   - it exports exactly tests/expected_exports_device.txt;
#   - every symbol it needs from elsewhere is on scripts/device_imports.txt;
#   - it carries its description, the .zelm_describe section.
# A host-only call that reaches the device flavour (getenv, the fixture root)
# fails here with its name.
#
#   sh scripts/device_flavour.sh [gcc] [clang]      (default: both)
#
# Output in build/device/COMPILER/. Each compiler is tried; exits non-zero
# when one of them failed.
set -eu
cd "$(dirname "$0")/.."

out=build/device
imports=scripts/device_imports.txt
exports=tests/expected_exports_device.txt

# The instruction set of armeabi-v7a (the device's ABI): ARMv7-A, Thumb-2,
# VFPv3-D16. Debian's cross compiler has the hard-float calling convention,
# which changes no symbol.
ARM_FLAGS="-march=armv7-a -mthumb -mfpu=vfpv3-d16"
# What the platform's build adds to every device C++ file and that can fail a
# build the host never sees: no exceptions, no RTTI; -O2 for its warnings.
PLATFORM_FLAGS="-O2 -fPIC -fno-exceptions -fno-rtti -Wall -Wextra -Werror"
# Android's jni.h and liblog's and libcutils' headers: Debian installs them
# under /usr/include/android for every architecture.
HEADER_DIRS="tests/support/bionic /usr/include/android/nativehelper /usr/include/android"

say() { echo "device: $*"; }
die() { echo "device: $*" >&2; exit 1; }

bp() {
    awk -f scripts/android_bp.awk -v module=libandroid_zelm -v target=android -v prop="$1" Android.bp
}

for d in $HEADER_DIRS; do [ -d "$d" ] || die "missing $d (scripts/setup.sh hardening installs it)"; done
[ -f /usr/include/android/nativehelper/jni.h ] || die "Android's jni.h is missing: install android-libnativehelper-dev"
[ -f /usr/include/android/cutils/trace.h ] || die "libcutils' trace.h is missing: install android-libcutils-dev"

srcs=$(bp srcs)
cflags=$(bp cflags)
cppflags=$(bp cppflags)
include_dirs=$(bp local_include_dirs)
version_script=$(bp version_script)
[ -n "$srcs" ] || die "Android.bp names no sources for libandroid_zelm"
[ -n "$version_script" ] || die "Android.bp names no version_script for libandroid_zelm"
case "
$cflags
" in
    *"
-DZELM_DEVICE=1
"*) ;;
    *) die "Android.bp's libandroid_zelm is not built with -DZELM_DEVICE=1" ;;
esac

# One value a line: split on newlines only, never glob.
nl='
'
set -f
# shellcheck disable=SC2086 # split into one word a line
arm_flags=$(printf "%s\n" $ARM_FLAGS)
# shellcheck disable=SC2086
platform_flags=$(printf "%s\n" $PLATFORM_FLAGS)
# shellcheck disable=SC2086
header_dirs=$(printf "%s\n" $HEADER_DIRS)
IFS=$nl

includes=""
for d in $include_dirs; do includes="$includes$nl-I$d"; done
for d in $header_dirs; do includes="$includes$nl-isystem$nl$d"; done

# build COMPILER: compiles and links into $out/COMPILER/libandroid_zelm.so
build() {
    compiler=$1
    dir=$out/$compiler
    case $compiler in
        gcc) cxx=arm-linux-gnueabihf-g++; target=""; link_flags="" ;;
        clang) cxx=clang++; target="--target=armv7a-linux-gnueabihf"; link_flags="-fuse-ld=lld" ;;
        *) die "unknown compiler $compiler (gcc, clang)" ;;
    esac
    command -v "$cxx" >/dev/null 2>&1 || die "$cxx is missing (scripts/setup.sh hardening installs it)"
    rm -rf "$dir"
    mkdir -p "$dir"
    objects=""
    for src in $srcs; do
        [ -f "$src" ] || die "Android.bp names $src, which does not exist"
        obj=$dir/obj/$(echo "$src" | sed 's|/|_|g; s|\.[^.]*$|.o|')
        mkdir -p "$dir/obj"
        # shellcheck disable=SC2086 # one flag a line (IFS)
        if ! $cxx $target $arm_flags $platform_flags \
                $cflags $cppflags $includes -c "$src" -o "$obj" 2>"$obj.log"; then
            cat "$obj.log" >&2
            die "$compiler: $src does not compile for the device"
        fi
        objects="$objects$nl$obj"
    done
    lib=$dir/libandroid_zelm.so
    # shellcheck disable=SC2086
    if ! $cxx $target $link_flags $arm_flags -shared -o "$lib" $objects \
            "-Wl,--version-script=$version_script" -Wl,-soname,libandroid_zelm.so \
            -Wl,-z,relro -Wl,-z,now 2>"$dir/link.log"; then
        cat "$dir/link.log" >&2
        die "$compiler: libandroid_zelm.so does not link"
    fi
}

# check COMPILER: the library's exports and imports against the two lists
check() {
    compiler=$1
    lib=$out/$compiler/libandroid_zelm.so
    dir=$out/$compiler
    arm-linux-gnueabihf-nm -D --defined-only --demangle "$lib" >"$dir/defined.txt" ||
        die "$compiler: nm failed on $lib"
    sed -n 's/^[0-9a-fA-F]* [A-Za-z] //p' "$dir/defined.txt" | LC_ALL=C sort >"$dir/exports.txt"
    LC_ALL=C sort "$exports" >"$dir/exports-expected.txt"
    if ! cmp -s "$dir/exports.txt" "$dir/exports-expected.txt"; then
        echo "device: $compiler: exported symbols differ from $exports (< built, > expected):" >&2
        # diff exits 1 on a difference, which is the failure reported next
        diff "$dir/exports.txt" "$dir/exports-expected.txt" >&2 || [ $? -eq 1 ]
        die "$compiler: wrong exports"
    fi

    arm-linux-gnueabihf-nm -D --undefined-only "$lib" >"$dir/undefined.txt" ||
        die "$compiler: nm failed on $lib"
    # "         U name@VERSION": the name alone
    sed -n 's/^ *[A-Za-z] \([^@]*\).*$/\1/p' "$dir/undefined.txt" | LC_ALL=C sort -u >"$dir/imports.txt"
    sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$imports" | LC_ALL=C sort -u >"$dir/imports-allowed.txt"
    unexpected=$(LC_ALL=C comm -23 "$dir/imports.txt" "$dir/imports-allowed.txt")
    if [ -n "$unexpected" ]; then
        die "$compiler: libandroid_zelm.so needs symbols that the device flavour may not use (not on $imports): $(echo "$unexpected" | paste -s -d ' ')"
    fi
    say "$compiler: exports the $(grep -c . "$dir/exports.txt") entry points; needs $(grep -c . "$dir/imports.txt") symbols, all on $imports"

    # The description travels in the device's library file too.
    sh tests/describe/section_bytes.sh "$lib" | tr -d '\000' >"$dir/description.json" ||
        die "$compiler: no .zelm_describe section"
    jq -e .format "$dir/description.json" >/dev/null ||
        die "$compiler: the .zelm_describe section is not the description"
    say "$compiler: carries its description ($(wc -c <"$dir/description.json") bytes of JSON)"
}

# Every compiler, then the verdict: a symbol that only one of them needs
# (clang calls memcmp bcmp) shows with the compiler's name.
compilers=${*:-gcc clang}
failed=""
IFS=' '
for c in $compilers; do
    IFS=$nl
    # A subshell of its own, not a condition, so that set -e holds inside.
    set +e
    ( set -e; build "$c"; check "$c" )
    rc=$?
    set -e
    [ "$rc" -eq 0 ] || failed="$failed $c"
    IFS=' '
done
[ -z "$failed" ] || die "failed with:$failed"
