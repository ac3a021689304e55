#!/bin/sh
# Main job: replay the bundled heavy-game scenario through the library in a JVM;
# the per-tick CSV, the summary, the timeline plot and trace.json land in out/heavy-game/.
#
# It builds only what the replay needs, the library and the workbench, by
# name: the tests, benchmarks and their packages are the test command's.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh run

say() { echo "run: $*" >&2; }

# The build's own output is shown only when it fails.
logged() {
    if ! log=$("$@" 2>&1); then
        printf '%s\n' "$log" >&2
        exit 1
    fi
}

if [ -f build/host/build.ninja ]; then
    say "updating the build in build/host"
else
    say "configuring build/host (first run)"
fi
logged cmake --preset host
say "building libandroid_zelm.so and the workbench"
logged cmake --build --preset host --target android_zelm zelm_workbench
say "replaying scenarios/heavy-game.scn"
exec sh tools/zelm replay scenarios/heavy-game.scn --out out/heavy-game "$@"
