#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The command line's conventions (help, --version, --name=VALUE, exit
# statuses) and the inputs a user brings: gzip-compressed traces, standard
# input, file names with any bytes, several inputs at once.
. "$(dirname "$0")/lib.sh"

scn=$repo/scenarios/e2e/kgsl-gpu-streak.scn
ZELM_WORK_DIR=$work/work-dir
export ZELM_WORK_DIR
mkdir -p "$ZELM_WORK_DIR"

# Help: the tool's and each command's, on standard output, status 0.
sh "$zelm" --help > "$work/help" 2>&1 && grep -q '^usage: zelm COMMAND' "$work/help" \
    && grep -q 'exit status: 0 ok; 1 a check or a run failed; 2 bad input or usage; 130 interrupted' "$work/help" \
    && pass || fail "zelm --help: $(cat "$work/help")"
sh "$zelm" help > "$work/help2" 2>&1 && cmp -s "$work/help" "$work/help2" && pass || fail "zelm help differs from --help"
for c in replay check sweep bless diff generate bench lay fmt validate sweep-task completion help; do
    sh "$zelm" "$c" --help > "$work/h1" 2> "$work/h1.err" && sh "$zelm" help "$c" > "$work/h2" \
        && grep -q "^usage: zelm $c" "$work/h1" && cmp -s "$work/h1" "$work/h2" && [ ! -s "$work/h1.err" ] && pass \
        || fail "help for $c: $(cat "$work/h1" "$work/h1.err")"
done
sh "$zelm" --version > "$work/version" && grep -q '^zelm workbench [0-9.]* (trace format 1, scenario format 1)$' "$work/version" \
    && pass || fail "--version: $(cat "$work/version")"
