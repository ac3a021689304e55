package zelm.workbench;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/**
 * A worker JVM that ends when the tool ends, however the tool ends. Its
 * standard input is a pipe from the tool that the tool never writes to: when
 * the tool's process is gone, for whatever reason, the kernel closes the pipe
 * and the worker, which watches it ({@link #watchLifeline}), halts. The
 * shutdown hook ({@link Shutdown}) kills workers first where the tool still
 * runs its hooks.
 */
final class Worker implements AutoCloseable {
    private final Process process;
    private final OutputStream lifeline;

    private Worker(Process process) {
        this.process = process;
        this.lifeline = process.getOutputStream();
    }

    /** Starts CMD with ENV added, standard output and error into LOG (called within {@link Shutdown#unlessEnding}). */
    static Worker start(List<String> cmd, Map<String, String> env, Path log) throws IOException {
        ProcessBuilder pb = new ProcessBuilder(cmd);
        pb.environment().putAll(env);
        pb.redirectErrorStream(true);
        pb.redirectOutput(log.toFile());
        pb.redirectInput(ProcessBuilder.Redirect.PIPE);
        Process p = pb.start();
        Shutdown.add(p);
        return new Worker(p);
    }

    boolean waitFor(long millis) throws InterruptedException {
        return process.waitFor(millis, TimeUnit.MILLISECONDS);
    }

    int exitValue() {
        return process.exitValue();
    }

    /** Kills the worker and waits (briefly: a SIGKILL'd process goes at once) until it is gone. */
    void kill() {
        process.destroyForcibly();
        try {
            process.waitFor(10, TimeUnit.SECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    @Override
    public void close() throws IOException {
        try {
            if (process.isAlive()) kill();
            lifeline.close();
        } finally {
            Shutdown.remove(process);
        }
    }

    /** In the worker: halts the JVM when the tool's end of standard input closes. */
    static void watchLifeline() {
        Thread t = new Thread(() -> {
            InputStream in = System.in;
            byte[] b = new byte[64];
            try {
                while (in.read(b) >= 0) {
                    // the tool writes nothing; whatever comes is ignored
                }
            } catch (IOException e) {
                // a broken pipe is the same news
            }
            Runtime.getRuntime().halt(143);
        }, "zelm-lifeline");
        t.setDaemon(true);
        t.start();
    }
}
