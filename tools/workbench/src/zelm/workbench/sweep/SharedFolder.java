package zelm.workbench.sweep;

import com.fasterxml.jackson.core.JsonGenerator;
import com.fasterxml.jackson.databind.DeserializationFeature;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.PropertyNamingStrategies;
import com.fasterxml.jackson.databind.SerializationFeature;

import java.io.BufferedWriter;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.List;

import zelm.workbench.files.AtomicWrite;
import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Limits;

/**
 * A corpus sweep laid out in a folder that a cluster's nodes share, for a
 * job array to replay: each workload's trace (the text, for scoring, and the
 * prepared form the replays read), the sweep's settings (sweep.json), the
 * manifest with one line per (workload, setting) pair, the script each task
 * runs, and what the tasks write back: one result file per pair under
 * results/ (see PairResult), and their logs under logs/.
 *
 * Pairs are numbered as the local sweep numbers them, workload by workload
 * and setting by setting within each; task K replays the pairs K * P to
 * K * P + P - 1 (P the pairs per task), so that a task's pairs are those of
 * few workloads.
 */
public final class SharedFolder {
    public static final String SETUP = "sweep.json";
    public static final String MANIFEST = "manifest.tsv";
    public static final String SCRIPT = "sweep-task.sh";
    static final String LOCK = ".zelm-sweep-lock";
    static final String MAGIC = "zelm-shared-sweep 1";

    /** sweep.json: what every task and the scoring need to know. */
    public static final class Setup {
        public String form = MAGIC;
        public String tool;
        public String library;
        public List<Integer> triggerLimits;
        public List<Integer> gpuHeavyLimits;
        public long tickDeadlineMs;
        public int pairsPerTask;
        public List<Workload> workloads = new ArrayList<>();
    }

    /** One workload in sweep.json: its name as given, its files in the folder, its ticks. */
    public static final class Workload {
        public String name;
        public String trace;
        public String prepared;  // null: the replays read the trace
        public int ticks;
    }

    /** One line of the manifest. */
    public record Line(int pair, int workload, Limits param, String input) {}

    public final Path dir;
    public final Setup setup;

    private SharedFolder(Path dir, Setup setup) {
        this.dir = dir;
        this.setup = setup;
    }

    private static ObjectMapper mapper() {
        return new ObjectMapper()
            .setPropertyNamingStrategy(PropertyNamingStrategies.SNAKE_CASE)
            .enable(SerializationFeature.INDENT_OUTPUT)
            .disable(DeserializationFeature.FAIL_ON_UNKNOWN_PROPERTIES)
            .disable(JsonGenerator.Feature.AUTO_CLOSE_TARGET);
    }

    /**
     * Lays out the sweep in DIR, which must be new or an empty folder (not a
     * link): the traces copied in, sweep.json, the manifest. The task script
     * is written by the caller, which knows how the tool is run.
     */
    public static SharedFolder create(Path dir, Setup setup, List<Corpus.Workload> workloads) throws BadInput, IOException {
        if (Files.isSymbolicLink(dir)) throw new BadInput(dir.toString(), 0, "is a link: give the folder itself");
        if (Files.exists(dir, LinkOption.NOFOLLOW_LINKS)) {
            if (!Files.isDirectory(dir)) throw new BadInput(dir.toString(), 0, "is not a folder");
            try (DirectoryStream<Path> d = Files.newDirectoryStream(dir)) {
                if (d.iterator().hasNext()) throw new BadInput(dir.toString(), 0, "is not empty: a shared sweep folder must be new or empty");
            }
        }
        Files.createDirectories(dir.resolve("traces"));
        Files.createDirectories(dir.resolve("results"));
        Files.createDirectories(dir.resolve("logs"));
        for (int w = 0; w < workloads.size(); w++) {
            Corpus.Workload wl = workloads.get(w);
            Workload entry = new Workload();
            entry.name = wl.name;
            entry.ticks = wl.replay.ticks;
            entry.trace = "traces/" + w + ".trace";
            Files.copy(wl.replay.trace, dir.resolve(entry.trace), StandardCopyOption.REPLACE_EXISTING);
            Path prepared = wl.replay.workerInputFile();
            if (prepared != null) {
                entry.prepared = "traces/" + w + ".prepared";
                Files.copy(prepared, dir.resolve(entry.prepared), StandardCopyOption.REPLACE_EXISTING);
            }
            setup.workloads.add(entry);
        }
        SharedFolder f = new SharedFolder(dir, setup);
        AtomicWrite.write(dir.resolve(MANIFEST), o -> {
            Writer out = new BufferedWriter(new OutputStreamWriter(o, StandardCharsets.UTF_8));
            out.write("# pair\tworkload\ttrigger_limit\tgpu_heavy_limit\tinput\n");
            for (Line l : f.lines()) {
                out.write(l.pair() + "\t" + l.workload() + "\t" + l.param().triggerLimit() + "\t"
                          + l.param().gpuHeavyLimit() + "\t" + l.input() + "\n");
            }
            out.flush();
        });
        // Written last: a folder with sweep.json is whole.
        AtomicWrite.write(dir.resolve(SETUP), o -> {
            mapper().writeValue(o, setup);
            o.write('\n');
        });
        return f;
    }

