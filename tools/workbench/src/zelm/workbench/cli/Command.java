package zelm.workbench.cli;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Future;

import picocli.CommandLine.Option;

import zelm.workbench.files.BadInput;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.Description;
import zelm.workbench.trace.SyntheticDevice;

import static zelm.workbench.cli.Status.OK;

/**
 * One of the workbench's commands, and what they share: the terminal, the
 * reading of an input with its warnings, and --help. Each command declares
 * its own options (those of several commands are mixins: LibraryOption and
 * the like), so that its help is made from them.
 */
abstract class Command implements Callable<Integer> {
    final PrintStream out = System.out;
    final PrintStream err = System.err;
    final boolean progress = "1".equals(System.getProperty("zelm.progress"));

    @Option(names = "--help", usageHelp = true, arity = "0", description = "this text")
    boolean help;

    /** Runs the command; the result is the tool's exit status. */
    abstract int run() throws Exception;

    @Override
    public Integer call() throws Exception {
        return run();
    }

    /**
     * Reads an input through, checking all of it against the platforms and
     * nodes of the library {@code d} describes, and says what looks wrong in
     * it without stopping.
     */
    Replay prepare(Description d, String name, Path work, boolean readings, int loopTo) throws BadInput, IOException {
        return prepare(d, name, work, readings, loopTo, false);
    }

    /**
     * As {@link #prepare(Description, String, Path, boolean, int)}, for an input
     * that will be replayed ({@code forWorkers}: see Replay).
     */
    Replay prepare(Description d, String name, Path work, boolean readings, int loopTo, boolean forWorkers)
            throws BadInput, IOException {
        showGeneration();
        Replay r = Replay.prepare(d, name, work, readings, loopTo, forWorkers);
        for (String w : r.warnings) err.println("zelm: warning: " + w);
        return r;
    }

    /** On a terminal, a scenario's generation shows how far it has come (a long one takes seconds). */
    void showGeneration() {
        if (!progress) return;
        SyntheticDevice.progress = (done, total) -> {
            if (done < total) err.print(String.format("\rgenerating: %d/%d ticks (%d%%)", done, total, 100L * done / total));
            else endProgress();
        };
    }

    void warnNegative(String key, int v) {
        err.println("zelm: warning: " + key + " " + v + " is negative, likely a slip: the library takes it as it is");
    }

    /** What one input of check or validate came to: its status, and its lines for stdout and stderr. */
    record Outcome(int status, List<String> out, List<String> err) {}

    /** Prints each input's outcome in the order given, then the count; the status is the worst of them. */
    int finish(List<Future<Outcome>> futures) throws InterruptedException, IOException {
        int passed = 0;
        int failed = 0;
        int status = OK;
        for (Future<Outcome> f : futures) {
            Outcome o;
            try {
                o = f.get();
            } catch (ExecutionException e) {
                Throwable c = e.getCause();
                if (c instanceof IOException io) throw io;
                if (c instanceof InterruptedException ie) throw ie;
                if (c instanceof RuntimeException re) throw re;
                throw new IOException(c.getMessage(), c);
            }
            for (String s : o.out()) out.println(s);
            for (String s : o.err()) err.println(s);
            if (o.status() == OK) passed++;
            else failed++;
            status = Math.max(status, o.status());
        }
        out.println(passed + " passed, " + failed + " failed");
        return status;
    }

    java.util.function.IntConsumer ticksProgress(int total) {
        return done -> err.print(String.format("\rreplay: %d/%d ticks (%d%%)", done, total, 100L * done / Math.max(1, total)));
    }

    void endProgress() {
        if (progress) err.print("\r\033[K");
    }
}
