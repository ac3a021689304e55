package zelm.workbench.cli;

import picocli.CommandLine.Option;

/** --tick-timeout SECONDS: how long one tick may take before the replay is stopped. */
final class TickTimeoutOption {
    @Option(names = "--tick-timeout", paramLabel = "SECONDS", converter = Values.Seconds.class,
            description = "how long one tick may take before the replay is stopped (default 10)")
    Long deadlineMs;

    /** The deadline of one tick in milliseconds. */
    long deadline() {
        return deadlineMs != null ? deadlineMs : 10_000;
    }
}
