package zelm.workbench.cli;

import java.nio.file.Path;

import picocli.CommandLine;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import zelm.workbench.run.WorkDir;
import zelm.workbench.sweep.SharedFolder;
import zelm.workbench.sweep.TaskRunner;

import static zelm.workbench.cli.Status.FAILED;
import static zelm.workbench.cli.Status.OK;

/**
 * zelm sweep-task: what each task of a sweep's job array runs on its node:
 * the task's pairs of a shared sweep folder, each result written into it.
 */
@CommandLine.Command(name = "sweep-task",
    customSynopsis = "usage: zelm sweep-task FOLDER [--task K] [--jobs N]",
    description = {
        "replay one task's pairs of a sweep laid out in a shared folder (zelm sweep --slurm or --emit),",
        "each pair's result written into FOLDER/results; what a cluster's job array runs on each node",
    })
final class SweepTaskCommand extends Command {
    @Parameters(paramLabel = "FOLDER", arity = "1", description = "the shared sweep folder")
    String folder;

    @Option(names = "--task", paramLabel = "K", converter = Values.WholeNumber.class,
            description = "the task (default: the batch system's array index, SLURM_ARRAY_TASK_ID)")
    Integer task;

    @Option(names = "--jobs", paramLabel = "N", converter = Values.WholeNumber.class,
            description = "replays at once (default: the task's processors, SLURM_CPUS_PER_TASK, else 1)")
    Integer jobs;

    @Override
    int run() throws Exception {
        int k = task != null ? task : fromEnvironment("SLURM_ARRAY_TASK_ID", -1);
        if (k < 0) throw new Usage("sweep-task needs --task K outside a job array (SLURM_ARRAY_TASK_ID is not set)");
        int lanes = jobs != null ? jobs : fromEnvironment("SLURM_CPUS_PER_TASK", 1);
        if (lanes < 1) throw new Usage("--jobs must be at least 1, not " + lanes);
        SharedFolder f = SharedFolder.open(Path.of(folder));
        try (WorkDir work = new WorkDir()) {
            return TaskRunner.run(f, k, lanes, work.dir, err) == 0 ? OK : FAILED;
        }
    }

    private static int fromEnvironment(String name, int otherwise) throws Usage {
        String v = System.getenv(name);
        if (v == null || v.isEmpty()) return otherwise;
        try {
            return Integer.parseInt(v);
        } catch (NumberFormatException e) {
            throw new Usage(name + " is '" + v + "', not a number");
        }
    }
}
