#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# Bless: a replay's reports become the expectations of a checked copy, which
# then passes check mode and fails it with a diff once one expectation is
# changed. Labels: read, kept by generate, fmt and bless, refused when wrong.
. "$(dirname "$0")/lib.sh"

# A scenario without expect lines, blessed: its copy carries the reports
# (worked out in heavy-game.scn's comments: LOAD_HEAVY on 14, LOAD_NORMAL on 264).
grep -v '^expect' "$repo/scenarios/heavy-game.scn" > "$work/game.scn"
if sh "$zelm" bless "$work/game.scn" --out "$work/game-blessed.scn" > "$work/bless.out" 2>&1; then pass; else fail "bless: $(cat "$work/bless.out")"; fi
grep -qx 'expect 14 LOAD_HEAVY' "$work/game-blessed.scn" && grep -qx 'expect 264 LOAD_NORMAL' "$work/game-blessed.scn" \
    && pass || fail "blessed scenario: $(grep expect "$work/game-blessed.scn")"
grep -q '^phase menu ticks=140' "$work/game-blessed.scn" && pass || fail "the scenario's own lines were not kept"
check "blessed scenario passes check mode" \
    sh "$zelm" replay "$work/game-blessed.scn" --check --no-plot --out "$work/o1" > /dev/null 2>&1
sed 's/^expect 14 LOAD_HEAVY$/expect 13 LOAD_HEAVY/' "$work/game-blessed.scn" > "$work/game-changed.scn"
sh "$zelm" replay "$work/game-changed.scn" --check --no-plot --out "$work/o2" > /dev/null 2> "$work/changed.err"
[ $? = 1 ] && pass || fail "a changed expectation did not fail the check"
grep -qx -- '- tick 13: LOAD_HEAVY' "$work/changed.err" && grep -qx -- '+ tick 14: LOAD_HEAVY' "$work/changed.err" \
    && pass || fail "diff of the changed expectation: $(cat "$work/changed.err")"

# A trace (generated, then stripped of its expectations), blessed in place of
# a recording: 'checked' and an expect line on each reporting tick; the GPU
# benchmark's GPU_HEAVY ticks are worked out in gpu-benchmark.scn.
sh "$zelm" generate "$repo/scenarios/gpu-benchmark.scn" | grep -v -e '^expect' -e '^checked$' > "$work/bench.trace"
if sh "$zelm" bless "$work/bench.trace" --out "$work/bench-blessed.trace" > "$work/bless2.out" 2>&1; then pass; else fail "bless trace: $(cat "$work/bless2.out")"; fi
grep -qx 'checked' "$work/bench-blessed.trace" && pass || fail "blessed trace not checked"
[ "$(grep -c '^expect GPU_HEAVY$' "$work/bench-blessed.trace")" = 9 ] && pass || fail "blessed trace: $(grep -c expect "$work/bench-blessed.trace") expect lines"
check "blessed trace passes check mode" \
    sh "$zelm" replay "$work/bench-blessed.trace" --check --no-plot --out "$work/o3" > /dev/null 2>&1
# The first expectation (tick 15) turned into another report.
awk '!done && /^expect GPU_HEAVY$/ { print "expect LOAD_HEAVY"; done = 1; next } { print }' \
    "$work/bench-blessed.trace" > "$work/bench-changed.trace"
sh "$zelm" replay "$work/bench-changed.trace" --check --no-plot --out "$work/o4" > /dev/null 2> "$work/changed2.err"
[ $? = 1 ] && grep -qx -- '- tick 15: LOAD_HEAVY' "$work/changed2.err" && grep -qx -- '+ tick 15: GPU_HEAVY' "$work/changed2.err" \
    && pass || fail "changed trace expectation: $(cat "$work/changed2.err")"

# A scenario that never reports is blessed as 'expect none'.
printf '%s\n' 'zelm-scenario 1' 'platform sdm845' 'label not-heavy' 'phase idle ticks=20 load=5' > "$work/quiet.scn"
sh "$zelm" bless "$work/quiet.scn" --out "$work/quiet-blessed.scn" > /dev/null 2>&1
grep -qx 'expect none' "$work/quiet-blessed.scn" && grep -qx 'label not-heavy' "$work/quiet-blessed.scn" \
    && pass || fail "quiet scenario blessed: $(cat "$work/quiet-blessed.scn")"
check "expect none passes" sh "$zelm" replay "$work/quiet-blessed.scn" --check --no-plot --out "$work/o5" > /dev/null 2>&1

# A failed replay blesses nothing.
ZELM_WORKBENCH_SELFTEST_HANG_TICK=2 sh "$zelm" bless "$work/quiet.scn" --out "$work/never.scn" --tick-timeout 0.5 \
    > /dev/null 2> "$work/never.err"
[ $? = 1 ] && [ ! -e "$work/never.scn" ] && pass || fail "a failed replay blessed: $(cat "$work/never.err")"

# Labels: generate writes them into the trace's header, fmt and bless keep them.
printf '%s\n' 'zelm-scenario 1' 'platform zorvex zorvex3200' 'label heavy from=12.5' 'label gpu-heavy from=3' \
    'phase a ticks=5 load=10' > "$work/labelled.scn"
sh "$zelm" generate "$work/labelled.scn" --out "$work/labelled.trace"
grep -qx 'label heavy from=12.5' "$work/labelled.trace" && grep -qx 'label gpu-heavy from=3' "$work/labelled.trace" \
    && pass || fail "generate lost the labels: $(head -n 8 "$work/labelled.trace")"
sh "$zelm" fmt "$work/labelled.trace" --out "$work/labelled-fmt.trace"
cmp -s "$work/labelled.trace" "$work/labelled-fmt.trace" && pass || fail "fmt changed a labelled trace"
sh "$zelm" bless "$work/labelled.trace" --out "$work/labelled-blessed.trace" > /dev/null 2>&1
grep -qx 'label heavy from=12.5' "$work/labelled-blessed.trace" && pass || fail "bless lost the labels"

# Labels that are wrong are bad input, named by file and line.
while IFS='|' read -r line message; do
    printf '%s\n' 'zelm-scenario 1' 'platform msm8998' "$line" 'phase a ticks=5' > "$work/bad.scn"
    sh "$zelm" validate "$work/bad.scn" > /dev/null 2> "$work/bad.err"
    [ $? = 2 ] && grep -qF "bad.scn:3: $message" "$work/bad.err" && pass || fail "label '$line': $(cat "$work/bad.err")"
done <<'CASES'
label heavy from=x|from= takes seconds since the first tick
label not-heavy from=3|'not-heavy' takes no from=
label busy|unknown label 'busy'
label heavy from=1 x|label heavy [from=SECONDS]
CASES
printf '%s\n' 'zelm-scenario 1' 'platform msm8998' 'label heavy' 'label not-heavy' 'phase a ticks=5' > "$work/twice.scn"
sh "$zelm" validate "$work/twice.scn" > /dev/null 2> "$work/twice.err"
grep -qF 'twice.scn:4: a second label of the load' "$work/twice.err" && pass || fail "two load labels: $(cat "$work/twice.err")"
# In a trace a label is a header line.
awk '{ print } /^tick 2( |$)/ { print "label heavy" }' "$work/labelled.trace" > "$work/late.trace"
sh "$zelm" validate "$work/late.trace" > /dev/null 2> "$work/late.err"
grep -q "'label' belongs in the header" "$work/late.err" && pass || fail "label in a tick: $(cat "$work/late.err")"

finish
