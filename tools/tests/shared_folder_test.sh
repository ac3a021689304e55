#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# A corpus sweep laid out for a batch system the tool cannot reach: --emit
# writes the shared folder (traces, manifest, settings, the task script),
# each task run by hand (zelm sweep-task) writes its pairs' results, and
# --collect scores them into the local sweep's outputs, byte for byte. A
# pair without a result, or with a result that is not whole, fails with its
# task's log named; folders and options that cannot be used are refused.
. "$(dirname "$0")/lib.sh"
corpus=$repo/scenarios/corpus
grid="--trigger-limit 2-5 --gpu-heavy-limit 4,5,7"

# shellcheck disable=SC2086 # the grid is words
sh "$zelm" sweep "$corpus" $grid --jobs 4 --out "$work/local" > "$work/local.out" 2>&1 \
    && pass || fail "the local sweep: $(cat "$work/local.out")"
s=$work/shared
# shellcheck disable=SC2086
sh "$zelm" sweep "$corpus" $grid --emit "$s" --pairs-per-task 10 > "$work/emit.out" 2> "$work/emit.err" \
    && pass || fail "--emit: $(cat "$work/emit.err")"
grep -q "^laid out 96 pairs (8 workloads x 12 settings) in $s, 10 tasks of up to 10 pairs; submit them with$" \
    "$work/emit.out" && pass || fail "what --emit says: $(cat "$work/emit.out")"
grep -q "^    sbatch --array=0-9 --output=$s/logs/task-%a.log $s/sweep-task.sh$" "$work/emit.out" && pass \
    || fail "the sbatch command: $(cat "$work/emit.out")"
[ "$(grep -vc '^#' "$s/manifest.tsv")" = 96 ] && grep -q '^13	1	2	5	traces/1.prepared$' "$s/manifest.tsv" \
    && pass || fail "the manifest: $(head -n 3 "$s/manifest.tsv")"
[ -x "$s/sweep-task.sh" ] && sh -n "$s/sweep-task.sh" && pass || fail "the task script"
[ -z "$(ls -A "$s/results")" ] && pass || fail "results before any task ran"

# Tasks 0-8 by hand, as a node would run them (the array index from the environment for one).
for k in 0 1 2 3 4 5 6 7; do
    sh "$zelm" sweep-task "$s" --task $k >> "$work/tasks.log" 2>&1 || fail "task $k: $(cat "$work/tasks.log")"
done
SLURM_ARRAY_TASK_ID=8 sh "$s/sweep-task.sh" >> "$work/tasks.log" 2>&1 || fail "task 8 through its script"
[ "$(find "$s/results" -type f | wc -l)" = 90 ] && pass || fail "results of tasks 0-8: $(find "$s/results" -type f | wc -l)"

# Task 9 not run, and one result cut short: both fail, each named with its log.
printf 'zelm-pair 1\n' > "$s/results/5.cut" && mv "$s/results/5.cut" "$s/results/5"
sh "$zelm" sweep --collect "$s" --out "$work/partial" > "$work/partial.out" 2> "$work/partial.err"
[ $? = 1 ] && pass || fail "collecting a partial sweep did not fail"
[ "$(grep -c 'no result: task 9 did not write one; log: .*/logs/task-9.log$' "$work/partial.err")" = 6 ] && pass \
    || fail "the pairs without a result: $(cat "$work/partial.err")"
grep -q 'ends before its last line; log: .*/logs/task-0.log$' "$work/partial.err" && pass \
    || fail "the cut result: $(cat "$work/partial.err")"
grep -q "^zelm: 6 pairs have no result; zelm sweep --resume $s replays them$" "$work/partial.err" && pass \
    || fail "the resume hint: $(cat "$work/partial.err")"

# Task 9 and the cut pair again (a task replays only its pairs without a whole result: the cut
# one is replayed, not taken for done): the local outputs.
sh "$zelm" sweep-task "$s" --task 0 > "$work/task0.log" 2>&1 && grep -q '^zelm: task 0: 1 pairs to replay' "$work/task0.log" \
    && pass || fail "task 0 again: $(cat "$work/task0.log")"
sh "$zelm" sweep-task "$s" --task 9 --jobs 2 > /dev/null 2>&1 || fail "task 9"
sh "$zelm" sweep --collect "$s" --out "$work/collected" > "$work/collect.out" 2> "$work/collect.err" \
    && pass || fail "--collect: $(cat "$work/collect.err")"
