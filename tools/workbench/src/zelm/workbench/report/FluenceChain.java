package zelm.workbench.report;

import java.util.ArrayList;
import java.util.List;

/**
 * Why a heavy window closed when it did: its evaluations in order, each as
 * the library compared it (the first one's count against its threshold, each
 * later one's accumulator halved, plus the count, against the hold
 * threshold), the last being the one that failed.
 */
final class FluenceChain {
    /** Evaluations shown at each end of a long window; the ones between are counted. */
    static final int SHOWN_EACH_END = 3;

    private final Columns c;
    private final Rules rules;

    FluenceChain(Columns c, Rules rules) {
        this.c = c;
        this.rules = rules;
    }

    /** The line for a window that LOAD_NORMAL closed on {@code end}; "" for one still open or with no evaluation. */
    String line(ReplayReport.Window w) {
        if (w.end() > c.ticks()) return "";
        long first = rules.bit(Columns.EVAL_CONDITIONS, "first");
        long held = rules.bit(Columns.EVAL_CONDITIONS, "held");
        List<String> steps = new ArrayList<>();
        for (int tick = w.first() + 1; tick <= w.end(); tick++) {
            if (!c.has(tick, c.evalCount)) continue;
            long count = c.get(tick, c.evalCount);
            long acc = c.get(tick, c.fluenceAcc);
            boolean isFirst = c.holds(tick, c.evalConditions, first);
            boolean holds = c.holds(tick, c.evalConditions, held);
            if (isFirst) {
                steps.add(count + (holds ? " > " + rules.firstEvalAbove : ", not above " + rules.firstEvalAbove));
            } else {
                steps.add((acc - count) + " + " + count + " = " + acc + (holds ? "" : " < " + rules.holdAt));
            }
        }
        if (steps.isEmpty()) return "";
        if (steps.size() > 2 * SHOWN_EACH_END + 1) {
            List<String> cut = new ArrayList<>(steps.subList(0, SHOWN_EACH_END));
            cut.add("... " + (steps.size() - 2 * SHOWN_EACH_END) + " more ...");
            cut.addAll(steps.subList(steps.size() - SHOWN_EACH_END, steps.size()));
            steps = cut;
        }
        return "      LOAD_NORMAL on tick " + w.end() + ": the first evaluation holds with more than " + rules.firstEvalAbove
            + " fully loaded ticks, each later one while the accumulator (halved, plus the count) stays at "
            + rules.holdAt + " or more: " + String.join(", ", steps);
    }
}
