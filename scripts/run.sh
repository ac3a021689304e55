#!/bin/sh
# Main job: replay the bundled heavy-game scenario through the library in a JVM;
# the per-tick CSV, the summary, the timeline plot and trace.json land in out/heavy-game/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake --preset host >/dev/null
if ! log=$(cmake --build --preset host 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
exec sh tools/zelm replay scenarios/heavy-game.scn --out out/heavy-game "$@"
