#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# Captures made from host replays (capture_lib.sh writes the library's marker
# lines as the kernel trace's text format, among other processes' lines and
# other events): importing one gives the ticks.csv (times aside) and the
# summary's reports and reasons of the replay it came from, for every bundled
# scenario; so does the replay's own trace.json, times included; re-deciding
# one through the library gives the same counters on every tick, and with
# another trigger limit the reports of a replay with that limit; what cannot
# be read is refused with the file and line.
. "$(dirname "$0")/lib.sh"
. "$tests_dir/capture_lib.sh"

# replay SCENARIO NAME [OPTIONS]: a replay into $work/NAME, its marker lines into $work/NAME.marker.
replay() {
    scn=$1
    name=$2
    shift 2
    ZELM_WORKBENCH_SELFTEST_MARKER_COPY=$work/$name.marker sh "$zelm" replay "$scn" --no-plot --out "$work/$name" "$@" \
        > "$work/$name.out" 2>&1 && pass || fail "replay of $scn: $(tail -3 "$work/$name.out")"
}

# capture FILE NAME [OPTIONS]: zelm capture into $work/NAME; its status is the command's.
capture() {
    file=$1
    name=$2
    shift 2
    sh "$zelm" capture "$file" --out "$work/$name" "$@" > "$work/$name.out" 2> "$work/$name.err"
}

