package zelm.workbench.trace;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * A platform as the library's own table gives it (see {@link Description}):
 * its board row, its chip row where the board takes its GPU nodes from one,
 * and its kind. What validating a trace needs (the known nodes, boards and
 * chips) and what generating one needs (the GPU nodes, their scale and
 * format, the CPUs of the slots) come from there. What the library reads and
 * decides on each tick is not worked out here: the library publishes it (see
 * Counters).
 */
public final class Platform {
    final Description description;
    final Description.Row boardRow;
    final Description.Row chipRow;  // null where the board has GPU nodes of its own
    final Description.Kind kind;
    final String board;
    final String chip;  // "" where the board takes no chip
    final String gpuClockNode;
    final String gpuLoadNode;

    private Platform(Description description, Description.Row boardRow, Description.Row chipRow,
                     Description.Kind kind, String board, String chip) {
        this.description = description;
        this.boardRow = boardRow;
        this.chipRow = chipRow;
        this.kind = kind;
        this.board = board;
        this.chip = chip;
        Description.Row nodes = chipRow != null ? chipRow : boardRow;
        this.gpuClockNode = nodes.gpuClockNode();
        this.gpuLoadNode = nodes.gpuLoadNode();
    }

    /**
     * The platform of a board and chip name as the library identifies it (the
     * board's row, and where that row has no GPU nodes, the chip's row by name
     * or alias), or null with {@code why} filled in.
     */
    static Platform of(Description d, String board, String chip, StringBuilder why) {
        Description.Row row = d.boardRow(board);
        if (row == null) {
            why.append(board.isEmpty() ? "no board platform given" : "unknown platform '" + board + "'")
               .append(" (known: ").append(String.join(", ", boards(d))).append(")");
            return null;
        }
        Description.Kind kind = row.kind() == null ? null : d.kind(row.kind());
        if (kind == null) {
            why.append("platform '").append(board).append("' has no platform kind in the library's table");
            return null;
        }
        if (!takesChip(row)) return new Platform(d, row, null, kind, board, "");
        Description.Row chipRow = d.chipRow(chip);
        if (chipRow == null || chipRow.gpuClockNode() == null || chipRow.gpuLoadNode() == null) {
            why.append("unknown chip '").append(chip).append("' on board ").append(board).append(" (known: ")
               .append(String.join(", ", chipNames(d))).append(")");
            return null;
        }
        return new Platform(d, row, chipRow, kind, board, chip);
    }

    /** A board whose row has no GPU nodes of its own takes them from its chip's row. */
    static boolean takesChip(Description.Row boardRow) {
        return boardRow.gpuClockNode() == null || boardRow.gpuLoadNode() == null;
    }

    /** The boards, a board that takes a chip shown as "BOARD CHIP". */
    static List<String> boards(Description d) {
        List<String> all = new ArrayList<>();
        for (Description.Row r : d.platforms()) {
            if (r.isBoard()) all.add(takesChip(r) ? r.name() + " CHIP" : r.name());
        }
        return all;
    }

    /** The boards that take a chip name. */
    static List<String> chipBoards(Description d) {
        List<String> all = new ArrayList<>();
        for (Description.Row r : d.platforms()) if (r.isBoard() && takesChip(r)) all.add(r.name());
        return all;
    }

    static List<String> chipNames(Description d) {
        List<String> all = new ArrayList<>();
        for (Description.Row r : d.platforms()) {
            if (!r.isChip()) continue;
            all.add(r.name());
            if (r.alias() != null) all.add(r.alias());
        }
        return all;
    }

    /** Every node path the library may open: the fixed ones and every row's GPU nodes. */
    static Set<String> knownNodes(Description d) {
        Description.Nodes n = d.nodes();
        Set<String> s = new LinkedHashSet<>();
        s.add(n.kernelMax());
        for (Description.Row r : d.platforms()) {
            if (r.gpuClockNode() != null) s.add(r.gpuClockNode());
            if (r.gpuLoadNode() != null) s.add(r.gpuLoadNode());
        }
        s.addAll(n.cpufreq());
        s.add(n.online());
        s.add(n.stat());
        s.add(n.schedstat());
        s.add(n.heavyTaskCpu());
        return Collections.unmodifiableSet(s);
    }

    /** The CPUs a device of this kind has unless a scenario says otherwise: enough for the slots' CPUs. */
    int defaultKernelMax() {
        int max = 0;
        for (int cpu : kind.slotCpus()) max = Math.max(max, cpu);
        return max;
    }

    public Description description() {
        return description;
    }

    public Description.Kind kind() {
        return kind;
    }

    /** The row of the board platform. */
    public Description.Row boardRow() {
        return boardRow;
    }

    /** The row of the chip, or null where the board takes none. */
    public Description.Row chipRow() {
        return chipRow;
    }

    /** The GPU load at or above which a tick counts as saturated: the kind's rule. */
    public int gpuSaturation() {
        return kind.gpuSaturatedAt();
    }

    /** The GPU load at or below which the GPU streak restarts, or null where the kind has none. */
    public Integer gpuIdle() {
        return kind.gpuIdleAt();
    }

    public String describe() {
        return chipRow != null ? board + "/" + chip : board;
    }
}
