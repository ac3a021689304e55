package zelm.workbench.sweep;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;

import zelm.workbench.files.AtomicWrite;
import zelm.workbench.run.Replay;

/**
 * One pair's result as a file of a sweep's shared folder: what scoring
 * needs of the replay (its reports, or why it failed), written whole or not
 * at all, so that a task stopped at any moment leaves either the result or
 * nothing. The form:
 *
 *     zelm-pair 1
 *     failed MESSAGE          (a failed pair: this line and no more)
 *     tick N STATE...         (each tick with reports, in order)
 *     done TICKS
 */
public final class PairResult {
    static final String MAGIC = "zelm-pair 1";

    private PairResult() {}

    /** Writes the result of a replay (RES; null where it could not run) that failed with FAILURE (null: it did not). */
    public static void write(Path file, Replay.Result res, String failure) throws IOException {
        StringBuilder b = new StringBuilder(MAGIC).append('\n');
        if (failure != null) {
            b.append("failed ").append(failure.replace('\n', ' ')).append('\n');
        } else {
            for (Map.Entry<Integer, int[]> e : res.reports.entrySet()) {
                b.append("tick ").append(e.getKey());
                for (int v : e.getValue()) b.append(' ').append(v);
                b.append('\n');
            }
            b.append("done ").append(res.ticks).append('\n');
        }
        byte[] bytes = b.toString().getBytes(StandardCharsets.UTF_8);
        AtomicWrite.write(file, o -> o.write(bytes));
    }

    /** A pair's result read back: the replay's reports, or its failure. */
    public record Read(Replay.Result result, String failure) {}

    /** Reads FILE; a file not in this form is a failed pair, and says so. */
    public static Read read(Path file) throws IOException {
        List<String> lines = Files.readAllLines(file, StandardCharsets.UTF_8);
        if (lines.isEmpty() || !lines.get(0).equals(MAGIC)) return new Read(null, file + " is no pair result");
        Replay.Result res = new Replay.Result(null);
        boolean done = false;
        try {
            for (String line : lines.subList(1, lines.size())) {
                if (line.startsWith("failed ")) return new Read(null, line.substring(7));
                String[] w = line.split(" ");
                if (w[0].equals("tick")) {
                    int[] r = new int[w.length - 2];
                    for (int i = 0; i < r.length; i++) r[i] = Integer.parseInt(w[i + 2]);
                    res.reports.put(Integer.parseInt(w[1]), r);
                } else if (w[0].equals("done")) {
                    res.ticks = Integer.parseInt(w[1]);
                    done = true;
                } else {
                    return new Read(null, file + ": unknown line '" + line + "'");
                }
            }
        } catch (NumberFormatException | ArrayIndexOutOfBoundsException e) {
            return new Read(null, file + ": malformed");
        }
        return done ? new Read(res, null) : new Read(null, file + " ends before its last line");
    }
}
