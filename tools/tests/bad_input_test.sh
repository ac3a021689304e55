#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# Bad input gets a message naming the file and line, status 2, and leaves no
# output behind: each case is a valid trace or scenario with one fault put in.
. "$(dirname "$0")/lib.sh"

base_trace() {
    cat <<'TRACE'
zelm-trace 1
prop ro.board.platform msm8998
node /sys/devices/system/cpu/kernel_max
|7
tick 1
node /sys/class/kgsl/kgsl-3d0/gpuclk
|600000000
node /sys/class/kgsl/kgsl-3d0/gpubusy
| 500 1000
node /proc/stat
|cpu4 1 2 3 4 5 6 7
tick 2
node /sys/class/kgsl/kgsl-3d0/gpuclk
|600000000
node /sys/class/kgsl/kgsl-3d0/gpubusy
| 500 1000
node /proc/stat
|cpu4 2 3 4 5 6 7 8
end
TRACE
}

base_scenario() {
    cat <<'SCN'
zelm-scenario 1
platform msm8998
phase a ticks=5 load=10
expect 3 LOAD_HEAVY
SCN
}

# Every run's work directory here, to see that none is left behind.
ZELM_WORK_DIR=$work/work-dir
export ZELM_WORK_DIR
mkdir -p "$ZELM_WORK_DIR"

n=0
# expect_bad FILE EXPECTED-MESSAGE [extra replay arguments]: the replay must
# fail with status 2 and the message, and write nothing.
expect_bad() {
    file=$1
    message=$2
    shift 2
    n=$((n + 1))
    out=$work/out-$n
    sh "$zelm" replay "$file" --out "$out" "$@" > "$work/stdout" 2> "$work/stderr"
    status=$?
    if [ "$status" != 2 ]; then
        fail "$file: status $status, not 2 ($(cat "$work/stderr"))"
    elif ! grep -qF -- "$message" "$work/stderr"; then
        fail "$file: message '$(cat "$work/stderr")' lacks '$message'"
    elif [ -e "$out" ]; then
        fail "$file: $out was written"
    elif [ -s "$work/stdout" ]; then
        fail "$file: wrote to standard output: $(cat "$work/stdout")"
    else
        pass
    fi
}

# trace_case NAME SED-SCRIPT EXPECTED: the base trace edited by sed.
trace_case() {
    f=$work/$1.trace
    base_trace | sed -e "$2" > "$f"
    expect_bad "$f" "$f:$3"
}

base_trace > "$work/good.trace"
sh "$zelm" validate "$work/good.trace" > /dev/null && pass || fail "the base trace is not valid"

trace_case unknown-node       '17s|.*|node /proc/foo|'          "17: unknown node /proc/foo"
trace_case missing-node       '17,18d'                           "12: tick 2 does not give /proc/stat"
trace_case extra-node         '18a absent /proc/schedstat'       "19: tick 2 gives /proc/schedstat, which tick 1 does not"
trace_case twice              '18a absent /proc/stat'            "19: /proc/stat is given twice in tick 2 (first on line 17)"
trace_case stray-body         '5a |stray'                        "6: a body line ('|') outside a node"
trace_case tick-order         '12s/2/3/'                         "12: tick 3 out of order: expected tick 2"
trace_case bad-escape         '9s/ 1000/\\q1000/'                "9: bad escape at column 6"
trace_case raw-tab            '9s/ 500/\t500/'                   "9: raw byte 0x09 at column 2"
trace_case crlf               's/$/\r/'                          "1: carriage return at the end of the line"
trace_case unknown-directive  '5a frobnicate 1'                  "6: malformed line: unknown directive 'frobnicate'"
trace_case unknown-platform   '2s/msm8998/msm9999/'              "2: unknown platform 'msm9999'"
trace_case unknown-chip       '2s/msm8998/zorvex/; 2a prop ro.chipname zorvex9' "3: unknown chip 'zorvex9'"
trace_case no-platform        '2d'                               "1: no board platform given"
trace_case unknown-property   '2a prop ro.product.model x'       "3: unknown property 'ro.product.model'"
trace_case version            '1s/1/2/'                          "1: trace format version '2' is not known"
trace_case not-a-trace        '1s/.*/hello/'                     "1: not a zelm trace"
trace_case no-tick            '5,$d'                             "4: the trace has no tick"
trace_case after-end          '$a tick 3'                        "20: nothing may follow 'end'"
# A link may lead only to the same node of the host, judged where it leads.
trace_case link-outside       '17,18c link /proc/stat /etc/passwd' "17: a link may name only the same node on the host (link /proc/stat /proc/stat): /etc/passwd leads to /etc/passwd"
trace_case link-dotdot        '17,18c link /proc/stat /proc/../etc/shadow' "17: a link may name only the same node on the host"
trace_case link-self-root     '17,18c link /proc/stat /proc/self/root/etc/shadow' "17: a link may name only the same node on the host"
trace_case link-pagemap       '17,18c link /proc/stat /proc/self/pagemap' "17: a link may name only the same node on the host"
trace_case link-dev-zero      '17,18c link /proc/stat /proc/self/root/dev/zero' "17: a link may name only the same node on the host"
trace_case link-other-node    '17,18c link /proc/stat /proc/schedstat' "17: a link may name only the same node on the host"
trace_case link-nowhere       '17,18c link /proc/stat /proc/nowhere' "17: a link may name only the same node on the host (link /proc/stat /proc/stat): /proc/nowhere does not lead to it"
trace_case link-in-header     '4a link /proc/stat /proc/self/pagemap' "5: a link may name only the same node on the host"
# The same node by another path is the same node.
base_trace | sed -e '17,18c link /proc/stat /proc/self/root/proc/stat' -e '10,11c link /proc/stat /proc/stat' > "$work/alias.trace"
sh "$zelm" validate "$work/alias.trace" > /dev/null 2>&1 && pass || fail "a link to the same node by another path was refused"

