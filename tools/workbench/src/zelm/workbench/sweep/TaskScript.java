package zelm.workbench.sweep;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;

import zelm.workbench.files.AtomicWrite;

/**
 * The script each task of a sweep's job array runs: the workbench's task
 * runner (zelm sweep-task) over the shared folder, with the JDK, classes and
 * library of the tool that laid the folder out, at the same paths on every
 * node. Every path is quoted for the shell; paths with a line break (which a
 * comment line cannot hold) are refused.
 */
public final class TaskScript {
    private TaskScript() {}

    /** Writes FOLDER's script, with how to submit it by hand in its head. */
    public static Path write(SharedFolder folder) throws IOException {
        Path dir = folder.dir.toAbsolutePath();
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        List<String> cmd = List.of(java, "-Djava.awt.headless=true", "-XX:+UseSerialGC", "-Xmn16m",
                                   "-XX:TieredStopAtLevel=1", "-Dzelm.progress=0",
                                   "-Dzelm.home=" + System.getProperty("zelm.home", ""),
                                   "-Dzelm.lib=" + folder.setup.library,
                                   "-cp", System.getProperty("java.class.path"), "zelm.workbench.cli.Workbench",
                                   "sweep-task", dir.toString());
        for (String w : cmd) {
            // Quoting keeps a word whole within a command, not within the comment lines above it.
            if (w.indexOf('\n') >= 0 || w.indexOf('\r') >= 0) {
                throw new IOException(w + ": a path with a line break cannot go into a task script");
            }
        }
        StringBuilder b = new StringBuilder();
        b.append("#!/bin/sh\n");
        b.append("# One task of the corpus sweep laid out in this folder: it replays its pairs of\n");
        b.append("# ").append(SharedFolder.MANIFEST).append(" on this node and writes each pair's result into results/.\n");
        b.append("# Each node needs the JDK, the workbench's classes and the library at the paths below.\n");
        b.append("# By hand: sbatch --array=0-").append(folder.tasks() - 1).append(' ')
         .append(shellWord("--output=" + dir.resolve("logs").resolve("task-%a.log"))).append(' ')
         .append(shellWord(dir.resolve(SharedFolder.SCRIPT).toString()))
         .append("\n# then: zelm sweep --collect ").append(shellWord(dir.toString())).append(" --out DIR\n");
        b.append("#SBATCH --job-name=zelm-sweep\n");
        b.append("#SBATCH --open-mode=append\n");
        b.append("set -eu\n");
        b.append("exec");
        for (String w : cmd) b.append(' ').append(shellWord(w));
        b.append('\n');
        Path script = dir.resolve(SharedFolder.SCRIPT);
        byte[] bytes = b.toString().getBytes(StandardCharsets.UTF_8);
        AtomicWrite.write(script, o -> o.write(bytes));
        Files.setPosixFilePermissions(script, PosixFilePermissions.fromString("rwxr-xr-x"));
        return script;
    }

    /** WORD for sh as it stands where it needs no quotes, else quoted. */
    public static String shellWordIfNeeded(String word) {
        return word.matches("[A-Za-z0-9_./%=:,+-]+") ? word : shellWord(word);
    }

    /** WORD for sh: in single quotes, each quote in it closed, escaped and reopened. */
    static String shellWord(String word) {
        return "'" + word.replace("'", "'\\''") + "'";
    }
}