# Every bundled scenario (the corpus's too: every platform kind), captured as text and read back from
# its trace.json: the same ticks and reasons.
for scn in "$repo"/scenarios/*.scn "$repo"/scenarios/e2e/*.scn "$repo"/scenarios/corpus/*.scn; do
    n=$(basename "$scn" .scn)
    replay "$scn" "$n"
    to_capture "$work/$n.marker" tgid > "$work/$n.capture"
    if capture "$work/$n.capture" "$n.text" --no-plot; then pass; else fail "capture of $n: $(cat "$work/$n.text.err")"; continue; fi
    [ "$(untimed "$work/$n/ticks.csv")" = "$(untimed "$work/$n.text/ticks.csv")" ] && pass \
        || fail "$n: the capture's ticks.csv is not the replay's: $(diff "$work/$n/ticks.csv" "$work/$n.text/ticks.csv" | head -4)"
    [ "$(reasons "$work/$n/summary.txt")" = "$(reasons "$work/$n.text/summary.txt")" ] && pass \
        || fail "$n: the capture's summary is not the replay's: $(diff "$work/$n/summary.txt" "$work/$n.text/summary.txt" | head -6)"
    if capture "$work/$n/trace.json" "$n.json" --no-plot; then pass; else fail "capture of $n's trace.json: $(cat "$work/$n.json.err")"; continue; fi
    cmp -s "$work/$n/ticks.csv" "$work/$n.json/ticks.csv" && pass \
        || fail "$n: trace.json read back is not the replay's ticks.csv: $(diff "$work/$n/ticks.csv" "$work/$n.json/ticks.csv" | head -4)"
    # Re-decided through the library, every tick's counters are the capture's; but where the replay
    # called reset() between two ticks, which the library publishes nothing for: there they part.
    capture "$work/$n.capture" "$n.redo" --redecide --no-plot
    status=$?
    case $n in
        reset-reopens)
            [ "$status" = 1 ] && grep -q "the re-decided counters part from the capture's on tick 40 (line [0-9]*), zelm.cpu_streak: captured 1, re-decided 30" \
                "$work/$n.redo.err" && pass || fail "$n re-decided: status $status, $(cat "$work/$n.redo.err")" ;;
        *)
            [ "$status" = 0 ] && grep -q "^  re-decided: every tick's counters equal the capture's" "$work/$n.redo/summary.txt" && pass \
                || fail "$n re-decided: status $status, $(cat "$work/$n.redo.err")" ;;
    esac
done

# The heavy game in detail: the summary's heading, the times of the capture (one a second from the
# first tick), and the re-decided replay whose counters equal the capture's on every tick.
hg=$work/heavy-game.capture
head -n 3 "$work/heavy-game.text/summary.txt" | sed -n 1p | grep -q '^zelm capture: .*heavy-game.capture (pid [0-9]*)$' && pass \
    || fail "capture summary heading: $(head -n 1 "$work/heavy-game.text/summary.txt")"
for line in "  platform msm8998, 300 ticks, interval 1000 ms, trigger_limit 3, gpu_heavy_limit 5" \
            "  captured: 300 ticks over 5 min, no gaps"; do
    grep -qxF "$line" "$work/heavy-game.text/summary.txt" && pass || fail "capture summary lacks '$line'"
done
[ "$(cut -d, -f2 "$work/heavy-game.text/ticks.csv" | sed -n '2p;3p;301p' | tr '\n' ' ')" = "0 1000 299000 " ] && pass \
    || fail "capture times: $(cut -d, -f2 "$work/heavy-game.text/ticks.csv" | sed -n '2p;3p;301p' | tr '\n' ' ')"
if capture "$hg" redecided --redecide; then pass; else fail "re-deciding heavy-game: $(cat "$work/redecided.err")"; fi
grep -qxF "  re-decided: every tick's counters equal the capture's (300 ticks)" "$work/redecided/summary.txt" && pass \
    || fail "re-decided summary: $(sed -n 4p "$work/redecided/summary.txt")"
[ "$(reasons "$work/heavy-game/summary.txt")" = "$(sed '/^  re-decided: /d' "$work/redecided/summary.txt" | reasons /dev/stdin)" ] \
    && pass || fail "re-decided summary differs from the replay's: $(diff "$work/heavy-game/summary.txt" "$work/redecided/summary.txt")"
[ "$(untimed "$work/heavy-game/ticks.csv")" = "$(untimed "$work/redecided/ticks.csv")" ] && pass || fail "re-decided ticks.csv"
for f in ticks.csv timeline.png timeline.svg trace.json summary.txt redecided.trace replay.log; do
    [ -s "$work/redecided/$f" ] || [ "$f" = replay.log ] && pass || fail "re-deciding wrote no $f"
done
[ ! -s "$work/redecided/replay.log" ] && pass || fail "the re-decided replay logged: $(head -3 "$work/redecided/replay.log")"
sh "$zelm" validate "$work/redecided/redecided.trace" > /dev/null 2>&1 && pass || fail "redecided.trace is no valid trace"

# Re-deciding with another trigger limit gives the reports and reasons of a replay with it; the counters
# are not compared then (the constants differ), and the summary says so.
replay "$repo/scenarios/heavy-game.scn" tl5 --trigger-limit 5
if capture "$hg" redecided5 --trigger-limit 5 --no-plot; then pass; else fail "re-deciding with --trigger-limit 5: $(cat "$work/redecided5.err")"; fi
[ "$(reasons "$work/tl5/summary.txt")" = "$(sed '/^  re-decided/d' "$work/redecided5/summary.txt" | reasons /dev/stdin)" ] && pass \
    || fail "--trigger-limit 5: $(diff "$work/tl5/summary.txt" "$work/redecided5/summary.txt")"
[ "$(untimed "$work/tl5/ticks.csv")" = "$(untimed "$work/redecided5/ticks.csv")" ] && pass || fail "--trigger-limit 5: ticks.csv"
grep -q "^  re-decided with trigger_limit 5, gpu_heavy_limit 5 (the capture's: trigger_limit 3, gpu_heavy_limit 5): its counters are not compared" \
    "$work/redecided5/summary.txt" && pass || fail "--trigger-limit 5 verdict: $(sed -n 4p "$work/redecided5/summary.txt")"
grep -q 'LOAD_HEAVY' "$work/redecided5/ticks.csv" && ! grep -q '^14,.*LOAD_HEAVY' "$work/redecided5/ticks.csv" && pass \
    || fail "--trigger-limit 5 still opens the window on tick 14"

# Tracing off for ticks 100-139 (no lines but the constants): a gap in the times and in the summary; the
# reports stand where they came; re-deciding parts on the first tick after the gap, named with its line.
to_capture "$work/heavy-game.marker" plain 100-139 1 > "$work/gap.capture"
if capture "$work/gap.capture" gap --pid "$(sed -n '1s/^C|\([0-9]*\)|.*/\1/p' "$work/heavy-game.marker")"; then pass; else fail "capture with a gap: $(cat "$work/gap.err")"; fi
grep -qxF "  captured: 260 ticks over 5 min, tracing off 1 time(s) for 40 s: after tick 99 (40 s)" "$work/gap/summary.txt" && pass \
    || fail "gap summary: $(sed -n 3p "$work/gap/summary.txt")"
[ "$(sed -n '100p;101p' "$work/gap/ticks.csv" | cut -d, -f1,2 | tr '\n' ' ')" = "99,98000 100,139000 " ] && pass \
    || fail "gap times: $(sed -n '100p;101p' "$work/gap/ticks.csv" | cut -d, -f1,2)"
