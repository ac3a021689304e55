#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The output folder holds one whole set, whatever ends a run: a run killed at
# each step of putting its set in place (the tool kills itself there on
# request, ZELM_WORKBENCH_SELFTEST_KILL_AT, as SIGKILL would end it) leaves
# the old set or the new one once the next run has taken the folder, and no
# temporaries. Files the tool did not write are never removed; the folder is
# taken before any other work; an --out or a lock file that cannot be used is
# bad input.
. "$(dirname "$0")/lib.sh"

scn=$repo/scenarios/e2e/tick-before-init.scn
ZELM_WORK_DIR=$work/work-dir
export ZELM_WORK_DIR
mkdir -p "$ZELM_WORK_DIR"
printf 'zelm-scenario 1\nplatform nowhere\n' > "$work/bad.scn"

# The two sets: an old one with the plot (trigger_limit 2), a new one without (6).
old() {
    sh "$zelm" replay "$scn" --out "$1" --trigger-limit 2 > /dev/null 2>&1
}
new() {
    sh "$zelm" replay "$scn" --out "$1" --trigger-limit 6 --no-plot > /dev/null 2>&1
}
old "$work/ref-old" && new "$work/ref-new" && pass || fail "the reference runs"

# names DIR: the names in DIR, hidden ones too, on one line.
names() {
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '
}

# set_in DIR: "old" or "new" when DIR holds exactly that set (and its record), else what it holds.
set_in() {
    files=$(names "$1")
    for s in old new; do
        ref=$work/ref-$s
        [ "$files" = "$(names "$ref")" ] || continue
        same=1
        for f in ticks.csv summary.txt trace.json; do cmp -s "$ref/$f" "$1/$f" || same=0; done
        if [ $same = 1 ]; then
            echo "$s"
            return
        fi
    done
    echo "a mixed set: $files(trigger_limit $(sed -n 's/^  platform .*trigger_limit \([0-9]*\).*/\1/p' "$1/summary.txt" 2>/dev/null))"
}
[ "$(set_in "$work/ref-old")" = old ] && [ "$(set_in "$work/ref-new")" = new ] && pass || fail "set_in cannot tell the sets"

# Killed at each step in turn: writing the record (1), the record in place (2),
# each rename, each removal of the old plot, the record made the set's (last).
# The next run to take the folder (here one that then stops at bad input)
# finishes the change once the record is in place; before, the old set stands.
d=$work/killed
step=1
while [ $step -lt 30 ]; do
    rm -rf "$d"
    old "$d"
    ZELM_WORKBENCH_SELFTEST_KILL_AT=$step sh "$zelm" replay "$scn" --out "$d" --trigger-limit 6 --no-plot \
        > /dev/null 2> "$work/killed.err"
    status=$?
    [ "$status" = 0 ] && break
    [ "$status" = 137 ] && pass || fail "step $step: status $status, not killed ($(cat "$work/killed.err"))"
    sh "$zelm" replay "$work/bad.scn" --out "$d" > /dev/null 2> "$work/next.err"
    [ $? = 2 ] && pass || fail "step $step: the next run: $(cat "$work/next.err")"
    want=new
    [ $step = 1 ] && want=old
    got=$(set_in "$d")
    [ "$got" = "$want" ] && pass || fail "killed at step $step: the folder holds $got, not the $want set"
    # The record stood from step 2 until the last step made it the set's: the next run says that it finished the change.
    said=0
    grep -qxF "zelm: $d: finished putting in place the outputs of an earlier run, killed while it did so" "$work/next.err" && said=1
    case $step in 1 | 9) [ $said = 0 ] ;; *) [ $said = 1 ] ;; esac && pass || fail "step $step: the next run said: $(cat "$work/next.err")"
    left=$(find "$d" -name '*.tmp' -o -name .zelm-commit -o -name .zelm-lock)
    [ -z "$left" ] && pass || fail "killed at step $step: left $left"
    step=$((step + 1))
done
# 2 for the record, 4 renames, 2 removals, 1 for the record of the set.
[ $step = 10 ] && pass || fail "the commit was killed at $((step - 1)) steps, not 9"
[ "$(set_in "$d")" = new ] && pass || fail "the run that was not killed: $(set_in "$d")"
[ -z "$(ls -A "$ZELM_WORK_DIR")" ] && pass || fail "left in the work directory: $(ls -A "$ZELM_WORK_DIR")"

# Temporaries of runs that died before their commit (any pid but the run's own) go with the next run.
rm -rf "$d"
old "$d"
for f in .ticks.csv.4000000.tmp .timeline.png.4000001.tmp .zelm-commit.4000002.tmp; do echo left > "$d/$f"; done
echo mine > "$d/.notes.4000000.tmp"
sh "$zelm" replay "$work/bad.scn" --out "$d" > /dev/null 2>&1
[ "$(find "$d" -name '*.tmp' | tr '\n' ' ')" = "$d/.notes.4000000.tmp " ] && rm "$d/.notes.4000000.tmp" \
    && [ "$(set_in "$d")" = old ] && pass || fail "dead runs' temporaries: $(names "$d")"

