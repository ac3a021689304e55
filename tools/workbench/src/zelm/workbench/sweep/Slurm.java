package zelm.workbench.sweep;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * The batch system's own commands, as its users run them: sbatch submits a
 * sweep's tasks as one job array, squeue says which of them are still queued
 * or running, scancel cancels the array. They find the cluster as any user's
 * would (their configuration, SLURM_CONF).
 */
public final class Slurm {
    private Slurm() {}

    /** What sbatch is told beside the array: each null where not given. */
    public record Options(String partition, String account, String timeLimit, Integer throttle, Integer cpusPerTask) {}

    /** Submits the tasks TASKS of FOLDER as one array; the job's id. */
    public static String submit(SharedFolder folder, List<Integer> tasks, Options o) throws IOException, InterruptedException {
        List<String> cmd = new ArrayList<>(List.of("sbatch", "--parsable", "--job-name=zelm-sweep"));
        cmd.add("--array=" + ranges(tasks) + (o.throttle() != null ? "%" + o.throttle() : ""));
        cmd.add("--output=" + folder.dir.toAbsolutePath().resolve("logs").resolve("task-%a.log"));
        cmd.add("--open-mode=append");
        if (o.partition() != null) cmd.add("--partition=" + o.partition());
        if (o.account() != null) cmd.add("--account=" + o.account());
        if (o.timeLimit() != null) cmd.add("--time=" + o.timeLimit());
        if (o.cpusPerTask() != null) cmd.add("--cpus-per-task=" + o.cpusPerTask());
        cmd.add(folder.dir.toAbsolutePath().resolve(SharedFolder.SCRIPT).toString());
        Run r = run(cmd);
        String id = r.out.trim();
        int semi = id.indexOf(';');
        if (semi >= 0) id = id.substring(0, semi);
        if (r.status != 0 || !id.matches("[0-9]+")) {
            throw new IOException("sbatch could not submit the sweep (status " + r.status + "): " + (r.out + r.err).trim());
        }
        return id;
    }

    /**
     * The array's tasks still queued or running, as "TASK STATE"; none once
     * the scheduler has let the job go; null when it could not be asked (the
     * controller busy or away), which says nothing about the job.
     */
    public static List<String> active(String job) throws IOException, InterruptedException {
        Run r = run(List.of("squeue", "--noheader", "--array", "--jobs=" + job, "--format=%K %T"));
        List<String> out = new ArrayList<>();
        if (r.status != 0) {
            // A job past its end and gone from the controller's memory is unknown to it.
            return (r.out + r.err).contains("Invalid job id") ? out : null;
        }
        for (String line : r.out.split("\n")) if (!line.isBlank()) out.add(line.trim());
        return out;
    }

    /** Cancels what is left of the job; the scheduler's complaint, or null. */
    public static String cancel(String job) throws IOException, InterruptedException {
        Run r = run(List.of("scancel", job));
        return r.status == 0 ? null : (r.out + r.err).trim();
    }

    /** Task numbers as an array's ranges: 0-3,5,7-9. */
    static String ranges(List<Integer> tasks) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < tasks.size(); ) {
            int j = i;
            while (j + 1 < tasks.size() && tasks.get(j + 1) == tasks.get(j) + 1) j++;
            if (b.length() > 0) b.append(',');
            b.append(tasks.get(i));
            if (j > i) b.append('-').append(tasks.get(j));
            i = j + 1;
        }
        return b.toString();
    }

    /** How long a call of the batch system's clients may take. */
    static final int ANSWER_SECONDS = 60;

    private record Run(int status, String out, String err) {}

    private static Run run(List<String> cmd) throws IOException, InterruptedException {
        // The streams go to files, so that a client that never ends (a controller that does not
        // answer) is timed out instead of blocking a read, and a long error text cannot fill a
        // pipe that nobody reads yet.
        Path out = Files.createTempFile("zelm-slurm", ".out");
        Path err = Files.createTempFile("zelm-slurm", ".err");
        try {
            ProcessBuilder pb = new ProcessBuilder(cmd);
            pb.redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null")));
            pb.redirectOutput(out.toFile());
            pb.redirectError(err.toFile());
            Process p;
            try {
                p = pb.start();
            } catch (IOException e) {
                throw new IOException(cmd.get(0) + " cannot be run (is the batch system's client installed?): " + e.getMessage());
            }
            if (!p.waitFor(ANSWER_SECONDS, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                p.waitFor();
                throw new IOException(cmd.get(0) + " did not answer within " + ANSWER_SECONDS + " s");
            }
            return new Run(p.exitValue(), Files.readString(out, StandardCharsets.UTF_8),
                           Files.readString(err, StandardCharsets.UTF_8));
        } finally {
            Files.deleteIfExists(out);
            Files.deleteIfExists(err);
        }
    }
}