    /** The sweep laid out in DIR. */
    public static SharedFolder open(Path dir) throws BadInput, IOException {
        Path file = dir.resolve(SETUP);
        if (!Files.isRegularFile(file)) throw new BadInput(dir.toString(), 0, "holds no " + SETUP + ": it is no shared sweep folder");
        Setup s;
        try {
            s = mapper().readValue(file.toFile(), Setup.class);
        } catch (IOException e) {
            throw new BadInput(file.toString(), 0, "cannot be read: " + e.getMessage());
        }
        if (!MAGIC.equals(s.form) || s.workloads == null || s.triggerLimits == null || s.gpuHeavyLimits == null
            || s.pairsPerTask < 1) {
            throw new BadInput(file.toString(), 0, "is not the setup of a shared sweep");
        }
        return new SharedFolder(dir, s);
    }

    public List<Limits> grid() {
        List<Limits> grid = new ArrayList<>();
        for (int t : setup.triggerLimits) for (int g : setup.gpuHeavyLimits) grid.add(new Limits(t, g));
        return grid;
    }

    public int pairs() {
        return setup.workloads.size() * grid().size();
    }

    public int tasks() {
        return (pairs() + setup.pairsPerTask - 1) / setup.pairsPerTask;
    }

    /** Every pair, in order, as the manifest gives it. */
    public List<Line> lines() {
        List<Limits> grid = grid();
        List<Line> out = new ArrayList<>();
        for (int w = 0; w < setup.workloads.size(); w++) {
            Workload wl = setup.workloads.get(w);
            for (int s = 0; s < grid.size(); s++) {
                out.add(new Line(w * grid.size() + s, w, grid.get(s), wl.prepared != null ? wl.prepared : wl.trace));
            }
        }
        return out;
    }

    /** The manifest's lines of task TASK. */
    public List<Line> task(int task) throws BadInput, IOException {
        List<Line> out = new ArrayList<>();
        int from = task * setup.pairsPerTask;
        int to = Math.min(pairs(), from + setup.pairsPerTask);
        for (String line : Files.readAllLines(dir.resolve(MANIFEST), StandardCharsets.UTF_8)) {
            if (line.startsWith("#")) continue;
            String[] f = line.split("\t", -1);
            if (f.length != 5) throw new BadInput(dir.resolve(MANIFEST).toString(), 0, "has a line that is not 5 fields");
            int pair = Integer.parseInt(f[0]);
            if (pair < from || pair >= to) continue;
            out.add(new Line(pair, Integer.parseInt(f[1]), new Limits(Integer.parseInt(f[2]), Integer.parseInt(f[3])), f[4]));
        }
        return out;
    }

    /** The task that replays PAIR. */
    public int taskOf(int pair) {
        return pair / setup.pairsPerTask;
    }

    public Path result(int pair) {
        return dir.resolve("results").resolve(Integer.toString(pair));
    }

    /** The log of task TASK (each run of it appends). */
    public Path taskLog(int task) {
        return dir.resolve("logs").resolve("task-" + task + ".log");
    }

    /** The replaying JVM's log of a pair that failed. */
    public Path pairLog(int pair) {
        return dir.resolve("logs").resolve("pair-" + pair + ".log");
    }

    /** The pairs that have a result. */
    public boolean[] done() {
        boolean[] out = new boolean[pairs()];
        for (int i = 0; i < out.length; i++) out[i] = Files.isRegularFile(result(i));
        return out;
    }

    /** The tasks with a pair that has no result yet, in order. */
    public List<Integer> unfinishedTasks() {
        boolean[] done = done();
        List<Integer> out = new ArrayList<>();
        for (int i = 0; i < done.length; i++) {
            if (!done[i] && (out.isEmpty() || out.get(out.size() - 1) != taskOf(i))) out.add(taskOf(i));
        }
        return out;
    }

    /**
     * Takes the folder's lock for as long as the returned channel is open,
     * so that no two tools submit into or follow the same folder; null when
     * another holds it.
     */
    public FileChannel lock() throws IOException {
        FileChannel ch = FileChannel.open(dir.resolve(LOCK), StandardOpenOption.CREATE, StandardOpenOption.WRITE);
        try {
            FileLock l = ch.tryLock();
            if (l != null) return ch;
        } catch (OverlappingFileLockException e) {
            // held by this JVM
        }
        ch.close();
        return null;
    }
}
