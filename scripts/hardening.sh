#!/bin/sh
# Hardening checks, run by scripts/test.sh after the main suite:
#   lint      clang-tidy (.clang-tidy) and cppcheck over the library's sources
#   device    the device flavour, as Android.bp builds it, for 32-bit ARM with
#             g++ and clang: it compiles, and its exported and needed symbols
#             are the allowed ones (scripts/device_flavour.sh)
#   asan      the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#             (the JVM scenarios with the ASan runtime preloaded into the JVM)
#   ubsan     the JVM suites (scenarios, workbench) under UBSan alone
#   valgrind  the GoogleTest binaries under Valgrind memcheck, zero errors
#   armhf     library and GoogleTest suite cross-built for 32-bit ARM and run
#             under qemu-arm, then the JVM scenarios in a 32-bit ARM JVM
#   fuzz      every libFuzzer harness for a bounded time
# docs/hardening.md says what each one checks and why it is set up so.
#
# usage: sh scripts/hardening.sh [STAGE...]        (default: every stage, in the order above)
#   ZELM_FUZZ_SECONDS=N   seconds per fuzz harness (default 20); for a longer run:
#                         ZELM_FUZZ_SECONDS=900 sh scripts/hardening.sh fuzz
#   ZELM_JOBS=N           parallel jobs (default: the number of CPUs)
#
# Packages come from scripts/setup.sh (group hardening): installed with
# apt-get when run as root, otherwise named with the commands that install
# them. Each stage runs in a subshell of its own with set -e, so any failing
# command fails its stage; the script goes on to the next stage and exits
# non-zero when one failed.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

jobs=${ZELM_JOBS:-$(nproc)}
fuzz_seconds=${ZELM_FUZZ_SECONDS:-20}

# The library's own sources: what the static analysers look at.
LIBRARY_DIRS="jni os platform sampling detect"

say() { echo "hardening: $*"; }

# ---- helpers ---------------------------------------------------------------

# run_logged LOG COMMAND...: output to LOG; on failure its end is shown.
run_logged() {
    log=$1
    shift
    mkdir -p "$(dirname "$log")"
    if "$@" >"$log" 2>&1; then
        return 0
    fi
    echo "hardening: FAILED: $* (log: $log)" >&2
    tail -n 80 "$log" >&2
    return 1
}

# ctest_preset PRESET LOG: runs a test preset, shows its summary.
ctest_preset() {
    run_logged "$2" ctest --preset "$1" -j "$jobs" || return 1
    grep -E 'tests passed|tests failed|Total Test time' "$2" | sed "s/^/  [$1] /"
}

configure_and_build() {
    preset=$1
    dir=$2
    shift 2
    run_logged "$dir/hardening-configure.log" cmake --preset "$preset" "$@" || return 1
    run_logged "$dir/hardening-build.log" cmake --build --preset "$preset" -j "$jobs" || return 1
}

library_sources() {
    for d in $LIBRARY_DIRS; do
        [ -d "$d" ] || { echo "hardening: no folder $d" >&2; return 1; }
    done
    # (find apart from sort: a pipe would keep only sort's status)
    # shellcheck disable=SC2086 # one word a folder
    list=$(find $LIBRARY_DIRS -name '*.cpp') || return 1
    printf '%s\n' "$list" | LC_ALL=C sort
}

# ---- stages ----------------------------------------------------------------

stage_lint() {
    # Listed once: a failing list fails the stage (set -e).
    sources=$(library_sources)
    # clang-tidy wants clang's view of the build: the fuzz configuration is
    # the clang one (configuring it builds nothing).
    run_logged build/fuzz/hardening-configure.log cmake --preset fuzz || return 1
    # shellcheck disable=SC2086 # one word a file
    run_logged build/fuzz/hardening-clang-tidy.log \
        sh -c 'printf "%s\n" "$@" | xargs -P "'"$jobs"'" -n 1 clang-tidy -p build/fuzz --quiet' \
        tidy $sources || return 1
    say "clang-tidy: no findings in $(echo "$sources" | wc -l) files"

    # Twice: with the host's type sizes and with a 32-bit long and pointer.
    # useStlAlgorithm: the library keeps plain loops over its fixed arrays.
    for platform in native unix32; do
        # shellcheck disable=SC2086 # one word a file
        run_logged "build/fuzz/hardening-cppcheck-$platform.log" \
            cppcheck --std=c++17 --language=c++ --platform="$platform" \
            --enable=warning,style,performance,portability --inline-suppr \
            --error-exitcode=1 --quiet -I . \
            --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
            --template='{file}:{line}: {severity} [{id}] {message}' \
            $sources || return 1
    done
    say "cppcheck: no findings (native and 32-bit)"
}

stage_device() {
    run_logged build/device/hardening.log sh scripts/device_flavour.sh || return 1
    sed 's/^device: /  [device] /' build/device/hardening.log
}

stage_asan() {
    configure_and_build asan-ubsan build/asan || return 1
    ctest_preset asan-ubsan build/asan/hardening-ctest.log
}

stage_ubsan() {
    configure_and_build ubsan build/ubsan || return 1
    ctest_preset ubsan build/ubsan/hardening-ctest.log
}

