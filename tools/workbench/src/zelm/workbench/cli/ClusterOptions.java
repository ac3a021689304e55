package zelm.workbench.cli;

import picocli.CommandLine.Option;
import zelm.workbench.sweep.Slurm;

/** A corpus sweep through a batch system's job array, or laid out for one, and what sbatch is told. */
final class ClusterOptions {
    @Option(names = "--slurm", paramLabel = "FOLDER",
            description = "lay the corpus out in FOLDER, which the cluster's nodes share, submit one job array "
                          + "over its pairs (sbatch), follow it and score what comes back")
    String slurm;

    @Option(names = "--emit", paramLabel = "FOLDER",
            description = "lay the corpus out in FOLDER with its manifest and a ready sbatch script, and submit nothing")
    String emit;

    @Option(names = "--resume", paramLabel = "FOLDER",
            description = "submit the pairs of FOLDER that have no result yet, follow them and score the sweep")
    String resume;

    @Option(names = "--collect", paramLabel = "FOLDER", description = "score the results in FOLDER as they are")
    String collect;

    @Option(names = "--partition", paramLabel = "NAME", description = "the partition to submit to (sbatch --partition)")
    String partition;

    @Option(names = "--account", paramLabel = "NAME", description = "the account to charge (sbatch --account)")
    String account;

    @Option(names = "--time-limit", paramLabel = "TIME", description = "each task's time limit (sbatch --time)")
    String timeLimit;

    @Option(names = "--array-throttle", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "at most N of the array's tasks at once (sbatch --array=...%%N)")
    Integer throttle;

    @Option(names = "--cpus-per-task", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "processors of each task, which replays that many pairs at once (sbatch --cpus-per-task)")
    Integer cpusPerTask;

    @Option(names = "--pairs-per-task", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "pairs each task replays (default: one workload's settings)")
    Integer pairsPerTask;

    /** The folder option given (at most one of them may be). */
    String folder() throws Usage {
        String found = null;
        int n = 0;
        for (String f : new String[] {slurm, emit, resume, collect}) {
            if (f != null) {
                found = f;
                n++;
            }
        }
        if (n > 1) throw new Usage("sweep takes one of --slurm, --emit, --resume and --collect");
        boolean sbatch = partition != null || account != null || timeLimit != null || throttle != null || cpusPerTask != null;
        if (sbatch && slurm == null && resume == null) {
            throw new Usage("--partition, --account, --time-limit, --array-throttle and --cpus-per-task go with --slurm or --resume");
        }
        if (pairsPerTask != null && slurm == null && emit == null) {
            throw new Usage("--pairs-per-task goes with --slurm or --emit");
        }
        for (Integer v : new Integer[] {throttle, cpusPerTask, pairsPerTask}) {
            if (v != null && v < 1) throw new Usage("an array's throttle, processors and pairs per task are at least 1, not " + v);
        }
        return found;
    }

    Slurm.Options sbatch() {
        return new Slurm.Options(partition, account, timeLimit, throttle, cpusPerTask);
    }
}
