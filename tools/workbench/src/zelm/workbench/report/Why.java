package zelm.workbench.report;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

import zelm.workbench.run.Replay;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Counters;
import zelm.workbench.trace.Trace;

/**
 * Why a replay went as it did, in words, from the library's counters alone:
 * the ticks that ended early and at which step, the condition behind each
 * report, and for a report that never came the nearest the detector got.
 */
final class Why {
    /** Lists longer than this are cut to their first and last entries. */
    static final int SCREENFUL = 40;
    private static final int HEAD = 20;
    private static final int TAIL = 10;

    private final Replay replay;
    private final Replay.Result res;
    private final CounterTable t;
    private final Columns columns;
    private final Rules rules;

    Why(Replay replay, Replay.Result res, Rules rules) {
        this.replay = replay;
        this.res = res;
        this.t = res.counters;
        this.columns = new Columns(t);
        this.rules = rules;
    }

    /** A duration for a person: 45 s, 4 min 10 s, 2 h 3 min 10 s; fractions of a second below a minute only. */
    static String duration(long ms) {
        if (ms < 60_000) return ms % 1000 == 0 ? ms / 1000 + " s" : String.format("%.1f s", ms / 1000.0);
        long s = ms / 1000;
        long h = s / 3600;
        long m = s % 3600 / 60;
        s %= 60;
        StringBuilder sb = new StringBuilder();
        if (h > 0) sb.append(h).append(" h ");
        if (h > 0 || m > 0) sb.append(m).append(" min");
        if (s > 0) sb.append(' ').append(s).append(" s");
        return sb.toString().trim();
    }

    /** The duration of {@code ticks} ticks, or "" where the trace gives no interval. */
    String ticksDuration(long ticks) {
        return replay.header.intervalMs > 0 ? duration(ticks * replay.header.intervalMs) : "";
    }

    /** Runs of consecutive ticks as "a-b" (or "a"), at most a screenful, the rest counted. */
    static String ranges(List<int[]> runs) {
        List<String> parts = new ArrayList<>();
        for (int[] r : runs) parts.add(r[0] == r[1] ? Integer.toString(r[0]) : r[0] + "-" + r[1]);
        if (parts.size() <= 12) return String.join(", ", parts);
        List<String> cut = new ArrayList<>(parts.subList(0, 8));
        cut.add("... " + (parts.size() - 11) + " more runs ...");
        cut.addAll(parts.subList(parts.size() - 3, parts.size()));
        return String.join(", ", cut);
    }

    /** A list cut to its first and last lines past a screenful, with what was left out said in between. */
    static List<String> shorten(List<String> lines, String indent, String what) {
        if (lines.size() <= SCREENFUL) return lines;
        List<String> out = new ArrayList<>(lines.subList(0, HEAD));
        out.add(indent + "... " + (lines.size() - HEAD - TAIL) + " more " + what + " (every tick is in ticks.csv)");
        out.addAll(lines.subList(lines.size() - TAIL, lines.size()));
        return out;
    }

    /** The constants the decision compared with, as the library published them on the last tick. */
    String constants() {
        int last = t.ticks();
        if (last == 0) return "";
        return "constants: GPU clock floor " + t.get(last, Counters.GPU_CLOCK_FLOOR) + " MHz; CPU heavy above "
            + t.get(last, Counters.CPU_HEAVY_FREQ) + " kHz with more than " + t.get(last, Counters.CPU_HEAVY_CORES)
            + " CPUs; window floor " + t.get(last, Counters.WINDOW_FLOOR) + " kHz; heavy task above CPU "
            + t.get(last, Counters.HEAVY_TASK_FLOOR);
    }

    /** Ticks that ended early, grouped by the step that ended them, with their tick ranges. */
    List<String> endedTicks() {
        List<String> out = new ArrayList<>();
        int complete = 0;
        for (int tick = 1; tick <= t.ticks(); tick++) if (t.complete(tick)) complete++;
        out.add("ticks: " + complete + " completed, " + (t.ticks() - complete) + " ended early");
        Counters counters = t.counters();
        for (int step = 0; step < counters.endSteps(); step++) {
            if (step == Counters.COMPLETE) continue;
            List<int[]> runs = runs(step);
            if (runs.isEmpty()) continue;
            long n = 0;
            for (int[] r : runs) n += r[1] - r[0] + 1;
            out.add("    " + n + " " + counters.endReason(step) + ": ticks " + ranges(runs));
        }
        return out;
    }

    private List<int[]> runs(long step) {
        List<int[]> out = new ArrayList<>();
        int start = -1;
        for (int tick = 1; tick <= t.ticks() + 1; tick++) {
            boolean in = tick <= t.ticks() && t.get(tick, Counters.TICK_END) == step;
            if (in && start < 0) start = tick;
            if (!in && start > 0) {
                out.add(new int[] {start, tick - 1});
                start = -1;
            }
        }
        return out;
    }