# Each command's help says what each of its options does.
for case in "replay|--no-plot|write no timeline.png" "replay|--from|the first tick the timeline shows" \
            "replay|--lib|the library to load" "check|--jobs|replays at once" "sweep|--trigger-limit|the trigger limits" \
            "diff|--lib|of A then B" "generate|--loop-to|repeat the scenario's ticks" "bench|--runs|each in a fresh JVM" \
            "fmt|--out|the file to write" "validate|--max-input|uncompressed" "bless|--out|the checked copy to write"; do
    c=${case%%|*}
    rest=${case#*|}
    sh "$zelm" help "$c" > "$work/h" 2>&1 && sed -n '/^options:/,$p' "$work/h" | grep -q -- "^ *${rest%%|*}[= ].*${rest#*|}" \
        && pass || fail "help $c does not say what ${rest%%|*} does: $(cat "$work/h")"
done
# A usage error shows that command's usage, on standard error.
sh "$zelm" lay "$scn" > "$work/stdout" 2> "$work/stderr"
[ $? = 2 ] && grep -q '^usage: zelm lay INPUT TICK DIR' "$work/stderr" && [ ! -s "$work/stdout" ] && pass \
    || fail "usage error of lay: $(cat "$work/stderr")"

# Bash completion, made from the same declarations: every command, each command's options.
if command -v bash > /dev/null; then
    sh "$zelm" completion > "$work/completion.bash" 2> "$work/completion.err" && [ ! -s "$work/completion.err" ] \
        && bash -n "$work/completion.bash" && pass || fail "completion: $(cat "$work/completion.err")"
    # complete WORD...: what bash offers for the last word after zelm WORD...
    complete_words() {
        # shellcheck disable=SC2016 # expanded by bash
        bash -c '. "$1"; shift; COMP_WORDS=(zelm "$@"); COMP_CWORD=$#; _complete_zelm; echo "${COMPREPLY[*]}"' \
            complete "$work/completion.bash" "$@" 2> /dev/null
    }
    [ "$(complete_words '')" = "replay capture check sweep bless diff generate bench lay fmt validate sweep-task completion help" ] && pass \
        || fail "completion of the command: $(complete_words '')"
    for case in "rep|replay" "replay --no|--no-plot" "check --j|--jobs" "diff --gpu|--gpu-heavy-limit" "bench --r|--runs"; do
        # shellcheck disable=SC2086 # split on purpose
        [ "$(complete_words ${case%|*})" = "${case#*|}" ] && pass || fail "completion of ${case%|*}: $(complete_words ${case%|*})"
    done
fi

# What the parser finds is said in the tool's words, with the usage of the command meant (the tool's
# for no command), on standard error; status 2, and nothing written.
for case in "replay $scn --out $work/u --bogus=3|zelm: unknown option --bogus|replay" \
            "replay $scn --out|zelm: --out needs a value|replay" \
            "replay $scn --out $work/u --out $work/u2|zelm: --out given twice|replay" \
            "replay $scn --out $work/u --help=1|zelm: --help takes no value|replay" \
            "replay $scn --out $work/u --from x|zelm: --from needs a whole number, not 'x'|replay" \
            "check $scn --jobs many|zelm: --jobs needs a whole number, not 'many'|check" \
            "bench --runs=|zelm: --runs needs a whole number, not ''|bench" \
            "completion extra|zelm: completion takes no operands|completion" \
            "frobnicate|zelm: unknown command 'frobnicate'|COMMAND" "help a b|zelm: no command 'a b'|COMMAND"; do
    args=${case%%|*}
    rest=${case#*|}
    # shellcheck disable=SC2086 # split on purpose
    sh "$zelm" $args > "$work/stdout" 2> "$work/stderr"
    status=$?
    [ "$status" = 2 ] && [ "$(head -n 1 "$work/stderr")" = "${rest%|*}" ] && grep -q "^usage: zelm ${rest#*|}" "$work/stderr" \
        && [ ! -s "$work/stdout" ] && [ ! -e "$work/u" ] && [ ! -e "$work/u2" ] && pass \
        || fail "zelm $args: status $status, $(cat "$work/stderr")"
done

# --name=VALUE as well as --name VALUE.
sh "$zelm" replay "$scn" --out="$work/eq" --gpu-heavy-limit=3 --no-plot > "$work/eq.out" 2>&1 \
    && grep -q 'gpu_heavy_limit 3' "$work/eq/summary.txt" && pass || fail "--out=DIR: $(cat "$work/eq.out")"

# Traces compressed with gzip (told by content) and on standard input, spooled once.
sh "$zelm" generate "$scn" --out "$work/streak.trace" || fail "generate"
gzip -c "$work/streak.trace" > "$work/streak.trace.gz"
cp "$work/streak.trace.gz" "$work/streak-gz-without-suffix"
for input in "$work/streak.trace.gz" "$work/streak-gz-without-suffix"; do
    sh "$zelm" replay "$input" --check --out "$work/gz" --no-plot > /dev/null 2> "$work/stderr" && pass \
        || fail "replay of $input: $(cat "$work/stderr")"
done
sh "$zelm" replay - --check --out "$work/stdin" --no-plot < "$work/streak.trace" > "$work/stdin.out" 2>&1 \
    && grep -q '^zelm replay: - ' "$work/stdin.out" && pass || fail "replay of standard input: $(cat "$work/stdin.out")"
gzip -c "$work/streak.trace" | sh "$zelm" sweep - --trigger-limit 3 --gpu-heavy-limit 3,5 > "$work/sweep.out" 2>&1 \
    && grep -q '^ *3  *5 .*matches$' "$work/sweep.out" && pass || fail "sweep of gzip on a pipe: $(cat "$work/sweep.out")"
cat "$work/streak.trace" | sh "$zelm" validate /dev/stdin > "$work/devstdin.out" 2>&1 \
    && grep -q '^ok /dev/stdin: msm8998, 20 ticks, checked' "$work/devstdin.out" && pass \
    || fail "validate /dev/stdin on a pipe: $(cat "$work/devstdin.out")"
sh "$zelm" generate - < "$scn" > "$work/from-stdin.trace" && grep -qx '# generated by tools/zelm generate from -' "$work/from-stdin.trace" \
    && grep -v '^# generated' "$work/from-stdin.trace" | cmp -s - "$(grep -v '^# generated' "$work/streak.trace" > "$work/s2"; echo "$work/s2")" \
    && pass || fail "generate from standard input"

# Everything the tool writes it reads back: a scenario in a non-ASCII path.
odd=$work/sc$(printf '\303\251')nario
mkdir -p "$odd"
cp "$scn" "$odd/$(printf 'caf\303\251').scn"
sh "$zelm" generate "$odd/$(printf 'caf\303\251').scn" --out "$work/odd.trace" && sh "$zelm" validate "$work/odd.trace" > /dev/null \
    && grep -q '^# generated by tools/zelm generate from .*sc\\xc3\\xa9nario/caf\\xc3\\xa9.scn$' "$work/odd.trace" && pass \
    || fail "a trace generated from a non-ASCII path does not read back: $(head -n 3 "$work/odd.trace")"

# check goes on past a failing or bad input, in parallel, and counts.
sed 's/^expect 9,19 GPU_HEAVY/expect 8,19 GPU_HEAVY/' "$scn" > "$work/wrong.scn"
sh "$zelm" check "$scn" "$work/wrong.scn" "$work/nowhere.scn" "$repo/scenarios/e2e/node-vanishes.scn" --jobs 2 \
    > "$work/check.out" 2> "$work/check.err"
status=$?
[ "$status" = 2 ] && [ "$(tail -n 1 "$work/check.out")" = "2 passed, 2 failed" ] && pass \
    || fail "check of several: status $status, $(cat "$work/check.out")"
grep -q "^ok   $scn" "$work/check.out" && grep -q "^ok   .*node-vanishes.scn" "$work/check.out" \
    && grep -q "^FAIL $work/wrong.scn" "$work/check.err" && grep -q '^- tick 8: GPU_HEAVY' "$work/check.err" \
    && grep -qF "zelm: $work/nowhere.scn: no such file" "$work/check.err" && pass || fail "check outcomes: $(cat "$work/check.err")"
sh "$zelm" check "$scn" "$work/wrong.scn" > /dev/null 2>&1
[ $? = 1 ] && pass || fail "a failed check without bad input is not status 1"

[ -z "$(ls -A "$ZELM_WORK_DIR")" ] && pass || fail "left in the work directory: $(ls -A "$ZELM_WORK_DIR")"

finish
