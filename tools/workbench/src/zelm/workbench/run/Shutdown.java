package zelm.workbench.run;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;

import zelm.workbench.files.Ending;

/**
 * What must not outlive the tool: its worker JVMs and its work directories.
 * One shutdown hook, so that the order holds however the JVM ends (normal
 * exit, an exception, SIGINT or SIGTERM): the workers are killed and waited
 * for first, so none still writes into a directory being removed. A tool
 * killed outright (SIGKILL) runs no hook: its workers end by their lifeline
 * (see {@link Worker}).
 */
public final class Shutdown {
    private Shutdown() {}

    private static final Set<Process> workers = new LinkedHashSet<>();
    private static final Set<Path> dirs = new LinkedHashSet<>();
    private static boolean hooked;
    private static boolean shuttingDown;
    private static boolean exiting;  // the tool ends by its own System.exit, not by a signal
    private static final List<MutableStream> streams = new ArrayList<>();
    private static final List<java.util.function.Supplier<String>> onSignal = new ArrayList<>();
    private static java.io.PrintStream rawErr = System.err;

    private static synchronized void hook() {
        if (hooked) return;
        hooked = true;
        Runtime.getRuntime().addShutdownHook(new Thread(Shutdown::run, "zelm-shutdown"));
    }

    /** What makes files in a work directory and starts a worker there. */
    interface Start<T> {
        T run() throws IOException;
    }

    /**
     * Runs START unless the tool is ending: the hook waits for it, and once the
     * hook has begun nothing new is made in a work directory it removes.
     */
    static synchronized <T> T unlessEnding(Start<T> start) throws IOException {
        hook();
        if (shuttingDown) throw new IOException("the tool is ending");
        return start.run();
    }

    /** True once the tool has begun to end (a signal, or System.exit). */
    public static synchronized boolean ending() {
        return shuttingDown;
    }

    /** Registers a worker (called within {@link #unlessEnding}). */
    static synchronized void add(Process p) {
        workers.add(p);
    }

    static synchronized void remove(Process p) {
        workers.remove(p);
    }

    static synchronized void add(Path dir) {
        hook();
        dirs.add(dir);
    }

    static synchronized void remove(Path dir) {
        dirs.remove(dir);
    }

    /** Standard output and error, silenced when a signal ends the tool; RAW is where its last word goes. */
    public static synchronized void streams(MutableStream out, MutableStream err, java.io.PrintStream raw) {
        hook();
        streams.add(out);
        streams.add(err);
        rawErr = raw;
    }

    /**
     * What to do when a signal ends the tool (cancel what it started elsewhere),
     * before its last word; the line it returns (or null) follows that word.
     */
    public static synchronized void onSignal(java.util.function.Supplier<String> action) {
        hook();
        onSignal.add(action);
    }

    public static synchronized void notOnSignal(java.util.function.Supplier<String> action) {
        onSignal.remove(action);
    }

    /** Called by the tool's own exit: what ends it then is no signal, and the hook says nothing. */
    public static synchronized void exiting() {
        exiting = true;
    }

    private static void run() {
        List<Process> ps;
        List<Path> ds;
        Ending.Left left;
        boolean signal;
        List<java.util.function.Supplier<String>> actions;
        synchronized (Shutdown.class) {
            shuttingDown = true;
            signal = !exiting;
            left = Ending.begin();
            if (signal) for (MutableStream m : streams) m.silence();
            ps = new ArrayList<>(workers);
            ds = new ArrayList<>(dirs);
            actions = new ArrayList<>(onSignal);
        }
        List<String> notes = new ArrayList<>();
        if (signal) {
            for (java.util.function.Supplier<String> a : actions) {
                try {
                    String n = a.get();
                    if (n != null) notes.add(n);
                } catch (RuntimeException e) {
                    notes.add("zelm: " + e.getMessage());
                }
            }
        }
        for (Process p : ps) p.destroyForcibly();
        for (Process p : ps) {
            try {
                p.waitFor(5, TimeUnit.SECONDS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        // The output folders' lock files and temporaries, once no worker writes any more.
        for (Runnable t : left.tidies()) {
            try {
                t.run();
            } catch (RuntimeException e) {
                // as below
            }
        }
        if (signal) {
            // A progress line may stand on the terminal: the message takes its place.
            String clear = "1".equals(System.getProperty("zelm.progress")) ? "\r\033[K" : "";
            rawErr.println(clear + "zelm: interrupted" + (left.held() != null ? "; " + left.held().interruptedState() : ""));
            for (String n : notes) rawErr.println(n);
            rawErr.flush();
        }
        for (Path d : ds) {
            try {
                WorkDir.delete(d);
            } catch (IOException | UncheckedIOException e) {
                // nothing more can be done while the JVM exits
            }
        }
    }
}