# A line longer than any real one (the cap is 1 MiB) is refused, not held in memory.
{ base_trace | sed -n 1,8p; printf '|'; head -c 1100000 /dev/zero | tr '\0' 7; printf '\n'; base_trace | sed -n '10,$p'; } \
    > "$work/long-line.trace"
expect_bad "$work/long-line.trace" "$work/long-line.trace:9: line longer than 1048576 bytes"
trace_case unknown-report     '18a expect LOAD_MEDIUM'           "19: unknown report 'LOAD_MEDIUM'"
trace_case do-in-header       '2a do reset'                      "3: 'do' belongs in a tick block"
trace_case unknown-action     '18a do frobnicate'                "19: unknown action 'do frobnicate' (init, reset or param T G)"
trace_case action-argument    '18a do reset now'                 "19: 'do reset' takes no argument"

base_trace | sed '$d' | sed '$s/$/ 9/' > "$work/cut.trace"
printf '%s' "$(cat "$work/cut.trace")" > "$work/cut-short.trace"
expect_bad "$work/cut-short.trace" "$work/cut-short.trace:18: the last line has no newline (was the file cut short?)"

expect_bad "$work/nowhere.trace" "$work/nowhere.trace: no such file"
mkdir -p "$work/a-directory"
expect_bad "$work/a-directory" "$work/a-directory: is a directory"
expect_bad "$work/good.trace" "carries no expected reports" --check
expect_bad "$work/good.trace" "library not found" --lib "$work/nowhere.so"

# scenario_case NAME SED-SCRIPT EXPECTED
scenario_case() {
    f=$work/$1.scn
    base_scenario | sed -e "$2" > "$f"
    expect_bad "$f" "$f:$3"
}
base_scenario > "$work/good.scn"
sh "$zelm" validate "$work/good.scn" > /dev/null && pass || fail "the base scenario is not valid"
scenario_case scn-unknown-platform '2s/msm8998/msm9999/'           "2: unknown platform 'msm9999'"
scenario_case scn-unknown-chip     '2s/msm8998/zorvex tarn9/'      "2: unknown chip 'tarn9'"
scenario_case scn-unknown-setting  '3s/load/lod/'                  "3: unknown phase setting 'lod'"
scenario_case scn-load-range       '3s/=10/=10,101/'               "3: load value 101 out of range 0-100"
scenario_case scn-expect-range     '4s/3/9/'                       "4: tick 9 outside the scenario's ticks 1-5"
scenario_case scn-unknown-node     '3s/$/ absent=gpu/'             "3: unknown node 'gpu'"
scenario_case scn-online           '3s/$/ online=0-9/'             "3: online CPUs 0-9 outside 0-7"
scenario_case scn-not-number       '3s/ticks=5/ticks=five/'        "3: not a number: 'five'"
scenario_case scn-no-phase         '3d'                            "3: no phase"
scenario_case scn-version          '1s/1/2/'                       "1: not a zelm scenario"
scenario_case scn-link-outside     '2a link stat /proc/self/root/etc/passwd' "3: a link may name only the same node on the host"
scenario_case scn-tick-overflow    '3s/ticks=5/ticks=2147483647/; 3a phase b ticks=2147483647' "4: the phases add up to 4294967294 ticks, more than a trace holds (2147483647)"
scenario_case scn-too-large        '3s/ticks=5/ticks=2000000000/'  " its trace of 2000000000 ticks needs about"
base_scenario | sed '3s/ticks=5/ticks=2000000000/' > "$work/huge.scn"
sh "$zelm" generate "$work/huge.scn" --out "$work/huge.trace" > /dev/null 2> "$work/stderr"
[ $? = 2 ] && grep -qF "huge.scn: its trace of 2000000000 ticks needs about" "$work/stderr" && [ ! -e "$work/huge.trace" ] && pass \
    || fail "generate of a trace larger than the free space: $(cat "$work/stderr")"

