#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# The plot names what the decision compares, in the words of its legends and
# threshold labels (read from the SVG's text): each slot with the CPU that
# fills it, the limits as the comparisons they are, the GPU streak as the
# decision compared it, and the two thresholds of an evaluation.
. "$(dirname "$0")/lib.sh"

# The SVG's text, one item a line, entities decoded.
texts() {
    sed 's/<text/\n<text/g' "$1" | sed -n 's/^<text[^>]*>\([^<]*\)<\/text>.*/\1/p' \
        | sed 's/&gt;/>/g; s/&lt;/</g; s/&amp;/\&/g'
}

# plot NAME SCENARIO: replays the scenario with the plot into $work/NAME.
plot() {
    if sh "$zelm" replay "$2" --out "$work/$1" >"$work/$1.out" 2>&1; then
        texts "$work/$1/timeline.svg" >"$work/$1.texts"
        pass
    else
        fail "$1: replay failed: $(cat "$work/$1.out")"
    fi
}

# has NAME TEXT: the plot of NAME shows TEXT as one of its texts.
has() {
    grep -qxF -- "$2" "$work/$1.texts" && pass || fail "$1: the plot lacks '$2'; it has:
$(sort -u "$work/$1.texts" | grep -v '^[0-9,.]*$')"
}

cat >"$work/four.scn" <<'SCN'
zelm-scenario 1
platform msm8996
phase a ticks=6 load=100,95,90,80 freq=2150400 gpu-clock=300 gpu-load=99 heavy=5
SCN
plot heavy "$repo/scenarios/heavy-game.scn"
plot gpu "$repo/scenarios/gpu-benchmark.scn"
plot four "$work/four.scn"

# name   text
while read -r name text; do
    has "$name" "$text"
done <<'TABLE'
heavy slot 0 (CPU 4)
heavy slot 3 (CPU 7)
four slot 0 (CPU 0)
four slot 3 (CPU 3)
heavy > 270: a CPU-heavy tick
heavy >= 360: a window hit
heavy >= 98 %: saturated
heavy <= 49 %: restarts the GPU streak
gpu >= 96 %: saturated
heavy open: streak or hits > 3 (trigger_limit)
heavy GPU_HEAVY: GPU streak >= 5 (gpu_heavy_limit)
gpu GPU streak (as compared)
heavy first evaluation holds: count > 9 (right axis)
heavy later ones hold: accumulator >= 25 (right axis)
heavy CPU heavy: freq > (MHz)
heavy window slot counts: freq >= (MHz)
TABLE

# The chip family has no idle threshold: no line claims one.
grep -qF 'restarts the GPU streak' "$work/gpu.texts" && fail "gpu: an idle line on the chip family" || pass

finish
