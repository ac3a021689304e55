#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The workbench takes platforms, nodes, counters and the decision's numbers
# from the library it works with, read from the library file's own
# description: a library built with one more board row and one more counter
# is generated for, validated, replayed and shown with no change to the
# workbench; a library without a description, or with a damaged one, is
# refused with a message naming it; and the workbench's sources write down
# no board, chip or rule number of their own.
. "$(dirname "$0")/lib.sh"

build=${ZELM_BUILD_DIR:-$repo/build/host}
patched=$build/patched/libandroid_zelm.so
[ -f "$patched" ] && pass || fail "no patched library at $patched (cmake --build builds it)"

# ---- a board row and a counter the workbench has never heard of
cat > "$work/new-board.scn" <<'SCN'
zelm-scenario 1
title a board only the patched library knows
platform zelm9000
phase idle ticks=3 load=10 freq=1000000 gpu-clock=300 gpu-load=10 heavy=1
phase busy ticks=6 load=100,100,100,100,100,100,100,100 freq=2000000 gpu-clock=500 gpu-load=60 heavy=5
SCN
check "generate for the new board" sh "$zelm" generate "$work/new-board.scn" --lib "$patched" --out "$work/new-board.trace"
grep -qx 'prop ro.board.platform zelm9000' "$work/new-board.trace" && pass || fail "the trace does not name zelm9000"
sh "$zelm" validate --lib "$patched" "$work/new-board.scn" "$work/new-board.trace" > "$work/validate.out" 2>&1 \
    && grep -qx 'ok .*new-board.scn: zelm9000, 9 ticks' "$work/validate.out" \
    && grep -qx 'ok .*new-board.trace: zelm9000, 9 ticks' "$work/validate.out" && pass \
    || fail "validate with the patched library: $(cat "$work/validate.out")"
# The plain library has no such board, and says so.
sh "$zelm" validate --lib "$lib" "$work/new-board.scn" > "$work/plain.out" 2>&1
[ $? = 2 ] && grep -q "unknown platform 'zelm9000'" "$work/plain.out" && pass \
    || fail "the plain library took zelm9000: $(cat "$work/plain.out")"

if sh "$zelm" replay "$work/new-board.trace" --lib "$patched" --no-plot --out "$work/new" > "$work/replay.out" 2>&1; then
    pass
else
    fail "replay with the patched library: $(cat "$work/replay.out")"
fi
csv=$work/new/ticks.csv
describe "$patched" > "$work/patched.json" && pass || fail "no description in $patched"
row=$(jq '.platforms[] | select(.key == "board" and .name == "zelm9000") | .index' "$work/patched.json")
floor=$(jq '.platforms[] | select(.key == "board" and .name == "zelm9000") | .gpu_clock_floor' "$work/patched.json")
# Every tick completes on the new board's nodes, with its row and floor, and
# the new counter has a column (it counts the complete ticks).
columns "$csv" tick zelm.tick_end zelm.board_row zelm.gpu_clock_floor zelm.test_extra > "$work/new.picked" \
    && pass || fail "ticks.csv lacks a column: $(head -n 1 "$csv")"
expected=$(i=1; while [ $i -le 9 ]; do echo "$i,0,$row,$floor,$i"; i=$((i + 1)); done)
[ "$(cat "$work/new.picked")" = "$expected" ] && pass \
    || fail "zelm9000's ticks (tick,tick_end,board_row,floor,test_extra): $(cat "$work/new.picked")"
jq -e '[.traceEvents[] | select(.ph == "C" and .name == "zelm.test_extra")] | length == 9' "$work/new/trace.json" \
    >/dev/null && pass || fail "trace.json lacks zelm.test_extra's track"
grep -q '^  platform zelm9000, 9 ticks' "$work/new/summary.txt" && pass || fail "summary: $(head -3 "$work/new/summary.txt")"

# diff reads each side's own description: the patched side's extra counter
# is a difference, from the first tick, and nothing else is.
sh "$zelm" diff "$repo/scenarios/heavy-game.scn" --lib "$lib" --lib "$patched" > "$work/diff.out" 2>&1 \
    && grep -qx '  the same reports on every tick; the counters first differ on tick 1 (zelm.test_extra)' "$work/diff.out" \
    && pass || fail "diff of the plain and the patched library: $(cat "$work/diff.out")"

