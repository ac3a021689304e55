package zelm.workbench.cli;

/** The tool's exit statuses: see docs/workbench.md. */
final class Status {
    private Status() {}

    static final int OK = 0;
    static final int FAILED = 1;
    static final int BAD_INPUT = 2;
    static final int INTERRUPTED = 130;
}
