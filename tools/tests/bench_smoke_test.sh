#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The benchmark command runs (no timing is judged here: docs/workbench.md has
# the figure), and progress lines appear only when standard error is a terminal.
. "$(dirname "$0")/lib.sh"

sh "$zelm" bench --ticks 3000 --runs 1 > "$work/bench.out" 2>&1 && grep -q 'ticks/s' "$work/bench.out" && pass \
    || fail "bench: $(cat "$work/bench.out")"
# The worker empties the trace marker as it goes: over 3000 ticks (some 2.5 MB
# of counter lines) it never holds more than a few ticks' worth.
peak=$(sed -n 's/.*trace marker at most \([0-9]*\) bytes.*/\1/p' "$work/bench.out")
[ -n "$peak" ] && [ "$peak" -gt 0 ] && [ "$peak" -lt 65536 ] && pass || fail "trace marker peak: '$peak' bytes"

sh "$zelm" generate "$repo/scenarios/heavy-game.scn" --loop-to 6000 --out "$work/long.trace" && pass \
    || fail "generate --loop-to"
[ "$(grep -c '^tick ' "$work/long.trace")" = 6000 ] && ! grep -q '^expect\|^checked' "$work/long.trace" && pass \
    || fail "a looped trace has the wrong length or keeps expectations"

# Not a terminal: nothing on standard error.
sh "$zelm" replay "$work/long.trace" --out "$work/quiet" --no-plot > /dev/null 2> "$work/quiet.err" && pass \
    || fail "replay of the long trace"
[ ! -s "$work/quiet.err" ] && pass || fail "progress or noise on a non-terminal: $(head -c 300 "$work/quiet.err")"

# A terminal (script gives the replay a pty): progress lines.
if command -v script >/dev/null 2>&1; then
    # -e: script exits with the replay's status.
    script -qec "sh '$zelm' replay '$work/long.trace' --out '$work/tty' --no-plot" "$work/typescript" > /dev/null 2>&1 \
        && pass || fail "replay on a terminal: $(tail -n 5 "$work/typescript")"
    grep -q 'replay: [0-9]*/6000 ticks' "$work/typescript" && pass || fail "no progress on a terminal"
fi

finish