for f in scores.csv pairs.csv scores.json heatmap.png; do
    cmp -s "$work/local/$f" "$work/collected/$f" && pass || fail "collected $f differs from the local sweep's"
done
grep -q "^sweep of 8 workloads (700 ticks) x 12 settings: collected from $s$" "$work/collect.out" && pass \
    || fail "head line: $(head -n 1 "$work/collect.out")"

# A replaying JVM ended by a signal from outside the tool (a scheduler cancelling the task reaches
# every process of it, the JVMs too, and may reach them first) leaves its pair without a result,
# not with a failure that a resumed sweep would keep. Every pair of the task hangs at tick 40
# until its JVM is sent SIGTERM; the task's work folder tells this test's JVMs from others'.
t=$work/term
# shellcheck disable=SC2086
sh "$zelm" sweep "$corpus" $grid --emit "$t" --pairs-per-task 10 --tick-timeout 600 > /dev/null 2>&1 \
    || fail "--emit for the signal case"
mkdir "$work/term-work"
ZELM_WORK_DIR=$work/term-work ZELM_WORKBENCH_SELFTEST_HANG_TICK=40 \
    sh "$zelm" sweep-task "$t" --task 0 --jobs 1 > "$work/term.log" 2>&1 &
task=$!
while kill -0 "$task" 2> /dev/null; do
    pkill -TERM -f "ManyPairWorker.*$work/term-work" 2> /dev/null
    sleep 0.2
done
wait "$task"
[ -z "$(ls -A "$t/results")" ] && pass || fail "pairs whose JVM was sent SIGTERM left results: $(ls "$t/results")"
sh "$zelm" sweep-task "$t" --task 0 > "$work/term-again.log" 2>&1 && grep -q '^zelm: task 0: 10 pairs to replay' \
    "$work/term-again.log" && pass || fail "the task again: $(cat "$work/term-again.log")"

# What cannot be used: status 2 and a message, nothing written.
mkdir -p "$work/full" && touch "$work/full/x"
ln -s "$work/full" "$work/link"
while IFS='|' read -r what expect args; do
    # shellcheck disable=SC2086 # the arguments are words
    sh "$zelm" sweep $args > "$work/bad.out" 2> "$work/bad.err"
    status=$?
    [ "$status" = 2 ] && grep -q -- "$expect" "$work/bad.err" && pass || fail "$what: status $status, $(cat "$work/bad.err")"
done <<EOF
emit into a folder that is not empty|is not empty|$corpus $grid --emit $work/full
emit through a link|is a link|$corpus $grid --emit $work/link
collect from a folder that is no sweep|holds no sweep.json|--collect $work/full
resume with inputs|take the inputs and the grid from the folder|$corpus --resume $s
two folders|one of --slurm, --emit, --resume and --collect|$corpus $grid --emit $work/e1 --slurm $work/e2
sbatch options without a cluster|go with --slurm or --resume|$corpus $grid --emit $work/e3 --partition p
out with emit|--out goes with --slurm|$corpus $grid --emit $work/e4 --out $work/o4
pairs per task when collecting|--pairs-per-task goes with --slurm or --emit|--collect $s --pairs-per-task 3
a folder with a % (sbatch's own pattern)|cannot hold a line break or '%'|$corpus $grid --emit $work/e5%j
EOF
# A line break in the folder's name would end a comment line of the task script and start a command.
# shellcheck disable=SC2086 # the grid is words
sh "$zelm" sweep "$corpus" $grid --emit "$work/e6
touch $work/ran" > "$work/bad.out" 2> "$work/bad.err"
[ $? = 2 ] && grep -q "cannot hold a line break or '%'" "$work/bad.err" && [ ! -e "$work/ran" ] && pass \
    || fail "a folder with a line break: $(cat "$work/bad.err")"
[ ! -e "$work/e1" ] && [ ! -e "$work/e3" ] && [ ! -e "$work/e4" ] && [ ! -e "$work/e5%j" ] && pass || fail "a refused sweep left a folder"
sh "$zelm" sweep-task "$s" --task 10 > /dev/null 2> "$work/range.err"
[ $? = 2 ] && grep -q 'has tasks 0 to 9, not 10' "$work/range.err" && pass || fail "task 10: $(cat "$work/range.err")"
env -u SLURM_ARRAY_TASK_ID sh "$zelm" sweep-task "$s" > /dev/null 2> "$work/notask.err"
[ $? = 2 ] && grep -q 'needs --task K outside a job array' "$work/notask.err" && pass || fail "no task: $(cat "$work/notask.err")"

finish