    /** The condition behind a report of {@code state} on {@code tick}. */
    String reason(int tick, int state) {
        if (tick > t.ticks() || !t.complete(tick)) return "";
        switch (state) {
            case Trace.GPU_HEAVY:
                return "GPU streak reached gpu_heavy_limit " + t.get(tick, Counters.GPU_HEAVY_LIMIT) + ": load "
                    + t.get(tick, Counters.GPU_LOAD) + " % at " + t.get(tick, Counters.GPU_CLOCK) + " MHz (floor "
                    + t.get(tick, Counters.GPU_CLOCK_FLOOR) + " MHz)";
            case Trace.LOAD_HEAVY: {
                long limit = t.get(tick, Counters.TRIGGER_LIMIT);
                long streak = t.get(tick, Counters.CPU_STREAK);
                long hits = t.get(tick, Counters.WINDOW_HITS);
                List<String> why = new ArrayList<>();
                if (columns.holds(tick, columns.openConditions, rules.bit(Columns.OPEN_CONDITIONS, "streak_above"))) {
                    why.add("CPU streak " + streak + " > trigger_limit " + limit);
                }
                if (columns.holds(tick, columns.openConditions, rules.bit(Columns.OPEN_CONDITIONS, "window_above"))) {
                    why.add("window hits " + hits + " > trigger_limit " + limit);
                }
                if (why.isEmpty()) return "";
                return "window opened: " + String.join(", ", why) + "; heavy task on CPU "
                    + t.get(tick, Counters.HEAVY_TASK_CPU) + " > floor " + t.get(tick, Counters.HEAVY_TASK_FLOOR);
            }
            case Trace.LOAD_NORMAL: {
                if (!t.has(tick, Counters.EVAL_COUNT)) return "";
                long count = t.get(tick, Counters.EVAL_COUNT);
                long acc = t.get(tick, Counters.FLUENCE_ACC);
                if (firstEvaluation(tick)) {
                    return "first evaluation of the window: " + count + " fully loaded ticks, not above " + rules.firstEvalAbove;
                }
                return "evaluation: " + count + " fully loaded ticks, accumulator " + acc + " < " + rules.holdAt;
            }
            default:
                return "";
        }
    }

    /** The tick's evaluation is the first of its window: no evaluation since the window opened. */
    private boolean firstEvaluation(int tick) {
        long first = rules.bit(Columns.EVAL_CONDITIONS, "first");
        if (columns.has(tick, columns.evalConditions)) return columns.holds(tick, columns.evalConditions, first);
        for (int k = tick - 1; k >= 1; k--) {
            if (!t.complete(k)) continue;
            if (t.get(k, Counters.DETECTING) == 0) return true;
            if (t.has(k, Counters.EVAL_COUNT)) return false;
        }
        return true;
    }

    /** For each report that never came, the nearest the detector got to it. */
    List<String> nearestMisses() {
        List<String> out = new ArrayList<>();
        int complete = 0;
        for (int tick = 1; tick <= t.ticks(); tick++) if (t.complete(tick)) complete++;
        boolean gpu = res.count(Trace.GPU_HEAVY) > 0;
        boolean heavy = res.count(Trace.LOAD_HEAVY) > 0;
        if (gpu && heavy) return out;
        if (complete == 0) {
            out.add("why no report: no tick completed, so the detector never decided anything");
            return out;
        }
        if (!gpu) out.addAll(new GpuMiss(columns, rules).lines());
        if (!heavy) out.addAll(new CpuMiss(columns, rules).lines());
        return out;
    }

    /** Each window's evaluations, as "count/accumulator" in order. */
    String evaluations(ReplayReport.Window w) {
        List<String> e = new ArrayList<>();
        for (int tick = w.first() + 1; tick <= Math.min(w.end(), t.ticks()); tick++) {
            if (t.has(tick, Counters.EVAL_COUNT)) {
                e.add(t.get(tick, Counters.EVAL_COUNT) + "/" + t.get(tick, Counters.FLUENCE_ACC));
            }
        }
        if (e.isEmpty()) return "no evaluation";
        if (e.size() > 8) {
            return e.size() + " evaluations (count/accumulator): " + String.join(" ", e.subList(0, 4)) + " ... "
                + String.join(" ", e.subList(e.size() - 3, e.size()));
        }
        return e.size() + " evaluation(s) (count/accumulator): " + String.join(" ", e);
    }

    /** Why the window closed when it did, or "" for one that did not close. */
    String closing(ReplayReport.Window w) {
        return new FluenceChain(columns, rules).line(w);
    }

    /**
     * The lines with the definition of "fully loaded ticks" added after the
     * first that uses the words, at that line's indent.
     */
    List<String> defineFullyLoaded(List<String> lines) {
        List<String> out = new ArrayList<>(lines);
        for (int i = 0; i < out.size(); i++) {
            String line = out.get(i);
            if (!line.contains("fully loaded ticks")) continue;
            int indent = 0;
            while (indent < line.length() && line.charAt(indent) == ' ') indent++;
            out.add(i + 1, " ".repeat(indent + 2) + "(" + rules.fullyLoadedDefinition() + ")");
            break;
        }
        return out;
    }

    /** Reports of the replay, one line each with its condition. */
    List<String> reportLines() {
        List<String> out = new ArrayList<>();
        for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
            for (int v : e.getValue()) {
                String reason = reason(e.getKey(), v);
                out.add(String.format("    tick %6d  %-11s %s", e.getKey(), Trace.reportName(v), reason).stripTrailing());
            }
        }
        return out;
    }
}