grep -qxF "    tick    224  LOAD_NORMAL evaluation: 0 fully loaded ticks, accumulator 20 < 25" "$work/gap/summary.txt" && pass \
    || fail "gap: the LOAD_NORMAL of tick 264 is not on capture tick 224: $(grep LOAD_NORMAL "$work/gap/summary.txt")"
pid=$(sed -n '1s/^C|\([0-9]*\)|.*/\1/p' "$work/heavy-game.marker")
capture "$work/gap.capture" gapredo --pid "$pid" --redecide --no-plot
[ $? = 1 ] && pass || fail "re-deciding across a gap did not fail"
grep -q "^zelm: .*gap.capture: the re-decided counters part from the capture's on tick 100 (line [0-9]*), zelm.cpu_streak: captured 130, re-decided 90$" \
    "$work/gapredo.err" && pass || fail "parting message: $(cat "$work/gapredo.err")"

# Gzip and standard input, as for traces.
gzip -c "$hg" > "$work/hg.gz"
capture "$work/hg.gz" gz --no-plot && cmp -s "$work/gz/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass || fail "gzip capture: $(cat "$work/gz.err")"
capture - stdin --no-plot < "$hg" && cmp -s "$work/stdin/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass || fail "capture from -: $(cat "$work/stdin.err")"
# The kernel's note of lost events is a warning, and the capture reads on.
first_zelm_line=$(grep -n 'C|[0-9]*|zelm\.' "$hg" | sed -n 1p | cut -d: -f1)
sed "${first_zelm_line}i\\
CPU:3 [LOST 1452 EVENTS]" "$hg" > "$work/lost.capture"
capture "$work/lost.capture" lost --no-plot && cmp -s "$work/lost/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass \
    || fail "capture with lost events: $(cat "$work/lost.err")"
grep -q "^zelm: warning: .*lost.capture:$first_zelm_line: the kernel's buffer lost events 1 time(s)" "$work/lost.err" && pass \
    || fail "lost events warning: $(cat "$work/lost.err")"
# CR LF line ends, as an adb on a terminal gives them, read as LF.
sed 's/$/\r/' "$hg" > "$work/crlf.capture"
capture "$work/crlf.capture" crlf --no-plot && cmp -s "$work/crlf/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass \
    || fail "capture with CR LF: $(cat "$work/crlf.err")"
# systrace's HTML page: the trace is the text of its trace-data scripts.
{ printf '<!DOCTYPE html>\n<html><head><script>var x = "a-1 [000] 1.0: b: c";</script></head><body>\n'
  printf '<script class="trace-data" type="application/text">\n'; cat "$hg"
  printf '  </script>\n<script class="trace-data" type="application/text">{}</script>\n</body></html>\n'; } > "$work/systrace.html"
capture "$work/systrace.html" systrace --no-plot && cmp -s "$work/systrace/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass \
    || fail "capture as systrace's HTML: $(cat "$work/systrace.err")"
# atrace's own heading line is passed over.
{ echo "TRACE:"; cat "$hg"; } > "$work/atrace.capture"
capture "$work/atrace.capture" atrace --no-plot && cmp -s "$work/atrace/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass \
    || fail "capture headed TRACE:: $(cat "$work/atrace.err")"

# Refusals: FILE, then what the message must hold (a grep pattern), each made from the heavy game's capture.
first_end=$(grep -n 'zelm.tick_end' "$hg" | sed -n 1p | cut -d: -f1)
second_end=$(grep -n 'zelm.tick_end' "$hg" | sed -n 2p | cut -d: -f1)
mid=$((first_end + 10))
last_end=$(grep -n 'zelm.tick_end' "$hg" | tail -n 1 | cut -d: -f1)
first_zelm=$(grep -n 'C|[0-9]*|zelm\.' "$hg" | sed -n 1p | cut -d: -f1)
sed "${mid}s/|zelm\.\([a-z_0-9]*\)|.*/|zelm.\1/" "$hg" > "$work/cut-counter.capture"
sed "${mid}s/\(.\{40\}\).*/\1/" "$hg" > "$work/cut-line.capture"
sed "${last_end}d" "$hg" > "$work/cut-end.capture"
sed "${mid}s/zelm\.gpu_load|/zelm.gpu_lod|/" "$hg" > "$work/renamed.capture"
sed "${first_zelm},$((first_end - 1))d" "$hg" > "$work/start-lost.capture"
sed "${second_end}d" "$hg" > "$work/end-lost.capture"
sed '/zelm\.cpu_conditions/d' "$hg" > "$work/older-build.capture"
grep -v 'zelm\.' "$hg" > "$work/no-counters.capture"
to_capture "$work/heavy-game.marker" tgid "" 1 > "$work/two.capture"
printf 'TRACE:\n\170\234\313\110\315\311\311\007\000\006\054\002\025\n' > "$work/zlib.capture"
printf '{"traceEvents":[{"name":"zelm.tick_end","ph":"C","ts":0,"pid":1,"args":{"value":0}},{"name":"zelm.gpu_load","ph":"C","ts":1000' \
    > "$work/cut.json"
