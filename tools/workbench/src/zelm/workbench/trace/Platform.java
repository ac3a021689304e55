package zelm.workbench.trace;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;

/**
 * The platforms the library knows and the nodes it may read: what validating
 * a trace needs (the known nodes, the known boards and chips) and what
 * generating one needs (each platform's GPU nodes and CPU count). What the
 * library reads and decides on each tick is not worked out here: the library
 * publishes it (see Counters).
 */
public final class Platform {
    static final String KERNEL_MAX = "/sys/devices/system/cpu/kernel_max";
    static final String ONLINE = "/sys/devices/system/cpu/online";
    static final String STAT = "/proc/stat";
    static final String SCHEDSTAT = "/proc/schedstat";
    static final String HEAVY = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";
    static final String KGSL_CLOCK = "/sys/class/kgsl/kgsl-3d0/gpuclk";
    static final String KGSL_BUSY = "/sys/class/kgsl/kgsl-3d0/gpubusy";

    static String cpufreq(int cpu) {
        return "/sys/devices/system/cpu/cpu" + cpu + "/cpufreq/scaling_cur_freq";
    }

    enum Kind { FOUR_CPU, EIGHT_CPU, CHIP_FAMILY }

    static final List<String> FOUR_CPU = List.of("msm8974", "apq8084", "msm8996");
    static final List<String> EIGHT_CPU = List.of("msm8976", "msm8952", "msm8998", "sdm660", "sdm845");
    static final String CHIP_BOARD = "zorvex";

    private static final List<String> KGSL_BOARDS =
        List.of("msm8974", "apq8084", "msm8976", "msm8952", "msm8996", "msm8998", "sdm660", "sdm845");

    /** Chip names (with board aliases) and their Mali node directory. */
    private static final String[][] MALI = {
        {"zorvex1100", "tarn1100", "/sys/devices/11800000.mali/"},
        {"zorvex1200", "tarn1200", "/sys/devices/14ac0000.mali/"},
        {"zorvex1210", "tarn1210", "/sys/devices/14ac0000.mali/"},
        {"zorvex2100", "tarn2100", "/sys/devices/14ac0000.mali/"},
        {"zorvex3100", "tarn3100", "/sys/devices/14ac0000.mali/"},
        {"zorvex3200", "tarn3200", "/sys/devices/platform/13900000.mali/"},
        {"zorvex4100", null, "/sys/devices/platform/17500000.mali/"},
    };

    static final Set<String> KNOWN_NODES;
    static {
        Set<String> s = new LinkedHashSet<>();
        s.add(KERNEL_MAX);
        s.add(KGSL_CLOCK);
        s.add(KGSL_BUSY);
        for (String[] row : MALI) {
            s.add(row[2] + "utilization");
            s.add(row[2] + "clock");
        }
        for (int cpu = 0; cpu < 8; cpu++) s.add(cpufreq(cpu));
        s.add(ONLINE);
        s.add(STAT);
        s.add(SCHEDSTAT);
        s.add(HEAVY);
        KNOWN_NODES = Collections.unmodifiableSet(s);
    }

    final String board;
    final String chip;  // "" outside the chip family
    final Kind kind;
    final String gpuClockNode;
    final String gpuLoadNode;

    private Platform(String board, String chip, Kind kind, String clock, String load) {
        this.board = board;
        this.chip = chip;
        this.kind = kind;
        this.gpuClockNode = clock;
        this.gpuLoadNode = load;
    }

    /** The platform of a board and chip name, or null with {@code why} filled in. */
    static Platform of(String board, String chip, StringBuilder why) {
        if (KGSL_BOARDS.contains(board)) {
            Kind kind = FOUR_CPU.contains(board) ? Kind.FOUR_CPU : Kind.EIGHT_CPU;
            return new Platform(board, "", kind, KGSL_CLOCK, KGSL_BUSY);
        }
        if (CHIP_BOARD.equals(board)) {
            for (String[] row : MALI) {
                if (row[0].equals(chip) || chip.equals(row[1])) {
                    return new Platform(board, chip, Kind.CHIP_FAMILY, row[2] + "clock", row[2] + "utilization");
                }
            }
            why.append("unknown chip '").append(chip).append("' on board zorvex (known: ")
               .append(String.join(", ", chipNames())).append(")");
            return null;
        }
        why.append(board.isEmpty() ? "no board platform given" : "unknown platform '" + board + "'")
           .append(" (known: ").append(String.join(", ", boards())).append(")");
        return null;
    }

    static List<String> boards() {
        List<String> all = new ArrayList<>(KGSL_BOARDS);
        all.add(CHIP_BOARD + " CHIP");
        return all;
    }

    static List<String> chipNames() {
        List<String> all = new ArrayList<>();
        for (String[] row : MALI) {
            all.add(row[0]);
            if (row[1] != null) all.add(row[1]);
        }
        return all;
    }

    public boolean isKgsl() {
        return kind != Kind.CHIP_FAMILY;
    }

    /** The GPU load at or above which a tick counts as saturated: the detector's rule for the kind of GPU. */
    public int gpuSaturation() {
        return isKgsl() ? 98 : 96;
    }

    public String describe() {
        return kind == Kind.CHIP_FAMILY ? board + "/" + chip : board;
    }
}
