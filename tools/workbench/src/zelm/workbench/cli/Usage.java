package zelm.workbench.cli;

/** A command line the workbench cannot use: the message, then the usage text, and status 2. */
final class Usage extends Exception {
    private static final long serialVersionUID = 1L;

    Usage(String message) {
        super(message);
    }
}