printf 'not a capture\n' > "$work/text.capture"
# A trace-event file whose ticks cannot be told apart (zelm.tick_end written only where it changed).
printf '{"traceEvents":[{"name":"zelm.tick_end","ph":"C","ts":0,"pid":1,"args":{"value":0}},%s]}\n' \
    '{"name":"zelm.gpu_load","ph":"C","ts":1000000,"pid":1,"args":{"value":5}}' > "$work/unsplit.json"
while IFS='|' read -r bad want; do
    capture "$work/$bad" "refused-$bad" --no-plot
    status=$?
    [ "$status" = 2 ] && pass || fail "$bad: status $status, want 2"
    grep -q -- "$want" "$work/refused-$bad.err" && pass || fail "$bad: message $(cat "$work/refused-$bad.err"), want /$want/"
    [ ! -e "$work/refused-$bad/ticks.csv" ] && pass || fail "$bad: outputs written"
done <<TABLE
cut-counter.capture|cut-counter.capture:$mid: a cut counter line: .* is not C|PID|zelm.NAME|VALUE
cut-line.capture|cut-line.capture:$mid: not an event of the kernel trace's text format .*a cut line?
cut-end.capture|cut-end.capture:[0-9]*: a counter outside a tick: zelm\.[a-z_0-9]* after the last zelm.tick_end
renamed.capture|renamed.capture:$mid: unknown counter zelm.gpu_lod: not one of the counters .*libandroid_zelm.so publishes (a capture from a build whose counters differ?)
older-build.capture|older-build.capture:$first_zelm: no zelm.cpu_conditions anywhere, which .* on every complete tick: a capture from a build whose counters differ
start-lost.capture|start-lost.capture:$first_zelm: tick 1 (lines $first_zelm-$first_zelm) completed but has no zelm.gpu_clock: a tick cut short
end-lost.capture|end-lost.capture:[0-9]*: zelm.gpu_clock a second time before a zelm.tick_end (the first at line [0-9]*): the tick before lost its zelm.tick_end
no-counters.capture|no-counters.capture: holds no zelm. counters: the library publishes them through atrace in the category power
two.capture|two.capture: holds zelm. counters of 2 processes (pids 4321, $pid): say which with --pid
zlib.capture|zlib.capture:2: compressed atrace output (atrace -z): take the capture without -z
cut.json|cut.json:1: malformed JSON (cut short?)
text.capture|text.capture:1: not a capture: neither the kernel trace's text format .* nor trace-event JSON
unsplit.json|unsplit.json:1: zelm.gpu_load at ts 1000000 after a zelm.tick_end at ts 0 with no zelm.tick_end of its own
TABLE

# --pid picks one of two processes; one that published nothing is refused with those that did.
capture "$work/two.capture" two-pid --pid "$pid" --no-plot && cmp -s "$work/two-pid/ticks.csv" "$work/heavy-game.text/ticks.csv" && pass \
    || fail "--pid: $(cat "$work/two-pid.err")"
capture "$work/two.capture" two-bad --pid 7 --no-plot
grep -q "two.capture: holds no zelm. counters of pid 7 (only of 4321, $pid)" "$work/two-bad.err" && pass || fail "--pid 7: $(cat "$work/two-bad.err")"

# A counter outside its 0-100 range can come from no node content: re-deciding refuses it with its tick and line.
awk -v t=12 -F'|' 'BEGIN { OFS = "|" } $3 == "zelm.tick_end" { n++ } n == t - 1 && $3 == "zelm.core_load0" { $4 = 120 } { print }' \
    "$work/heavy-game.marker" > "$work/impossible.marker"
to_capture "$work/impossible.marker" > "$work/impossible.capture"
capture "$work/impossible.capture" impossible --redecide --no-plot
[ $? = 2 ] && pass || fail "an impossible input was not refused"
grep -q "impossible.capture:[0-9]*: tick 12: zelm.core_load0 120: a slot's load is 0 to 100" "$work/impossible.err" && pass \
    || fail "impossible input: $(cat "$work/impossible.err")"