# lay writes only into a directory it creates or finds empty, and never
# through a link: a DIR/proc that links elsewhere must not get a stat file.
mkdir -p "$work/elsewhere" "$work/lay-linked" "$work/lay-full" "$work/empty"
ln -s "$work/elsewhere" "$work/lay-linked/proc"
: > "$work/lay-full/kept"
ln -s "$work/empty" "$work/lay-symlink"
for case in "lay-linked:is not empty" "lay-full:is not empty" "lay-symlink:is a symbolic link" "good.trace:is not a directory"; do
    dir=$work/${case%%:*}
    sh "$zelm" lay "$work/good.trace" 1 "$dir" > /dev/null 2> "$work/stderr"
    status=$?
    [ "$status" = 2 ] && grep -qF "$dir: ${case#*:}: lay writes only into a directory it creates or finds empty" "$work/stderr" \
        && pass || fail "lay into $dir: status $status, $(cat "$work/stderr")"
done
[ -z "$(ls -A "$work/elsewhere")" ] && [ -z "$(ls -A "$work/empty")" ] && [ "$(ls -A "$work/lay-full")" = kept ] && pass \
    || fail "lay wrote outside its directory"
sh "$zelm" lay "$work/good.trace" 1 "$work/empty" && [ -s "$work/empty/proc/stat" ] && pass || fail "lay into an empty directory"
sh "$zelm" lay "$work/good.trace" 1 "$work/new/dir" && [ -s "$work/new/dir/proc/stat" ] && pass || fail "lay into a new directory"

# Usage errors: status 2 and the usage text.
for args in "replay" "replay $work/good.trace" "frobnicate" "replay $work/good.trace --out $work/u --bogus" \
            "sweep $work/good.trace --trigger-limit a,b --gpu-heavy-limit 5"; do
    # shellcheck disable=SC2086 # split on purpose
    sh "$zelm" $args > /dev/null 2> "$work/stderr"
    status=$?
    [ "$status" = 2 ] && grep -q '^usage: zelm' "$work/stderr" && pass || fail "zelm $args: status $status"
done
[ ! -e "$work/u" ] && pass || fail "a usage error wrote output"

# The usual mistakes get a message that names them.
base_scenario | sed 's/$/\r/' > "$work/crlf.scn"
expect_bad "$work/crlf.scn" "$work/crlf.scn:1: carriage return at the end of the line: the file has CRLF line ends; convert them to LF"
base_scenario | sed '2,$s/$/\r/' > "$work/crlf2.scn"
expect_bad "$work/crlf2.scn" "$work/crlf2.scn:2: carriage return at the end of the line: the file has CRLF line ends"
{ printf '\357\273\277'; base_trace; } > "$work/bom.trace"
expect_bad "$work/bom.trace" "$work/bom.trace:1: starts with a UTF-8 byte order mark (bytes ef bb bf): save the file without one"
{ printf '\357\273\277'; base_scenario; } > "$work/bom.scn"
expect_bad "$work/bom.scn" "$work/bom.scn:1: starts with a UTF-8 byte order mark"
base_trace | gzip -c | head -c 60 > "$work/cut.trace.gz"
expect_bad "$work/cut.trace.gz" "$work/cut.trace.gz: is not whole gzip data"

