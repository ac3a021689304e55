#!/bin/sh
# Builds everything on the host and runs every test: the host suite, then the
# hardening stages (scripts/hardening.sh). Exits non-zero when anything failed.
#   ZELM_JOBS=N   parallel jobs (default: the number of CPUs)
set -eu
cd "$(dirname "$0")/.."
jobs=${ZELM_JOBS:-$(nproc)}

# Everything any step below needs, before the first build: no step may rely
# on what an earlier run happened to leave on the machine.
sh scripts/setup.sh all
cmake --preset host
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"
sh scripts/hardening.sh