# A plot that the tool did not write stays after --no-plot, said in one line;
# one that it wrote goes. A file of a set's name in a folder that an older
# version wrote (no record) is not the tool's to remove either.
u=$work/user
mkdir -p "$u"
echo "my own plot" > "$u/timeline.png"
sh "$zelm" replay "$scn" --out "$u" --no-plot > /dev/null 2> "$work/user.err" && [ "$(cat "$u/timeline.png")" = "my own plot" ] \
    && pass || fail "--no-plot removed the user's timeline.png"
[ "$(grep -c . "$work/user.err")" = 1 ] && grep -qxF "zelm: kept timeline.png in $u: not written there by zelm, and not one of this run's outputs" "$work/user.err" \
    && pass || fail "the line about the kept file: $(cat "$work/user.err")"
sh "$zelm" replay "$scn" --out "$u" > /dev/null 2>&1 && [ "$(head -c 4 "$u/timeline.png" | od -An -c | tr -d ' ')" = '211PNG' ] \
    && pass || fail "a run with the plot writes timeline.png"
sh "$zelm" replay "$scn" --out "$u" --no-plot > /dev/null 2> "$work/user2.err"
[ ! -e "$u/timeline.png" ] && [ ! -e "$u/timeline.svg" ] && [ ! -s "$work/user2.err" ] && pass \
    || fail "--no-plot kept the tool's own plot: $(names "$u") $(cat "$work/user2.err")"
cp -r "$work/ref-old" "$work/older"
rm "$work/older/.zelm-set"
sh "$zelm" replay "$scn" --out "$work/older" --no-plot > /dev/null 2> "$work/older.err"
[ -e "$work/older/timeline.png" ] && [ -e "$work/older/timeline.svg" ] \
    && grep -qF "zelm: kept timeline.png, timeline.svg in $work/older: not written there by zelm, and none of" "$work/older.err" \
    && pass || fail "a folder without a record: $(names "$work/older") $(cat "$work/older.err")"

# The folder is taken before any other work: here the first run waits for a
# writer on its input (a FIFO) and a second run into the folder is refused.
mkfifo "$work/fifo"
sh "$zelm" generate "$scn" --out "$work/tbi.trace" || fail "generate"
f=$work/first
sh "$zelm" replay "$work/fifo" --out "$f" > "$work/first.out" 2> "$work/first.err" &
first=$!
i=0
while [ ! -e "$f/.zelm-lock" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
sh "$zelm" replay "$scn" --out "$f" --no-plot > /dev/null 2> "$work/second.err"
status=$?
[ "$status" = 2 ] && grep -qF "zelm: $f: another zelm run (pid $first) is writing its outputs there" "$work/second.err" \
    && pass || fail "a second run while the first waits for its input: status $status, $(cat "$work/second.err")"
i=0
while ! grep -q 'waiting for a writer' "$work/first.err" && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
cat "$work/tbi.trace" > "$work/fifo"
wait "$first"
status=$?
[ "$status" = 0 ] && [ -e "$f/timeline.png" ] && grep -qF "zelm: $work/fifo is a FIFO: waiting for a writer" "$work/first.err" \
    && pass || fail "the first run: status $status, $(cat "$work/first.err")"

# An --out or a lock that cannot be used: status 2, the name and the reason, nothing written.
mkdir -p "$work/cwd" "$work/ln" "$work/dir" "$work/fi"
ln -s "$work/elsewhere" "$work/ln/.zelm-lock"
mkdir "$work/dir/.zelm-lock"
mkfifo "$work/fi/.zelm-lock"
for case in "|zelm: --out '' names no folder" \
            "/proc/nope|zelm: /proc/nope: cannot be made: no such file or directory" \
            "/dev/null/x|zelm: /dev/null/x: cannot be made: not a directory" \
            "$work/ln|zelm: $work/ln/.zelm-lock: is not a regular file (a symbolic link)" \
            "$work/dir|zelm: $work/dir/.zelm-lock: is not a regular file (a folder)" \
            "$work/fi|zelm: $work/fi/.zelm-lock: is not a regular file (a device, FIFO or socket)"; do
    (cd "$work/cwd" && timeout 30 sh "$zelm" replay "$scn" --out "${case%%|*}" > "$work/bad-out.out" 2> "$work/bad-out.err")
    status=$?
    [ "$status" = 2 ] && grep -qF -- "${case#*|}" "$work/bad-out.err" && ! grep -q 'java\.' "$work/bad-out.err" \
        && [ -z "$(names "$work/cwd")" ] && [ ! -e "$work/elsewhere" ] && pass \
        || fail "--out '${case%%|*}': status $status, $(cat "$work/bad-out.err" "$work/bad-out.out"), $(names "$work/cwd")"
done

[ -z "$(ls -A "$ZELM_WORK_DIR")" ] && pass || fail "left in the work directory: $(ls -A "$ZELM_WORK_DIR")"

finish
