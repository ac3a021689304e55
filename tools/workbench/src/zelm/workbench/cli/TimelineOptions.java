package zelm.workbench.cli;

import picocli.CommandLine.Option;

/** --no-plot, --from and --to: whether a command draws the timeline, and which ticks it shows. */
final class TimelineOptions {
    @Option(names = "--no-plot", arity = "0", description = "write no timeline.png and timeline.svg")
    boolean noPlot;

    @Option(names = "--from", paramLabel = "TICK", converter = Values.WholeNumber.class,
            description = "the first tick the timeline shows (default 1)")
    Integer fromTick;

    @Option(names = "--to", paramLabel = "TICK", converter = Values.WholeNumber.class,
            description = "the last tick the timeline shows (default: the last)")
    Integer toTick;

    boolean plot() {
        return !noPlot;
    }

    /** The first and last tick to show of {@code ticks}; a usage error for a range outside them. */
    int[] range(int ticks) throws Usage {
        int from = fromTick != null ? fromTick : 1;
        int to = toTick != null ? toTick : ticks;
        if (from < 1 || from > ticks || to < from) {
            throw new Usage("--from and --to give a tick range within 1-" + ticks + ", not " + from + "-" + to);
        }
        return new int[] {from, to};
    }
}
