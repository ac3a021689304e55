#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# zelm diff: two settings, and two builds of the library that differ in one
# rule, replayed on the heavy game; the differing ticks are worked out from
# the detector's rules (scenarios/heavy-game.scn).
. "$(dirname "$0")/lib.sh"
game=$repo/scenarios/heavy-game.scn

# trigger_limit 3 against 5: the CPU streak exceeds 5 two ticks later (16), so
# every evaluation comes two ticks later and the window closes on 266, not 264.
sh "$zelm" diff "$game" --trigger-limit 3 --trigger-limit 5 > "$work/limits.out" 2> "$work/limits.err"
[ $? = 1 ] && pass || fail "differing settings did not give status 1: $(cat "$work/limits.err")"
[ "$(grep -c '^  tick ' "$work/limits.out")" = 4 ] && pass || fail "ticks: $(cat "$work/limits.out")"
for want in 'tick     14  A LOAD_HEAVY | B -' 'tick     16  A - | B LOAD_HEAVY' \
            'tick    264  A LOAD_NORMAL | B -' 'tick    266  A - | B LOAD_NORMAL'; do
    grep -qF "$want" "$work/limits.out" && pass || fail "missing '$want': $(cat "$work/limits.out")"
done
# On 14 the window opens in A only: the counters say so.
sed -n '/tick     14/,/tick     16/p' "$work/limits.out" | grep -q 'zelm.detecting *A 1 | B 0' \
    && pass || fail "counters of tick 14: $(cat "$work/limits.out")"
grep -q 'counters first differ on tick 1 (zelm.trigger_limit' "$work/limits.out" && pass || fail "first counter: $(cat "$work/limits.out")"
# The differing constant is said once, above the ticks, not on each of them.
[ "$(grep -c '^ *zelm.trigger_limit ' "$work/limits.out")" = 1 ] \
    && [ "$(grep -n '^ *zelm.trigger_limit ' "$work/limits.out" | cut -d: -f1)" -lt "$(grep -n '^  tick ' "$work/limits.out" | head -n 1 | cut -d: -f1)" ] \
    && grep -qx '      zelm.trigger_limit     A 3 | B 5 (from tick 1)' "$work/limits.out" && pass \
    || fail "the constants: $(cat "$work/limits.out")"

# gpu_heavy_limit 5 against 6: the game never saturates the GPU, the reports agree.
sh "$zelm" diff "$game" --gpu-heavy-limit 5 --gpu-heavy-limit 6 > "$work/same.out" 2>&1
[ $? = 0 ] && grep -q 'the same reports on every tick' "$work/same.out" && pass || fail "same reports: $(cat "$work/same.out")"

# The same on both sides is a usage error.
sh "$zelm" diff "$game" --trigger-limit 3 > /dev/null 2> "$work/usage.err"
[ $? = 2 ] && grep -q 'the two sides are the same' "$work/usage.err" && pass || fail "same sides: $(cat "$work/usage.err")"

# Two builds: the library built again from a copy of the sources whose
# load-fluence machine holds the heavy state only at 50 or more (not 25).
# The accumulator runs 49, 73, 81, 40, 20 at the evaluations 64-264: the copy
# closes the window on 214 (40 < 50), the real one on 264 (20 < 25).
src=$work/src
mkdir -p "$src"
cp -r "$repo/CMakeLists.txt" "$repo/cmake" "$repo/detect" "$repo/jni" "$repo/os" "$repo/platform" "$repo/sampling" \
      "$repo/java" "$repo/tools" "$repo/bench" "$repo/tests" "$repo/fuzz" "$src/"
sed -i "s/kHoldAt = 25;/kHoldAt = 50;/" "$src/detect/detector_state.h"
grep -q "kHoldAt = 50;" "$src/detect/detector_state.h" && pass || fail "the rule to patch has moved"
if cmake -S "$src" -B "$src/build" -G Ninja -DZELM_TESTS=OFF -DZELM_BENCHMARKS=OFF > "$work/build.log" 2>&1 &&
   cmake --build "$src/build" --target android_zelm >> "$work/build.log" 2>&1; then
    pass
else
    fail "building the patched library: $(tail -n 20 "$work/build.log")"
fi
sh "$zelm" diff "$game" --lib "${ZELM_LIB:-$repo/build/host/libandroid_zelm.so}" --lib "$src/build/libandroid_zelm.so" \
    > "$work/libs.out" 2> "$work/libs.err"
[ $? = 1 ] && pass || fail "two builds: $(cat "$work/libs.err")"
[ "$(grep -c '^  tick ' "$work/libs.out")" = 2 ] && grep -qF 'tick    214  A - | B LOAD_NORMAL' "$work/libs.out" \
    && grep -qF 'tick    264  A LOAD_NORMAL | B -' "$work/libs.out" && pass || fail "two builds: $(cat "$work/libs.out")"
sed -n '/tick    214/,/tick    264/p' "$work/libs.out" | grep -q 'zelm.reported *A 1 | B 0' \
    && pass || fail "counters of tick 214: $(cat "$work/libs.out")"
grep -q 'counters first differ on tick 214' "$work/libs.out" && pass || fail "first counter: $(cat "$work/libs.out")"

finish
