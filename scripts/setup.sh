#!/bin/sh
# Installs what the builds and tests need on a Debian machine (as root), or
# names what is missing when it cannot install. The one list of the project's
# packages: every script installs through it.
#
#   sh scripts/setup.sh run          the main job (scripts/run.sh): the library and the workbench
#   sh scripts/setup.sh [host]       and the host suite's tests and benchmarks
#   sh scripts/setup.sh hardening    and what scripts/hardening.sh needs
#   sh scripts/setup.sh slurm        the batch cluster of the corpus sweep's cluster test
#   sh scripts/setup.sh all          every group the test command (scripts/test.sh) needs
#   sh scripts/setup.sh bench        what bench/run.sh needs beside the host group
#   sh scripts/setup.sh fresh        what scripts/fresh-machine.sh needs on the machine it runs on
#
# Groups add up: host includes run, hardening includes host. A group added
# for a new step of the test command joins "all".
set -eu

# One package a line; tools that need more add their packages here.
# The main job: the library, the stand-ins and the workbench with its plots.
RUN_PACKAGES="
cmake
ninja-build
g++
openjdk-17-jdk-headless
android-liblog-dev
libjfreechart-java
libjfreesvg-java
libjackson2-core-java
libjackson2-databind-java
libpicocli-java
fonts-dejavu-core
"

# The host suite: GoogleTest, Google Benchmark, the exports check (binutils),
# and the tool tests' jq, and the device shells the recorder is tried under.
TEST_PACKAGES="
libgtest-dev
libgmock-dev
libbenchmark-dev
binutils
jq
mksh
toybox
"

# scripts/hardening.sh: clang 14 with its sanitizer and libFuzzer runtimes and
# lld, the static analysers, memcheck, and the 32-bit ARM builds (Debian's
# cross compiler, qemu-arm). The device flavour compiles against Android's
# own jni.h and libcutils' trace header.
HARDENING_PACKAGES="
clang
libclang-rt-14-dev
lld
llvm
clang-tidy
cppcheck
valgrind
qemu-user
g++-arm-linux-gnueabihf
android-libnativehelper-dev
android-libcutils-dev
"
# Target libraries of the 32-bit ARM build (Debian multiarch, architecture
# armhf); zlib is the one library of the armhf JVM that the others do not bring.
ARMHF_PACKAGES="
libgtest-dev:armhf
android-liblog-dev:armhf
zlib1g:armhf
"

# bench/run.sh: the system-call count (bench/syscalls.sh).
BENCH_PACKAGES="
strace
"

# tools/tests/slurm_test.sh: a single-node batch cluster (controller, node
# daemon, client commands) that the corpus sweep's job array runs on.
SLURM_PACKAGES="
slurmctld
slurmd
slurm-client
"

# scripts/fresh-machine.sh: the tool that makes a minimal Debian root.
FRESH_PACKAGES="
mmdebstrap
"

wanted=""
armhf=no
# shellcheck disable=SC2048 # group names are single words
for group in ${*:-host}; do
    case $group in
        run) wanted="$wanted $RUN_PACKAGES" ;;
        host) wanted="$wanted $RUN_PACKAGES $TEST_PACKAGES" ;;
        hardening)
            wanted="$wanted $RUN_PACKAGES $TEST_PACKAGES $HARDENING_PACKAGES $ARMHF_PACKAGES"
            armhf=yes
            ;;
        all)
            wanted="$wanted $RUN_PACKAGES $TEST_PACKAGES $HARDENING_PACKAGES $ARMHF_PACKAGES $SLURM_PACKAGES"
            armhf=yes
            ;;
        slurm) wanted="$wanted $SLURM_PACKAGES" ;;
        bench) wanted="$wanted $BENCH_PACKAGES" ;;
        fresh) wanted="$wanted $FRESH_PACKAGES" ;;
        *) echo "setup: unknown group '$group' (run, host, hardening, slurm, all, bench, fresh)" >&2; exit 2 ;;
    esac
done

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

add_arch=no
if [ "$armhf" = yes ]; then
    add_arch=yes
    foreign=$(dpkg --print-foreign-architectures)
    for a in $foreign; do
        case $a in armhf) add_arch=no ;; esac
    done
fi

missing=""
for p in $wanted; do
    if [ "$add_arch" = yes ] || ! is_installed "$p"; then
        case " $missing " in *" $p "*) ;; *) missing="$missing $p" ;; esac
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: missing Debian packages:$missing" >&2
    if [ "$add_arch" = yes ]; then
        echo "setup: first, as root: dpkg --add-architecture armhf && apt-get update" >&2
    fi
    echo "setup: install them as root with: apt-get install$missing" >&2
    exit 1
fi

echo "setup: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
if [ "$add_arch" = yes ]; then
    dpkg --add-architecture armhf
fi
apt-get update -qq >/dev/null
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
