package zelm.workbench.capture;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.CapturedDevice;
import zelm.workbench.trace.Platform;

/**
 * The platform a capture came from: the one given on the command line, else
 * the platform rows the library published with its constants.
 */
public final class CapturePlatform {
    private CapturePlatform() {}

    static final String BOARD_ROW = "zelm.board_row";
    static final String CHIP_ROW = "zelm.chip_row";

    public static Platform of(Capture c, String given, String library) throws BadInput {
        if (given != null) return CapturedDevice.platform(given, given, "--platform");
        throw new BadInput(c.name, 0, "does not say its platform (the library publishes " + BOARD_ROW + " and " + CHIP_ROW
                           + " with its constants, where it knows them): give --platform BOARD or zorvex/CHIP");
    }
}
