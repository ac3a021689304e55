package zelm.workbench.cli;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.Future;

import zelm.workbench.files.BadInput;
import zelm.workbench.run.Replay;
import zelm.workbench.trace.Limits;
import zelm.workbench.trace.SyntheticDevice;
import zelm.workbench.trace.Trace;

import static zelm.workbench.cli.Status.OK;

/**
 * One of the workbench's commands, and what they share: the terminal, the
 * reading of an input with its warnings, and the options common to several.
 */
abstract class Command {
    final PrintStream out = System.out;
    final PrintStream err = System.err;
    final boolean progress = "1".equals(System.getProperty("zelm.progress"));

    /** Runs the command; the result is the tool's exit status. */
    abstract int run(Args a) throws Exception;

    /** Reads an input through, checking all of it, and says what looks wrong in it without stopping. */
    Replay prepare(String name, Path work, boolean readings, int loopTo) throws BadInput, IOException {
        return prepare(name, work, readings, loopTo, false);
    }

    /** As {@link #prepare(String, Path, boolean, int)}, for an input that will be replayed ({@code forWorkers}: see Replay). */
    Replay prepare(String name, Path work, boolean readings, int loopTo, boolean forWorkers) throws BadInput, IOException {
        showGeneration();
        Replay r = Replay.prepare(name, work, readings, loopTo, forWorkers);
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

    /** --jobs N: at least 1; default one per processor; never more than there is work for. */
    static int jobs(Args a, int work) throws Usage {
        Integer jobs = a.integer("--jobs");
        if (jobs != null && jobs < 1) throw new Usage("--jobs must be at least 1, not " + jobs);
        return Math.max(1, Math.min(work, jobs != null ? jobs : Runtime.getRuntime().availableProcessors()));
    }

    /** A limit given on the command line; a negative one is likely a slip, and said so. */
    Integer limitOption(Args a, String key) throws Usage {
        Integer v = a.integer(key);
        if (v != null && v < 0) warnNegative(key, v);
        return v;
    }

    void warnNegative(String key, int v) {
        err.println("zelm: warning: " + key + " " + v + " is negative, likely a slip: the library takes it as it is");
    }

    /** The limits the replay sets: the command line's over the trace's, else none (the library's own). */
    Limits limits(Args a, Trace.Header h) throws Usage {
        Integer t = limitOption(a, "--trigger-limit");
        Integer g = limitOption(a, "--gpu-heavy-limit");
        if (t == null && g == null) return h.param;
        return (h.param != null ? h.param : Limits.LIBRARY_DEFAULTS).with(t, g);
    }

    /** --tick-timeout SECONDS: how long one tick may take before the replay is stopped (default 10 s). */
    static long tickDeadline(Args a) throws Usage {
        String v = a.get("--tick-timeout");
        if (v == null) return 10_000;
        try {
            double s = Double.parseDouble(v);
            if (s > 0 && s <= 86_400) return Math.max(1, Math.round(s * 1000));
        } catch (NumberFormatException e) {
            // the message below
        }
        throw new Usage("--tick-timeout needs seconds above 0 (at most 86400), not '" + v + "'");
    }

    static String library(Args a) throws BadInput {
        return library(a.get("--lib"));
    }

    /** The library named (null: $ZELM_LIB, else the build's), as an absolute path; it must exist. */
    static String library(String given) throws BadInput {
        String lib = given;
        if (lib == null) lib = System.getenv("ZELM_LIB");
        if (lib == null || lib.isEmpty()) lib = System.getProperty("zelm.lib", "build/host/libandroid_zelm.so");
        Path p = Path.of(lib).toAbsolutePath();
        if (!Files.isRegularFile(p)) {
            throw new BadInput(lib, 0, "library not found (build it with cmake --build, or give --lib PATH)");
        }
        return p.toString();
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
