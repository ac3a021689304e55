#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# A corpus sweep's replaying JVMs replay many pairs each, every pair through
# a fresh copy of the library in a freshly laid fixture root: the outputs are
# byte for byte those of one JVM per pair, whatever the number of pairs a JVM
# takes (the bundled corpus mixes platforms and settings, so state carried
# from one pair into the next would change them). A pair that hangs kills
# only its own JVM, and the pairs after it run in a new one; a JNI warning
# fails the pair in whose log it stands, once. A many-pair worker ends with
# the tool, even killed outright.
. "$(dirname "$0")/lib.sh"
corpus=$repo/scenarios/corpus
grid="--trigger-limit 2-5 --gpu-heavy-limit 4,5,7"

# shellcheck disable=SC2086 # the grid is words
for n in 1 5 128; do
    sh "$zelm" sweep "$corpus" $grid --jobs 3 --pairs-per-jvm $n --out "$work/out-$n" > "$work/out-$n.txt" 2>&1 \
        && pass || fail "the sweep with $n pairs a JVM: $(cat "$work/out-$n.txt")"
done
for n in 5 128; do
    for f in scores.csv pairs.csv scores.json heatmap.png; do
        cmp -s "$work/out-1/$f" "$work/out-$n/$f" && pass || fail "$f with $n pairs a JVM differs from one JVM a pair"
    done
done

# A small corpus: a 60-tick workload whose tick 40 hangs (past its deadline)
# and a 20-tick one that never gets there.
mkdir -p "$work/small"
cat > "$work/small/long.scn" <<'SCN'
zelm-scenario 1
platform msm8998
label not-heavy
phase a ticks=60 load=10
SCN
cat > "$work/small/short.scn" <<'SCN'
zelm-scenario 1
platform sdm845
label not-heavy
phase a ticks=20 load=10
SCN
for n in 1 4; do
    ZELM_WORKBENCH_SELFTEST_HANG_TICK=40 sh "$zelm" sweep "$work/small" --trigger-limit 2,3,4 --gpu-heavy-limit 5 \
        --jobs 1 --tick-timeout 1 --pairs-per-jvm $n --out "$work/hang-$n" > "$work/hang-$n.txt" 2> "$work/hang-$n.err"
    status=$?
    [ "$status" = 1 ] && pass || fail "a sweep with hanging pairs ($n a JVM) ended with $status"
    [ "$(grep -c 'long.scn with .*: tick 40 did not return within 1 s' "$work/hang-$n.err")" = 3 ] && pass \
        || fail "the three hanging pairs ($n a JVM): $(cat "$work/hang-$n.err")"
    [ "$(grep -c '/short.scn,[234],5,ok,' "$work/hang-$n/pairs.csv")" = 3 ] && pass \
        || fail "the short workload's pairs after the killed JVMs ($n a JVM): $(cat "$work/hang-$n/pairs.csv")"
done
for f in scores.csv pairs.csv scores.json; do
    cmp -s "$work/hang-1/$f" "$work/hang-4/$f" && pass || fail "$f of the hanging sweep differs with 4 pairs a JVM"
done

# Each pair's own log: the warning a JVM prints at every pair fails each pair with one warning.
ZELM_WORKBENCH_SELFTEST_JNI_WARNING=1 sh "$zelm" sweep "$work/small" --trigger-limit 2,3,4 --gpu-heavy-limit 5 \
    --jobs 1 --pairs-per-jvm 6 > "$work/jni.txt" 2> "$work/jni.err"
[ $? = 1 ] && pass || fail "JNI warnings did not fail the sweep"
[ "$(grep -c 'the JVM reported 1 JNI warning(s), first: WARNING in native method' "$work/jni.err")" = 6 ] && pass \
    || fail "each pair with its own one warning: $(cat "$work/jni.err")"

# Killed outright, the tool takes its many-pair workers with it (their input closes).
wd=$work/wd-kill
mkdir -p "$wd"
ZELM_WORK_DIR=$wd ZELM_WORKBENCH_SELFTEST_HANG_TICK=10 sh "$zelm" sweep "$work/small" --trigger-limit 2,3 \
    --gpu-heavy-limit 5 --jobs 2 --tick-timeout 600 > /dev/null 2>&1 &
tool=$!
workers() { grep -ls -- "[M]anyPairWorker" /proc/[0-9]*/cmdline 2>/dev/null | xargs -r grep -ls -- "[/]${wd#/}" | wc -l; }
i=0
while [ "$(workers)" -lt 2 ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i + 1)); done
[ "$(workers)" = 2 ] && pass || fail "two many-pair workers did not start"
kill -9 "$tool"  # tools/zelm execs the JVM: this is the tool itself
wait "$tool" 2>/dev/null
i=0
while [ "$(workers)" != 0 ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i + 1)); done
[ "$(workers)" = 0 ] && pass || fail "many-pair workers outlived the killed tool"

finish
