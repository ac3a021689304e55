package zelm.workbench.files;

/** Input the workbench cannot use: the message names the file and, where there is one, the line. */
public final class BadInput extends Exception {
    private static final long serialVersionUID = 1L;

    public BadInput(String file, int line, String message) {
        super(file + (line > 0 ? ":" + line : "") + ": " + message);
    }

    public BadInput(String message) {
        super(message);
    }
}
