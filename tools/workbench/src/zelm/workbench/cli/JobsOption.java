package zelm.workbench.cli;

import picocli.CommandLine.Option;

/** --jobs N: how many replays run at once. */
final class JobsOption {
    @Option(names = "--jobs", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "replays at once (default: one per processor)")
    Integer given;

    /** At least 1; default one per processor; never more than there is WORK for. */
    int jobs(int work) throws Usage {
        if (given != null && given < 1) throw new Usage("--jobs must be at least 1, not " + given);
        return Math.max(1, Math.min(work, given != null ? given : Runtime.getRuntime().availableProcessors()));
    }
}
