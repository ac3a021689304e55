#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# Inputs are read as what they are: a name that stands for one of the tool's
# own descriptors is read by the tool (the replaying JVMs would read their
# own), a FIFO says that it waits, a file that is no trace or scenario is
# named by its first bytes; what is read into the work directory (a pipe,
# gzip) stops at a size cap and, on tmpfs, at the memory the machine can
# spare (here a stand-in /proc/meminfo, ZELM_WORKBENCH_SELFTEST_MEMINFO).
. "$(dirname "$0")/lib.sh"

ZELM_WORK_DIR=$work/work-dir
export ZELM_WORK_DIR
mkdir -p "$ZELM_WORK_DIR"
scn=$repo/scenarios/e2e/kgsl-gpu-streak.scn
trace=$work/streak.trace
sh "$zelm" generate "$scn" --out "$trace" || fail "generate"

# Names of the tool's standard input or another of its descriptors, given a
# plain file (a pipe was read before; a file is what the name led the
# replaying JVM to open as its own descriptor), and a link to one.
ln -s /dev/stdin "$work/stdin-link"
n=0
for name in /dev/stdin /dev/fd/0 /proc/self/fd/0 /dev/fd/3 /proc/self/fd/3 "$work/stdin-link"; do
    n=$((n + 1))
    timeout 120 sh "$zelm" replay "$name" --check --no-plot --out "$work/fd-$n" < "$trace" 3< "$trace" \
        > "$work/fd.out" 2> "$work/fd.err"
    status=$?
    [ "$status" = 0 ] && grep -q "^zelm replay: $name " "$work/fd.out" && grep -q '^2,1000,1,' "$work/fd-$n/ticks.csv" && pass \
        || fail "replay of $name: status $status, $(cat "$work/fd.err")"
done
# bless writes the copy from what it read once.
sh "$zelm" bless /dev/fd/0 --out "$work/blessed.trace" < "$trace" > /dev/null 2> "$work/bless.err" \
    && sh "$zelm" validate "$work/blessed.trace" > /dev/null && pass || fail "bless of /dev/fd/0: $(cat "$work/bless.err")"

# Neither a trace nor a scenario: named by its first bytes, status 2, nothing written.
printf '\021\000\001ELF and more' > "$work/binary"
for case in "$work/binary|zelm: $work/binary: not a zelm trace or scenario: it starts with the bytes 11 00 01 45 4c 46 20 61 6e 64 20 6d 6f 72 65 (\"\\x11\\x00\\x01ELF and more\")" \
            "/dev/fd/3|zelm: /dev/fd/3: not a zelm trace or scenario: it starts with the bytes 11 00 01 45"; do
    name=${case%%|*}
    sh "$zelm" replay "$name" --out "$work/binary-out" 3< "$work/binary" > /dev/null 2> "$work/binary.err"
    status=$?
    [ "$status" = 2 ] && grep -qF -- "${case#*|}" "$work/binary.err" && [ ! -e "$work/binary-out" ] && pass \
        || fail "$name: status $status, $(cat "$work/binary.err")"
done

# A FIFO without a writer: the tool says that it waits; Ctrl-C ends the wait
# (status 130) and leaves nothing behind.
mkfifo "$work/fifo"
env --default-signal=INT sh "$zelm" replay "$work/fifo" --out "$work/fifo-out" > /dev/null 2> "$work/fifo.err" &
tool=$!
i=0
while ! grep -q 'waiting for a writer' "$work/fifo.err" && [ $i -lt 150 ]; do sleep 0.1; i=$((i + 1)); done
grep -qxF "zelm: $work/fifo is a FIFO: waiting for a writer (Ctrl-C to stop)" "$work/fifo.err" && pass \
    || fail "no word of the wait: $(cat "$work/fifo.err")"
kill -INT "$tool"
wait "$tool"
status=$?
[ "$status" = 130 ] && [ "$(tail -n 1 "$work/fifo.err")" = "zelm: interrupted; the outputs in $work/fifo-out are unchanged" ] \
    && [ ! -e "$work/fifo-out" ] && pass || fail "Ctrl-C on the wait: status $status, $(cat "$work/fifo.err")"

