#!/bin/sh
# Runs one end-to-end scenario in a fresh JVM with -Xcheck:jni and a fresh,
# empty fixture root, then checks the run:
#  - the JVM exits 0 (the scenario's own checks passed);
#  - standard output holds PASS_LINE as a whole line, when it is given;
#  - neither output holds a JNI check warning or error;
#  - the Android log lines on stderr, reduced to "TAG P message", equal EXPECTED_LOG.
# Each failed check prints one line beginning with "FAIL: ", and the script then
# exits 1, whatever the JVM printed before.
# usage: run_jvm.sh JAVA CLASSPATH LIBRARY MAIN_CLASS EXPECTED_LOG [PASS_LINE]
# ZELM_E2E_TRACE_MARKER, when set, lays an empty trace marker in the root first,
# so the scenario runs with the library's trace counters on, and checks that
# the marker then holds counter lines.
# ZELM_E2E_ENV, when set, holds NAME=VALUE words put into the JVM's environment
# alone (not the checks'): a sanitizer runtime to preload and its options.
set -u
java=$1 classpath=$2 library=$3 main=$4 expected=$5 pass_line=${6:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/zelm-e2e.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/root"
if [ -n "${ZELM_E2E_TRACE_MARKER:-}" ]; then
    mkdir -p "$work/root/sys/kernel/tracing" && : >"$work/root/sys/kernel/tracing/trace_marker"
fi

# shellcheck disable=SC2086 # ZELM_E2E_ENV is a list of words
ZELM_ROOT="$work/root" env ${ZELM_E2E_ENV:-} "$java" -Xcheck:jni -Djava.awt.headless=true \
    -Dzelm.library="$library" -cp "$classpath" "$main" >"$work/out" 2>"$work/err"
rc=$?
cat "$work/out"
cat "$work/err" >&2

status=0
if [ "$rc" -ne 0 ]; then
    echo "FAIL: the JVM exited with $rc"
    status=1
fi
if [ -n "$pass_line" ] && ! grep -qxF -- "$pass_line" "$work/out"; then
    echo "FAIL: the scenario did not print '$pass_line'"
    status=1
fi
# HotSpot's checks say "WARNING in native method: ...", "FATAL ERROR in native
# method: ...", "WARNING: JNI local refs: ..." or "Warning: Calling other JNI
# functions ...".
if grep -n -i -E '(warning|fatal error).*(native method|jni)' "$work/out" "$work/err"; then
    echo "FAIL: the JNI checks complained"
    status=1
fi
if [ -n "${ZELM_E2E_TRACE_MARKER:-}" ] && ! grep -q '^C|[0-9]*|zelm\.' "$work/root/sys/kernel/tracing/trace_marker"; then
    echo "FAIL: the trace marker holds no counter line"
    status=1
fi
sed -n -E 's/^([^ ]+) ([VDIWEF]) [0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)? +[0-9]+ +[0-9]+ (.*)$/\1 \2 \4/p' \
    "$work/err" >"$work/log"
if ! diff -u "$expected" "$work/log"; then
    echo "FAIL: the Android log differs from $expected"
    status=1
fi
exit $status
