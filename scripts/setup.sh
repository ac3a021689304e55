#!/bin/sh
# Installs what the host build and its tests need on a Debian machine (as root),
# or names what is missing when it cannot install.
set -eu

# One package a line; tools that need more add their packages here.
PACKAGES="
cmake
ninja-build
g++
openjdk-17-jdk-headless
android-liblog-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
binutils
libjfreechart-java
fonts-dejavu-core
mksh
toybox
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: missing Debian packages:$missing" >&2
    echo "setup: install them as root with: apt-get install$missing" >&2
    exit 1
fi

echo "setup: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