# The size cap on a spooled input, and the option that raises it.
big=$work/big.trace.gz
{ cat "$trace"; i=0; while [ $i -lt 2000 ]; do cat "$trace"; i=$((i + 1)); done; } | gzip -1 > "$big"
sh "$zelm" validate "$big" --max-input 2M > /dev/null 2> "$work/cap.err"
status=$?
[ "$status" = 2 ] && grep -qF "zelm: $big: uncompressed, it is larger than 2.0 MiB, the most an input read into the work directory ($ZELM_WORK_DIR, ZELM_WORK_DIR) may take: --max-input SIZE raises it" "$work/cap.err" \
    && pass || fail "the cap: status $status, $(cat "$work/cap.err")"
sh "$zelm" validate "$big" --max-input=1G > /dev/null 2> "$work/cap2.err"
grep -qF 'nothing may follow' "$work/cap2.err" && ! grep -q 'larger than' "$work/cap2.err" && pass \
    || fail "--max-input 1G: $(cat "$work/cap2.err")"
for bad in 0 12X -1 99999999999G; do
    sh "$zelm" validate "$big" --max-input "$bad" > /dev/null 2> "$work/cap3.err"
    [ $? = 2 ] && grep -qF "zelm: --max-input needs a size above 0 such as 512M or 4G, not '$bad'" "$work/cap3.err" && pass \
        || fail "--max-input $bad: $(cat "$work/cap3.err")"
done

# A gzip bomb on tmpfs stops at the memory the machine can spare (here 100
# MiB, less the 64 MiB kept for the replay), however large the tmpfs; where
# the type of the file system cannot be told (no stat), the cap alone holds.
if [ "$(stat -f -c %t /dev/shm 2>/dev/null)" = 1021994 ] && [ -w /dev/shm ]; then
    shm=/dev/shm/zelm-inputs-test.$$
    mkdir -p "$shm"
    printf 'MemTotal: 1000000 kB\nMemAvailable: 102400 kB\n' > "$work/meminfo"
    bomb=$work/bomb.gz
    { printf 'zelm-trace 1\n'; head -c 120000000 /dev/zero; } | gzip -1 > "$bomb"
    ZELM_WORK_DIR=$shm ZELM_WORKBENCH_SELFTEST_MEMINFO=$work/meminfo sh "$zelm" validate "$bomb" > /dev/null 2> "$work/bomb.err"
    status=$?
    [ "$status" = 2 ] && grep -qF "zelm: $bomb: uncompressed, it needs more than the 36.0 MiB that can be written in $shm: it is tmpfs, which is memory, and the machine can spare 100.0 MiB (" "$work/bomb.err" \
        && grep -qF '(set ZELM_WORK_DIR to a larger file system)' "$work/bomb.err" && [ -z "$(ls -A "$shm")" ] && pass \
        || fail "the gzip bomb on tmpfs: status $status, $(cat "$work/bomb.err")"
    mkdir -p "$work/bin"
    for tool in java dirname cat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
    printf '#!/bin/sh\nexit 1\n' > "$work/bin/stat"
    chmod +x "$work/bin/stat"
    PATH=$work/bin ZELM_WORK_DIR=$shm ZELM_WORKBENCH_SELFTEST_MEMINFO=$work/meminfo \
        "$(command -v sh)" "$zelm" validate "$bomb" --max-input 80M > /dev/null 2> "$work/bomb2.err"
    status=$?
    [ "$status" = 2 ] && grep -qF "zelm: $bomb: uncompressed, it is larger than 80.0 MiB" "$work/bomb2.err" && pass \
        || fail "the type untold: status $status, $(cat "$work/bomb2.err")"
    rm -rf "$shm"
else
    echo "(no writable tmpfs at /dev/shm: the memory bound is not tried)"
fi

[ -z "$(ls -A "$ZELM_WORK_DIR")" ] && pass || fail "left in the work directory: $(ls -A "$ZELM_WORK_DIR")"

finish