stage_valgrind() {
    configure_and_build valgrind build/valgrind || return 1
    supp=scripts/memcheck.supp
    ran=0
    for exe in build/valgrind/tests/*_tests; do
        [ -x "$exe" ] || continue
        name=$(basename "$exe")
        # The scan-equivalence sweep (hundreds of thousands of random inputs
        # against the C library's sscanf: 3 s natively) takes over six minutes
        # under memcheck. It runs in full under ASan + UBSan, on 32-bit ARM and
        # on the host; memcheck sees the same scans through the unit tests, and
        # the fuzz harnesses compare them with fscanf.
        if [ "$name" = zelm_scan_equivalence_tests ]; then
            say "valgrind: $name is a random sweep; not run under memcheck"
            continue
        fi
        # A binary that brings its own allocator (to count allocations)
        # cannot run under memcheck, which must replace the allocator.
        # (nm apart from grep: a pipe would keep only grep's status)
        defined=$(nm --defined-only "$exe")
        if printf '%s\n' "$defined" | grep -qE ' T (malloc|__libc_malloc)$'; then
            say "valgrind: $name replaces malloc itself; not run under memcheck"
            continue
        fi
        # shellcheck disable=SC2016 # expanded by the inner shell
        run_logged "build/valgrind/hardening-$name.log" \
            sh -c 'cd "$(dirname "$2")" && exec valgrind -q --error-exitcode=1 \
                --leak-check=full --show-leak-kinds=definite,indirect \
                --errors-for-leak-kinds=definite,indirect \
                --suppressions="$1" "./$(basename "$2")"' valgrind "$top/$supp" "$exe" || return 1
        say "valgrind: $name: $(grep -E '^\[  PASSED  \]' "build/valgrind/hardening-$name.log"), 0 errors"
        ran=$((ran + 1))
    done
    [ "$ran" -gt 0 ] || { echo "hardening: valgrind: no test binary ran" >&2; return 1; }
}

stage_armhf() {
    java=$(sh scripts/armhf_jvm.sh) || return 1
    configure_and_build armhf build/armhf "-DJava_JAVA_EXECUTABLE=$java" || return 1
    ctest_preset armhf build/armhf/hardening-ctest.log || return 1
    ctest_preset armhf-jvm build/armhf/hardening-ctest-jvm.log
}

fuzz_harnesses() {
    for f in fuzz/*_fuzzer.cpp; do basename "$f" _fuzzer.cpp; done
}

fuzz_one() {
    h=$1
    # The in-memory tick harness reads the tick harness's inputs: same seeds,
    # dictionary and options.
    kind=$h
    [ "$h" = tick_memory ] && kind=tick
    corpus=build/fuzz/corpus/$h
    mkdir -p "$corpus" build/fuzz/artifacts
    set -- -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/$h-"
    [ -f "fuzz/$kind.dict" ] && set -- "$@" -dict="fuzz/$kind.dict"
    # Whole ticks need room for every node of a fixture root.
    [ "$kind" = tick ] && set -- "$@" -max_len=16384
    # New inputs go to the build tree's corpus; the seeds stay as they are.
    rc=0
    "build/fuzz/fuzz/${h}_fuzzer" "$@" "$corpus" "fuzz/corpus/$kind" >"build/fuzz/hardening-$h.log" 2>&1 || rc=$?
    echo "$rc" >"build/fuzz/hardening-$h.rc"
}

stage_fuzz() {
    configure_and_build fuzz build/fuzz || return 1
    summary=build/fuzz/hardening-summary.txt
    : >"$summary"
    status=0
    harnesses=$(fuzz_harnesses)
    # $jobs harnesses at a time; each runs for the same bounded time.
    # shellcheck disable=SC2086 # one word a harness
    set -- $harnesses
    while [ $# -gt 0 ]; do
        i=0
        while [ $# -gt 0 ] && [ "$i" -lt "$jobs" ]; do
            rm -f "build/fuzz/hardening-$1.rc"
            fuzz_one "$1" &
            shift
            i=$((i + 1))
        done
        wait
    done
    for h in $harnesses; do
        rc=$(cat "build/fuzz/hardening-$h.rc" 2>/dev/null || echo missing)
        execs=""
        if [ -f "build/fuzz/hardening-$h.log" ]; then
            execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/hardening-$h.log")
        fi
        if [ "$rc" = 0 ] && [ -n "$execs" ]; then result=ok; else result="FAILED ($rc)"; status=1; fi
        printf '%-16s %12s executions in %ss: %s\n' "$h" "${execs:-?}" "$fuzz_seconds" "$result" >>"$summary"
        if [ "$result" != ok ]; then
            echo "hardening: fuzz harness $h failed (log: build/fuzz/hardening-$h.log)" >&2
            grep -E -A30 'ERROR|invariant broken|deadly signal' "build/fuzz/hardening-$h.log" | head -60 >&2
        fi
    done
    sed 's/^/  [fuzz] /' "$summary"
    return $status
}

# ---- main ------------------------------------------------------------------

ALL_STAGES="lint device asan ubsan valgrind armhf fuzz"
stages=${*:-$ALL_STAGES}
for s in $stages; do
    case " $ALL_STAGES " in
        *" $s "*) ;;
        *) echo "hardening: unknown stage '$s' (stages: $ALL_STAGES)" >&2; exit 2 ;;
    esac
done

sh scripts/setup.sh hardening

passed=0
failed=0
failed_names=""
for s in $stages; do
    start=$(date +%s)
    say "stage $s"
    # Not as the condition of an if, where the shell ignores set -e inside.
    set +e
    ( set -e; "stage_$s" )
    rc=$?
    set -e
    if [ "$rc" -eq 0 ]; then
        passed=$((passed + 1))
        say "stage $s passed in $(($(date +%s) - start))s"
    else
        failed=$((failed + 1))
        failed_names="$failed_names $s"
        say "stage $s FAILED after $(($(date +%s) - start))s"
    fi
done
[ "$failed" -eq 0 ] || say "failed stages:$failed_names"
echo "hardening: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
