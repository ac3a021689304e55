package zelm.workbench.sweep;

import java.util.ArrayList;
import java.util.List;

import zelm.workbench.trace.Limits;

/** A corpus sweep's tables: one row per setting (scores.csv, the terminal's) and one per pair (pairs.csv). */
public final class ScoreTables {
    private ScoreTables() {}

    public static final String[] COLUMNS = {
        "trigger_limit", "gpu_heavy_limit", "workloads", "right", "score", "false_heavy_windows", "false_heavy_s",
        "false_gpu_heavy", "misses", "mean_delay_load_s", "max_delay_load_s", "mean_delay_gpu_s", "max_delay_gpu_s",
        "failed", "mark",
    };

    /** The table as a terminal shows it, within 100 columns: short names, mean and max delay in one column. */
    public static final String[] TERMINAL_COLUMNS = {
        "T", "G", "right", "score", "f_win", "f_heavy_s", "f_gpu", "miss", "delay_load_s", "delay_gpu_s", "fail", "mark",
    };
    public static final String TERMINAL_LEGEND = "(T trigger_limit, G gpu_heavy_limit, f_ false, delays mean/max; every column in scores.csv)";

    /** The rows of the full table, as the terminal shows them. */
    public static List<String[]> terminal(List<String[]> rows) {
        List<String[]> shown = new ArrayList<>();
        for (String[] r : rows) {
            shown.add(new String[] {
                r[0], r[1], r[3] + "/" + r[2], r[4], r[5], r[6], r[7], r[8], pair(r[9], r[10]), pair(r[11], r[12]), r[13], r[14],
            });
        }
        return shown;
    }

    private static String pair(String mean, String max) {
        return mean == null && max == null ? null : (mean == null ? "-" : mean) + "/" + (max == null ? "-" : max);
    }

    public static final String[] PAIR_COLUMNS = {
        "workload", "trigger_limit", "gpu_heavy_limit", "status", "right", "LOAD_HEAVY", "GPU_HEAVY",
        "false_heavy_windows", "false_heavy_s", "false_gpu_heavy", "misses", "delay_load_s", "delay_gpu_s",
    };

    /** A row per setting, in the columns of COLUMNS; BEST is marked, as are the library's DEFAULTS. */
    public static List<String[]> settings(List<Score.Setting> settings, Score.Setting best, Limits defaults) {
        List<String[]> rows = new ArrayList<>();
        for (Score.Setting s : settings) {
            String mark = (s.is(defaults) ? "defaults" : "") + (s == best ? (s.is(defaults) ? "+best" : "best") : "");
            rows.add(new String[] {
                Integer.toString(s.triggerLimit()), Integer.toString(s.gpuHeavyLimit()), Integer.toString(s.workloads()),
                Integer.toString(s.right()), HeatMap.fmt(s.score()), Integer.toString(s.falseHeavyWindows()), seconds(s.falseHeavyS()),
                Integer.toString(s.falseGpuHeavy()), Integer.toString(s.misses()), seconds(s.meanDelayLoadS()),
                seconds(s.maxDelayLoadS()), seconds(s.meanDelayGpuS()), seconds(s.maxDelayGpuS()), Integer.toString(s.failed()),
                mark.isEmpty() ? null : mark,
            });
        }
        return rows;
    }

    /** A row per (workload, setting), in the columns of PAIR_COLUMNS. */
    public static List<String[]> pairs(List<Corpus.Workload> workloads, List<Limits> grid, Score.Pair[][] scored) {
        List<String[]> rows = new ArrayList<>();
        for (int w = 0; w < workloads.size(); w++) {
            for (int s = 0; s < grid.size(); s++) {
                Score.Pair p = scored[w][s];
                String name = csvText(workloads.get(w).name);
                String t = Integer.toString(grid.get(s).triggerLimit());
                String g = Integer.toString(grid.get(s).gpuHeavyLimit());
                if (p.failed()) {
                    rows.add(new String[] {name, t, g, "failed", null, null, null, null, null, null, null, null, null});
                    continue;
                }
                rows.add(new String[] {
                    name, t, g, "ok", p.right() ? "1" : "0", Integer.toString(p.loadHeavy()), Integer.toString(p.gpuHeavy()),
                    Integer.toString(p.falseHeavyWindows()), seconds(p.falseHeavyMs() / 1000.0), Integer.toString(p.falseGpuHeavy()),
                    Integer.toString(p.misses()), p.delayLoadMs() == null ? null : seconds(p.delayLoadMs() / 1000.0),
                    p.delayGpuMs() == null ? null : seconds(p.delayGpuMs() / 1000.0),
                });
            }
        }
        return rows;
    }

    /** A file name in a CSV cell: quoted where it holds a comma or a quote. */
    private static String csvText(String s) {
        if (s.indexOf(',') < 0 && s.indexOf('"') < 0 && s.indexOf('\n') < 0) return s;
        return '"' + s.replace("\"", "\"\"") + '"';
    }

    private static String seconds(Double s) {
        if (s == null) return null;
        return s == Math.rint(s) ? Long.toString(s.longValue()) : String.format(java.util.Locale.ROOT, "%.3f", s)
            .replaceAll("0+$", "");
    }

    /** A setting and its score, in words. */
    public static String describe(Score.Setting s) {
        return "trigger_limit " + s.triggerLimit() + ", gpu_heavy_limit " + s.gpuHeavyLimit() + " (" + s.right() + " of "
               + s.workloads() + " right, score " + HeatMap.fmt(s.score()) + " %)";
    }
}
