package zelm.workbench.sweep;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Description;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.PreparedTrace;

/**
 * The workloads of a corpus sweep: the inputs named, a folder standing for
 * its traces and scenarios (*.scn, *.trace, *.trace.gz, *.gz; not its
 * subfolders), each read, checked and prepared once for all its replays.
 */
public final class Corpus {
    /** One workload, ready for its replays. */
    public static final class Workload {
        final String name;
        public final Replay replay;
        public final PreparedTrace.Facts facts;

        public Workload(String name, Replay replay, PreparedTrace.Facts facts) {
            this.name = name;
            this.replay = replay;
            this.facts = facts;
        }
    }

    private Corpus() {}

    /** The files the operands stand for, in order (a folder's sorted by name). */
    public static List<String> expand(List<String> operands) throws BadInput, IOException {
        List<String> out = new ArrayList<>();
        for (String op : operands) {
            Path p = Path.of(op);
            if (!Files.isDirectory(p)) {
                out.add(op);
                continue;
            }
            List<String> found = new ArrayList<>();
            try (DirectoryStream<Path> d = Files.newDirectoryStream(p)) {
                for (Path f : d) {
                    String n = f.getFileName().toString();
                    if (!Files.isRegularFile(f) || n.startsWith(".")) continue;
                    if (n.endsWith(".scn") || n.endsWith(".trace") || n.endsWith(".gz")) found.add(f.toString());
                }
            }
            if (found.isEmpty()) throw new BadInput(op, 0, "holds no trace or scenario (*.scn, *.trace, *.trace.gz)");
            found.sort(null);
            out.addAll(found);
        }
        return out;
    }

    /**
     * Reads NAME through (a scenario generated first), checks all of it and
     * writes its prepared form into DIR; an input without labels cannot be
     * scored and is bad input.
     */
    public static Workload prepare(Description d, String name, Path dir, List<String> warnings) throws BadInput, IOException {
        Files.createDirectories(dir);
        Replay r = Replay.prepare(d, name, dir, false, 0, true);
        for (String w : r.warnings) warnings.add("zelm: warning: " + w);
        if (r.header.labels.isEmpty()) {
            throw new BadInput(name, 0, "has no label lines: a corpus sweep scores each setting against what each "
                               + "workload should do (label heavy, label not-heavy, label gpu-heavy, label not-gpu-heavy)");
        }
        PreparedTrace.Facts f = new PreparedTrace.Facts();
        f.labels = r.header.labels;
        f.intervalMs = r.header.intervalMs;
        f.ticks = r.ticks;
        f.timeMs = new long[r.ticks];
        for (int i = 0; i < r.ticks; i++) {
            long t = r.recordedTimeMs(i + 1);
            f.timeMs[i] = t >= 0 ? t : (long) i * Math.max(0, r.header.intervalMs);
        }
        return new Workload(name, r, f);
    }
}
