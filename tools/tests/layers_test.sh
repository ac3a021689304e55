#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The workbench's packages depend only on the ones below them, as the
# compiled classes show (jdeps): the allowed uses of each package are kept
# here, from the top (the command line) to the bottom (files). A package not
# listed fails too: a new one takes its place in the list first.
. "$(dirname "$0")/lib.sh"

jar=${ZELM_BUILD_DIR:-$repo/build/host}/tools/zelm-workbench.jar
if [ -n "${JAVA_HOME:-}" ] && [ -x "$JAVA_HOME/bin/jdeps" ]; then
    jdeps=$JAVA_HOME/bin/jdeps
else
    jdeps=jdeps
fi

# PACKAGE: what it may use besides itself and the JDK (java.*, javax.*)
allowed() {
    case $1 in
        zelm.workbench.cli) echo "zelm.workbench.sweep zelm.workbench.report zelm.workbench.run zelm.workbench.trace
            zelm.workbench.files picocli" ;;
        zelm.workbench.sweep) echo "zelm.workbench.report zelm.workbench.run zelm.workbench.trace zelm.workbench.files
            org.jfree.* com.fasterxml.jackson.core com.fasterxml.jackson.databind" ;;
        zelm.workbench.report) echo "zelm.workbench.run zelm.workbench.trace zelm.workbench.files org.jfree.*
            com.fasterxml.jackson.core" ;;
        zelm.workbench.run) echo "zelm.workbench.trace zelm.workbench.files com.android.server.zelm" ;;
        zelm.workbench.trace) echo "zelm.workbench.files com.fasterxml.jackson.core" ;;
        zelm.workbench.files) echo "" ;;
        *) echo "unlisted" ;;
    esac
}

# Reads jdeps -verbose:package lines ("  FROM -> TO  WHERE") and prints each use that is not allowed.
violations() {
    while read -r from arrow to _; do
        [ "$arrow" = "->" ] || continue
        case $from in zelm.workbench*) ;; *) continue ;; esac
        case $to in java.* | javax.*) continue ;; esac
        [ "$to" = "$from" ] && continue
        list=$(allowed "$from")
        if [ "$list" = unlisted ]; then
            echo "$from is not a listed package"
            continue
        fi
        ok=0
        for a in $list; do
            # shellcheck disable=SC2254 # the list's entries are patterns
            case $to in $a) ok=1 ;; esac
        done
        [ "$ok" = 1 ] || echo "$from uses $to"
    done
}

# The check itself catches what it should: an upward use, an unlisted package.
for line in "zelm.workbench.files -> zelm.workbench.cli x" "zelm.workbench.trace -> zelm.workbench.run x" \
            "zelm.workbench.run -> org.jfree.chart x" "zelm.workbench -> zelm.workbench.files x"; do
    [ -n "$(echo "$line" | violations)" ] && pass || fail "the check lets through: $line"
done
echo "zelm.workbench.cli -> zelm.workbench.files x" | violations | grep -q . && fail "the check refuses a downward use" || pass

"$jdeps" -verbose:package -filter:none "$jar" > "$work/jdeps" 2> "$work/jdeps.err" || fail "jdeps: $(cat "$work/jdeps.err")"
for p in cli sweep report run trace files; do
    grep -q "^ *zelm\.workbench\.$p  *->" "$work/jdeps" && pass || fail "no package zelm.workbench.$p in $jar"
done
violations < "$work/jdeps" | sort -u > "$work/violations"
[ ! -s "$work/violations" ] && pass || fail "uses against the layers: $(cat "$work/violations")"

finish
