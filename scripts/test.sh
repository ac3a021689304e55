#!/bin/sh
# Builds everything on the host and runs every test.
set -eu
cd "$(dirname "$0")/.."

sh scripts/setup.sh
cmake --preset host
cmake --build --preset host
ctest --preset host -j "$(nproc)"
sh scripts/hardening.sh