# ---- libraries that do not describe themselves, or not readably
cp "$lib" "$work/none.so"
objcopy --remove-section .zelm_describe "$work/none.so" && pass || fail "objcopy could not strip the section"
# FILE CONTENT: a copy of the library whose section holds CONTENT instead.
damaged() {
    cp "$work/none.so" "$work/$1"
    printf '%s' "$2" > "$work/$1.json"
    objcopy --add-section .zelm_describe="$work/$1.json" --set-section-flags .zelm_describe=readonly,contents \
        "$work/$1" || fail "objcopy could not add a section to $1"
}
describe "$lib" > "$work/plain.json"
damaged garbled.so '{"format": 1, "decision": {'
damaged format2.so "$(jq -c '.format = 2' "$work/plain.json")"
damaged nocounters.so "$(jq -c 'del(.counters)' "$work/plain.json")"
damaged badkind.so "$(jq -c '.platforms[0].kind = "nine_cpu"' "$work/plain.json")"
damaged noend.so "$(jq -c 'del(.counters[] | select(.name == "zelm.tick_end"))' "$work/plain.json")"
damaged twice.so "$(jq -c '.counters += [.counters[0]]' "$work/plain.json")"
damaged nohold.so "$(jq -c 'del(.decision.hold_at)' "$work/plain.json")"
damaged noidle.so "$(jq -c '(.counters[] | select(.name == "zelm.gpu_conditions") | .bits) |= map(select(.name != "idle"))' \
    "$work/plain.json")"