# A capture that does not name its platform (rows of no platform) needs --platform; --platform overrides.
sed 's/zelm\.board_row|[0-9]*/zelm.board_row|-1/' "$hg" > "$work/no-row.capture"
capture "$work/no-row.capture" no-row --no-plot
grep -q "no-row.capture:[0-9]*: zelm.board_row -1 is no board row of .*: give --platform BOARD or BOARD/CHIP" "$work/no-row.err" && pass \
    || fail "no platform row: $(cat "$work/no-row.err")"
capture "$work/no-row.capture" no-row-given --platform msm8998 --no-plot && pass || fail "--platform: $(cat "$work/no-row-given.err")"
capture "$hg" bad-platform --platform msm9999 --no-plot
grep -q "^zelm: msm9999: --platform: unknown platform 'msm9999'" "$work/bad-platform.err" && pass || fail "--platform msm9999: $(cat "$work/bad-platform.err")"

# A capture in a corpus sweep: its labels beside it, its pairs re-decided with each setting, scored
# as the scenario it was captured from (labelled the same) is.
mkdir -p "$work/corpus"
cp "$hg" "$work/corpus/game.capture"
printf '# what the game should do\nlabel heavy from=10\nlabel not-gpu-heavy\n' > "$work/corpus/game.capture.labels"
{ cat "$repo/scenarios/heavy-game.scn"; printf 'label heavy from=10\nlabel not-gpu-heavy\n'; } > "$work/corpus/game.scn"
sh "$zelm" sweep "$work/corpus" --trigger-limit 3-5 --gpu-heavy-limit 4,5 --jobs 4 --out "$work/corpus-out" > "$work/corpus.out" 2>&1 \
    && pass || fail "corpus sweep with a capture: $(tail -5 "$work/corpus.out")"
grep -c "^$work/corpus/game.capture," "$work/corpus-out/pairs.csv" | grep -qx 6 && pass || fail "the capture's pairs: $(cat "$work/corpus-out/pairs.csv")"
[ "$(grep "^$work/corpus/game.capture," "$work/corpus-out/pairs.csv" | cut -d, -f2-)" \
  = "$(grep "^$work/corpus/game.scn," "$work/corpus-out/pairs.csv" | cut -d, -f2-)" ] && pass \
    || fail "the capture scores otherwise than its scenario: $(cat "$work/corpus-out/pairs.csv")"
grep -q "^$work/corpus/game.capture,4,5,ok,1,1,0,0,0,0,0,4,$" "$work/corpus-out/pairs.csv" && pass \
    || fail "capture pair 4/5: $(grep "game.capture,4,5" "$work/corpus-out/pairs.csv")"
# The same sweep with one pair a replaying JVM, and laid out in a shared folder, its tasks run by
# hand and collected: the capture keeps its name and its re-decided pairs score the same.
sh "$zelm" sweep "$work/corpus" --trigger-limit 3-5 --gpu-heavy-limit 4,5 --jobs 4 --pairs-per-jvm 1 \
    --out "$work/corpus-one" > "$work/corpus-one.out" 2>&1 && pass || fail "one pair a JVM: $(tail -5 "$work/corpus-one.out")"
sh "$zelm" sweep "$work/corpus" --trigger-limit 3-5 --gpu-heavy-limit 4,5 --emit "$work/shared" --pairs-per-task 4 \
    > "$work/emit.out" 2>&1 && pass || fail "--emit with a capture: $(cat "$work/emit.out")"
for k in 0 1 2; do
    sh "$zelm" sweep-task "$work/shared" --task $k --jobs 2 >> "$work/tasks.log" 2>&1 || fail "task $k: $(cat "$work/tasks.log")"
done
sh "$zelm" sweep --collect "$work/shared" --out "$work/corpus-collected" > "$work/collect.out" 2>&1 \
    && pass || fail "--collect with a capture: $(cat "$work/collect.out")"
for f in scores.csv pairs.csv; do
    cmp -s "$work/corpus-out/$f" "$work/corpus-one/$f" && pass || fail "$f with one pair a JVM differs"
    cmp -s "$work/corpus-out/$f" "$work/corpus-collected/$f" && pass || fail "collected $f differs: $(cat "$work/corpus-collected/$f")"
done
rm "$work/corpus/game.capture.labels"
sh "$zelm" sweep "$work/corpus" --trigger-limit 3 --gpu-heavy-limit 5 --out "$work/corpus-out2" > "$work/corpus2.out" 2>&1
[ $? = 2 ] && grep -q "game.capture: has no labels: a capture in a corpus takes them from .*game.capture.labels" "$work/corpus2.out" && pass \
    || fail "a capture without labels in a corpus: $(cat "$work/corpus2.out")"

finish