# An --out that cannot be used is found before the first tick (a tick that
# would stall for ever shows it), with a message and status 2.
: > "$work/a-file"
for case in "$work/a-file:is a file, not a folder" "$work/a-file/sub:cannot be made"; do
    dir=${case%:*}
    ZELM_WORKBENCH_SELFTEST_HANG_TICK=1 sh "$zelm" replay "$work/good.scn" --out "$dir" > "$work/stdout" 2> "$work/stderr"
    status=$?
    [ "$status" = 2 ] && grep -qF "zelm: $dir: ${case##*:}" "$work/stderr" && pass \
        || fail "--out $dir: status $status, $(cat "$work/stderr")"
done
if [ "$(id -u)" != 0 ]; then
    mkdir -p "$work/read-only" && chmod a-w "$work/read-only"
    sh "$zelm" replay "$work/good.scn" --out "$work/read-only/out" > /dev/null 2> "$work/stderr"
    [ $? = 2 ] && grep -qF "$work/read-only/out: cannot be made: permission denied" "$work/stderr" && pass \
        || fail "--out in a read-only folder: $(cat "$work/stderr")"
fi

# fmt rewrites traces only; help and options are checked.
sh "$zelm" fmt "$work/good.scn" > "$work/stdout" 2> "$work/stderr"
[ $? = 2 ] && grep -qF "$work/good.scn:1: is a scenario: fmt rewrites traces" "$work/stderr" && [ ! -s "$work/stdout" ] \
    && pass || fail "fmt of a scenario: $(cat "$work/stderr")"
for case in "help frobnicate|zelm: no command 'frobnicate'" \
            "check $work/good.scn --jobs 0|zelm: --jobs must be at least 1, not 0" \
            "check $work/good.scn --jobs=-2|zelm: --jobs must be at least 1, not -2" \
            "replay $work/good.scn --out=$work/u --tick-timeout=0|zelm: --tick-timeout needs seconds above 0" \
            "replay $work/good.scn --out $work/u --no-plot=1|zelm: --no-plot takes no value" \
            "generate $work/good.scn --loop-to 0|zelm: --loop-to must be at least 1, not 0"; do
    # shellcheck disable=SC2086 # split on purpose
    sh "$zelm" ${case%%|*} > /dev/null 2> "$work/stderr"
    status=$?
    [ "$status" = 2 ] && grep -qF -- "${case#*|}" "$work/stderr" && pass || fail "zelm ${case%%|*}: status $status, $(cat "$work/stderr")"
done

# Warnings where a recording is likely wrong: the run goes on.
base_trace | sed '$d' > "$work/no-end.trace"
base_trace | sed -e '5s/$/ t=1000/' -e '12s/$/ t=500/' > "$work/backwards.trace"
for case in "no-end.trace:zelm: warning: $work/no-end.trace:18: no 'end' line after the last tick: was the recording cut short?" \
            "backwards.trace:zelm: warning: $work/backwards.trace:12: t=500 is before tick 1's t=1000: time goes backwards"; do
    f=$work/${case%%:*}
    sh "$zelm" validate "$f" > "$work/stdout" 2> "$work/stderr"
    [ $? = 0 ] && grep -qF "${case#*:}" "$work/stderr" && pass || fail "warning for $f: $(cat "$work/stderr")"
done
sh "$zelm" replay "$work/good.trace" --out "$work/negative" --no-plot --trigger-limit -1 > /dev/null 2> "$work/stderr"
[ $? = 0 ] && grep -qF "zelm: warning: --trigger-limit -1 is negative" "$work/stderr" && pass \
    || fail "no warning for a negative --trigger-limit: $(cat "$work/stderr")"

# validate goes on past a bad file, and counts.
sh "$zelm" validate "$work/good.trace" "$work/crlf.scn" "$work/nowhere.trace" "$work/good.scn" > "$work/stdout" 2> "$work/stderr"
[ $? = 2 ] && [ "$(tail -n 1 "$work/stdout")" = "2 passed, 2 failed" ] && grep -qF "$work/nowhere.trace: no such file" "$work/stderr" \
    && grep -qxF "ok $work/good.scn: msm8998, 5 ticks, checked" "$work/stdout" && pass \
    || fail "validate of several: $(cat "$work/stdout" "$work/stderr")"

# Nothing of any of the runs above is left in the work directory.
[ -z "$(ls -A "$ZELM_WORK_DIR")" ] && pass || fail "left in the work directory: $(ls -A "$ZELM_WORK_DIR")"

finish
