package zelm.workbench;

/** Input the workbench cannot use: the message names the file and, where there is one, the line. */
final class BadInput extends Exception {
    private static final long serialVersionUID = 1L;

    BadInput(String file, int line, String message) {
        super(file + (line > 0 ? ":" + line : "") + ": " + message);
    }

    BadInput(String message) {
        super(message);
    }
}