damaged bit70.so "$(jq -c '(.counters[] | select(.name == "zelm.cpu_conditions") | .bits[0].bit) = 70' "$work/plain.json")"
# zelm.tick_end's steps: FILE JQ_FILTER applied to that counter's values.
ends() {
    damaged "$1" "$(jq -c "(.counters[] | select(.name == \"zelm.tick_end\") | .values) |= ($2)" "$work/plain.json")"
}
damaged novalues.so "$(jq -c 'del(.counters[] | select(.name == "zelm.tick_end") | .values)' "$work/plain.json")"
ends emptyvalues.so '[]'
ends nocomplete.so 'map(select(.value != 0))'
ends renamedcomplete.so '.[0].name = "done"'
ends swapped.so '[.[0], .[2], .[1]] + .[3:]'
ends gap.so '.[:2] + .[3:]'
ends noload.so '(.[] | select(.name == "gpu_load") | .name) = "gpu_busy"'
ends textvalue.so '.[1].value = "1"'
ends twonames.so '.[4].name = "gpu_load"'
damaged empty.so ''
printf '{"format": 1,\000"x": 1}' > "$work/nul.so.json"
cp "$work/none.so" "$work/nul.so"
objcopy --add-section .zelm_describe="$work/nul.so.json" --set-section-flags .zelm_describe=readonly,contents "$work/nul.so"
printf '\177ELF' > "$work/cut.so"
printf 'not a library\n' > "$work/text.so"
# library | what the message says after "zelm: LIBRARY: "
while read -r file message; do
    for cmd in validate replay; do
        if [ "$cmd" = replay ]; then
            sh "$zelm" replay "$repo/scenarios/heavy-game.scn" --lib "$work/$file" --no-plot --out "$work/out-$file" \
                > "$work/$file.out" 2>&1
        else
            sh "$zelm" validate --lib "$work/$file" "$repo/scenarios/heavy-game.scn" > "$work/$file.out" 2>&1
        fi
        status=$?
        [ "$status" = 2 ] && grep -qF "zelm: $work/$file: $message" "$work/$file.out" \
            && ! grep -q 'Exception\|at zelm\.' "$work/$file.out" && pass \
            || fail "$cmd with $file: status $status, $(cat "$work/$file.out")"
    done
    [ ! -e "$work/out-$file" ] && pass || fail "replay with $file wrote outputs"
done <<'ROWS'
none.so        the library has no .zelm_describe section
garbled.so     the library's .zelm_describe section is damaged: not valid JSON
format2.so     the library's .zelm_describe section has format 2, and this workbench reads format 1
nocounters.so  the library's .zelm_describe section is damaged: counters is missing
badkind.so     the library's .zelm_describe section is damaged: platforms[0] has kind 'nine_cpu', not listed in kinds
noend.so       the library's description lists no counter zelm.tick_end
twice.so       the library's .zelm_describe section is damaged: counter zelm.gpu_clock_floor is listed twice
nohold.so      the library's .zelm_describe section is damaged: decision.hold_at is missing
noidle.so      the library's .zelm_describe section is damaged: counter zelm.gpu_conditions has no bit idle
bit70.so       the library's .zelm_describe section is damaged: counter zelm.cpu_conditions has a bit 70, outside 0-62
novalues.so    the library's .zelm_describe section is damaged: counter zelm.tick_end has no values
emptyvalues.so the library's .zelm_describe section is damaged: counter zelm.tick_end has no values
nocomplete.so  the library's .zelm_describe section is damaged: counter zelm.tick_end has no value complete at 0
renamedcomplete.so the library's .zelm_describe section is damaged: counter zelm.tick_end has no value complete at 0
swapped.so     the library's .zelm_describe section is damaged: counter zelm.tick_end's values are not 0 to 4 in order: 2 at place 1
gap.so         the library's .zelm_describe section is damaged: counter zelm.tick_end's values are not 0 to 3 in order: 3 at place 2
noload.so      the library's .zelm_describe section is damaged: counter zelm.tick_end has no value gpu_load
textvalue.so   the library's .zelm_describe section is damaged: a value of counter zelm.tick_end is not an integer
twonames.so    the library's .zelm_describe section is damaged: counter zelm.tick_end names two values gpu_load
empty.so       the library's .zelm_describe section is damaged: empty
nul.so         the library's .zelm_describe section is damaged: a NUL byte at offset 13 of the JSON document
cut.so         the ELF identification runs past the end of the file
text.so        not an ELF file
ROWS

# NUL padding after the document is no fault: the section may be padded.
cp "$work/none.so" "$work/padded.so"
{ cat "$work/plain.json"; printf '\000\000\000\000'; } > "$work/padded.json"
objcopy --add-section .zelm_describe="$work/padded.json" --set-section-flags .zelm_describe=readonly,contents \
    "$work/padded.so"
sh "$zelm" validate --lib "$work/padded.so" "$repo/scenarios/heavy-game.scn" > "$work/padded.out" 2>&1 \
    && pass || fail "a padded description: $(cat "$work/padded.out")"

# How ticks ended is said in the library's own words: a library that words a
# step otherwise is summarised so, with no change to the workbench.
cp "$work/none.so" "$work/worded.so"
jq -c '(.counters[] | select(.name == "zelm.tick_end") | .values[] | select(.name == "gpu_load") | .meaning)
       = "ended where the load node gave nothing"' "$work/plain.json" > "$work/worded.json"
objcopy --add-section .zelm_describe="$work/worded.json" --set-section-flags .zelm_describe=readonly,contents \
    "$work/worded.so"
printf 'zelm-scenario 1\nplatform msm8998\nphase a ticks=3 load=10\nphase b ticks=4 load=10 absent=gpu-load\n' \
    > "$work/no-load.scn"
sh "$zelm" replay "$work/no-load.scn" --lib "$work/worded.so" --no-plot --out "$work/worded" > "$work/worded.out" 2>&1 \
    && grep -qxF '      4 ended where the load node gave nothing: ticks 4-7' "$work/worded/summary.txt" \
    && ! grep -qF '333' "$work/worded/summary.txt" && pass \
    || fail "a library's own words for a step: $(cat "$work/worded.out" "$work/worded/summary.txt")"

# A corpus sweep marks the defaults the library's description gives, in the terminal, scores.csv
# and scores.json, locally and collected from a shared folder alike.
cp "$work/none.so" "$work/defaults.so"
jq -c '.decision.defaults.trigger_limit = 4 | .decision.defaults.gpu_heavy_limit = 7' "$work/plain.json" > "$work/defaults.json"
objcopy --add-section .zelm_describe="$work/defaults.json" --set-section-flags .zelm_describe=readonly,contents \
    "$work/defaults.so"
mkdir -p "$work/two"
cp "$repo/scenarios/corpus/game-msm8998.scn" "$repo/scenarios/corpus/idle-sdm845.scn" "$work/two/"
sh "$zelm" sweep "$work/two" --lib "$work/defaults.so" --trigger-limit 3,4 --gpu-heavy-limit 5,7 --out "$work/sw" \
    > "$work/sw.out" 2>&1 && pass || fail "sweep with other defaults: $(cat "$work/sw.out")"
sh "$zelm" sweep "$work/two" --lib "$work/defaults.so" --trigger-limit 3,4 --gpu-heavy-limit 5,7 --emit "$work/swf" \
    > "$work/swf.out" 2>&1 && sh "$zelm" sweep-task "$work/swf" --task 0 > "$work/swt.out" 2>&1 \
    && sh "$zelm" sweep-task "$work/swf" --task 1 >> "$work/swt.out" 2>&1 \
    && sh "$zelm" sweep --collect "$work/swf" --out "$work/swc" > "$work/swc.out" 2>&1 && pass \
    || fail "the shared folder with other defaults: $(cat "$work/swf.out" "$work/swt.out" "$work/swc.out")"
for o in sw swc; do
    grep -q '; library defaults (trigger_limit 4, gpu_heavy_limit 7): ' "$work/$o.out" && pass \
        || fail "$o: the defaults named: $(grep best: "$work/$o.out")"
    [ "$(grep -c ',defaults$\|,defaults+best$' "$work/$o/scores.csv")" = 1 ] \
        && grep -q '^4,7,.*,defaults\(+best\)\?$' "$work/$o/scores.csv" && pass \
        || fail "$o: scores.csv marks: $(cat "$work/$o/scores.csv")"
    jq -e '.defaults == {"trigger_limit": 4, "gpu_heavy_limit": 7}' "$work/$o/scores.json" > /dev/null && pass \
        || fail "$o: scores.json defaults: $(jq -c .defaults "$work/$o/scores.json")"
done

# A 32-bit library (as the device's) is read as well: its section, by the same reader.
if command -v arm-linux-gnueabihf-gcc >/dev/null 2>&1; then
    printf 'int f(void) { return 1; }\n' > "$work/f.c"
    if arm-linux-gnueabihf-gcc -shared -o "$work/arm.so" "$work/f.c" 2> "$work/arm.err"; then
        arm-linux-gnueabihf-objcopy --add-section .zelm_describe="$work/plain.json" \
            --set-section-flags .zelm_describe=readonly,contents "$work/arm.so"
        sh "$zelm" validate --lib "$work/arm.so" "$repo/scenarios/heavy-game.scn" > "$work/arm.out" 2>&1 \
            && grep -q '^ok .*heavy-game.scn: msm8998, 300 ticks' "$work/arm.out" && pass \
            || fail "a 32-bit library's description: $(cat "$work/arm.out")"
    else
        fail "arm-linux-gnueabihf-gcc: $(cat "$work/arm.err")"
    fi
fi

# ---- nothing of the library's tables written down in the workbench
src=$repo/tools/workbench/src
jq -r '.platforms[] | .name, .alias | select(. != null)' "$work/plain.json" | sort -u > "$work/names"
[ -s "$work/names" ] && pass || fail "no platform names in the description"
: > "$work/found"
while read -r name; do
    grep -rnw --include='*.java' -F "$name" "$src" >> "$work/found"
done < "$work/names"
[ ! -s "$work/found" ] && pass || fail "board or chip names in the workbench's sources: $(head -5 "$work/found")"
# Nor how a tick ends early: the steps' phrases are the library's (each
# looked for without its first word, "ended", which the sources might add).
jq -r '.counters[] | select(.name == "zelm.tick_end") | .values[] | select(.value != 0) | .meaning' \
    "$work/plain.json" | cut -d ' ' -f 2- > "$work/steps"
[ -s "$work/steps" ] && pass || fail "no steps of zelm.tick_end in the description"
grep -rnF --include='*.java' -f "$work/steps" "$src" > "$work/found-steps"
[ ! -s "$work/found-steps" ] && pass || fail "zelm.tick_end's steps in the workbench's sources: $(head -5 "$work/found-steps")"
# The rule numbers as whole numbers (not a decimal's digits), but for the few that are none of the
# library's rules (the synthetic device's own made-up counters, a font size).
grep -rnE --include='*.java' '(^|[^.0-9A-Za-z_[])(270|360|98|96|49|25|9|50)([^.0-9A-Za-z_]|$)' "$src" \
    | grep -vF -e "'9'" -e '0-9' -e '{4000 + 137L * i, 20, 1800 + 53L * i, 60000 + 211L * i, 300, 40, 25}' \
               -e 'intr += 25 + busy;' -e '(p.load[i] * jiffies + 50) / 100' -e 'p.load[i] >= 50) running++' \
               -e 'slices[i] / 9' -e 'triggers.size() > 15 ? 9 : 12' -e 'top > 200 ? 50 : 20' -e 'waitFor(50)' \
    > "$work/numbers"
[ ! -s "$work/numbers" ] && pass || fail "rule numbers in the workbench's sources: $(head -5 "$work/numbers")"
# Every counter the sources name by itself is one the library publishes.
# (zelm.home, zelm.lib and zelm.progress are the launcher's system properties.)
grep -rhoE --include='*.java' '"zelm\.[a-z_0-9]+"' "$src" | tr -d '"' | grep -vx 'zelm\.\(home\|lib\|progress\)' \
    | sort -u > "$work/named"
jq -r '.counters[].name' "$work/plain.json" | sort -u > "$work/published"
comm -23 "$work/named" "$work/published" > "$work/stale"
[ ! -s "$work/stale" ] && pass || fail "counters the sources name that the library does not publish: $(cat "$work/stale")"

finish
