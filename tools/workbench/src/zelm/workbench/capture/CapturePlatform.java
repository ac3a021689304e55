package zelm.workbench.capture;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.CapturedDevice;
import zelm.workbench.trace.CounterTable;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.Platform;

/**
 * The platform a capture came from: the one given on the command line, else
 * the platform rows the library published with its constants (their indexes
 * in its description's table, -1 for none; and whether the chip was named by
 * its alias).
 */
public final class CapturePlatform {
    private CapturePlatform() {}

    static final String BOARD_ROW = "zelm.board_row";
    static final String CHIP_ROW = "zelm.chip_row";
    static final String CHIP_ALIAS = "zelm.chip_alias";

    public static Platform of(Capture c, String given, Description d) throws BadInput {
        if (given != null) return CapturedDevice.platform(d, given, given, "--platform");
        CounterTable t = c.counters;
        int last = t.ticks();
        long board = t.get(last, BOARD_ROW);
        long chip = t.get(last, CHIP_ROW);
        if (board == zelm.workbench.trace.Counters.NONE) {
            throw new BadInput(c.name, 0, "does not say its platform (" + d.file() + " publishes no " + BOARD_ROW
                               + "): give --platform BOARD or BOARD/CHIP");
        }
        if (board < 0 || board >= d.platforms().size() || !d.platforms().get((int) board).isBoard()) {
            throw new BadInput(c.name, c.line(last), BOARD_ROW + " " + board + " is no board row of " + d.file()
                               + (board == -1 ? " (the library knew no platform)" : "") + ": give --platform BOARD or BOARD/CHIP");
        }
        String name = d.platforms().get((int) board).name();
        if (chip >= 0 && chip < d.platforms().size() && d.platforms().get((int) chip).isChip()) {
            Description.Row row = d.platforms().get((int) chip);
            boolean alias = t.get(last, CHIP_ALIAS) == 1 && row.alias() != null;
            name += "/" + (alias ? row.alias() : row.name());
        }
        return CapturedDevice.platform(d, name, c.name, "the platform its " + BOARD_ROW + " and " + CHIP_ROW + " name");
    }
}
