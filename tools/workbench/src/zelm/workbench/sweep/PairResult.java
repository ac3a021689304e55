package zelm.workbench.sweep;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.List;
import java.util.Map;
import java.util.UUID;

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
        writeDurably(file, b.toString().getBytes(StandardCharsets.UTF_8));
    }

    /**
     * BYTES into FILE, whole or not at all, and on the disk before the name
     * appears: the shared folder outlives the node that wrote it, and a
     * result renamed into place but not yet written would pass for a pair
     * done. The temporary's name is unique across nodes (a process number
     * alone is not), so a writer killed on one node never blocks another.
     */
    private static void writeDurably(Path file, byte[] bytes) throws IOException {
        Path temp = file.resolveSibling("." + file.getFileName() + "." + UUID.randomUUID() + ".tmp");
        try {
            try (FileChannel c = FileChannel.open(temp, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
                ByteBuffer buf = ByteBuffer.wrap(bytes);
                while (buf.hasRemaining()) c.write(buf);
                c.force(true);
            }
            Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temp);
        }
    }

    /**
     * A pair's result read back: the replay's reports, or its failure.
     * RECORDED: the file holds a whole result (the reports, or a failure the
     * task wrote), not one cut short or garbled, which a resumed sweep must
     * replay again.
     */
    public record Read(Replay.Result result, String failure, boolean recorded) {
        Read(Replay.Result result, String failure) {
            this(result, failure, result != null);
        }
    }

    /** Whether FILE holds a whole result, so that a resumed task need not replay its pair. */
    public static boolean recorded(Path file) throws IOException {
        return Files.isRegularFile(file) && read(file).recorded();
    }

    /** Reads FILE; a file not in this form is a failed pair, and says so. */
    public static Read read(Path file) throws IOException {
        List<String> lines = Files.readAllLines(file, StandardCharsets.UTF_8);
        if (lines.isEmpty() || !lines.get(0).equals(MAGIC)) return new Read(null, file + " is no pair result");
        Replay.Result res = new Replay.Result(null);
        boolean done = false;
        try {
            for (String line : lines.subList(1, lines.size())) {
                if (line.startsWith("failed ")) return new Read(null, line.substring(7), true);
                String[] w = line.split(" ");
                if (w[0].equals("tick") && w.length >= 2) {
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
