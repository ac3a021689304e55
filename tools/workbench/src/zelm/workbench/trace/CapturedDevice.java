package zelm.workbench.trace;

import zelm.workbench.files.BadInput;

/**
 * The device a capture of the library's counters came from, as a trace: the
 * platform it names, and node contents that make the library read exactly
 * the inputs it published on each tick.
 */
public final class CapturedDevice {
    private CapturedDevice() {}

    /**
     * The platform of "BOARD", "zorvex/CHIP" or a chip name alone; {@code name}
     * and {@code what} say, in the message of a platform the workbench does not know,
     * where the name came from.
     */
    public static Platform platform(String given, String name, String what) throws BadInput {
        String board = given;
        String chip = "";
        int slash = given.indexOf('/');
        if (slash >= 0) {
            board = given.substring(0, slash);
            chip = given.substring(slash + 1);
        } else if (Platform.chipNames().contains(given)) {
            board = Platform.CHIP_BOARD;
            chip = given;
        }
        StringBuilder why = new StringBuilder();
        Platform p = Platform.of(board, chip, why);
        if (p == null) throw new BadInput(name, 0, what + ": " + why);
        return p;
    }
}
