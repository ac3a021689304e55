package zelm.workbench.run;

import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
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

    /** Sends the worker one line of orders (a worker that replays many pairs reads them). */
    void send(String line) throws IOException {
        lifeline.write((line + "\n").getBytes(java.nio.charset.StandardCharsets.UTF_8));
        lifeline.flush();
    }

    boolean alive() {
        return process.isAlive();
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

    private static volatile boolean released;
    private static Thread watcher;

    /**
     * In the worker: halts the JVM when the tool's end of standard input
     * closes. The pipe is read through a channel so that {@link
     * #releaseLifeline} can end the read.
     */
    static synchronized void watchLifeline() {
        FileChannel in = new FileInputStream(FileDescriptor.in).getChannel();
        Thread t = new Thread(new Lifeline(in), "zelm-lifeline");
        t.setDaemon(true);
        t.start();
        watcher = t;
    }

    /** Reads the pipe until it closes, then halts the JVM (a class, not a lambda: see ReplayWorker). */
    private static final class Lifeline implements Runnable {
        private final FileChannel in;

        Lifeline(FileChannel in) {
            this.in = in;
        }

        @Override
        public void run() {
            ByteBuffer b = ByteBuffer.allocate(64);
            try {
                while (in.read(b) >= 0) {
                    b.clear();  // the tool writes nothing; whatever comes is ignored
                }
            } catch (IOException e) {
                // a broken pipe is the same news; an interrupt from releaseLifeline is none
                if (released) return;
            }
            Runtime.getRuntime().halt(143);
        }
    }

    /**
     * In the worker, its work done: stops watching the pipe before the JVM
     * exits. A thread blocked in a read is in native code, and the JVM's exit
     * waits some 300 ms for such threads, which is most of a short replay's
     * cost; an interrupt closes the channel and ends the read at once.
     */
    static synchronized void releaseLifeline() throws InterruptedException {
        if (watcher == null) return;
        released = true;
        watcher.interrupt();
        watcher.join(1000);
    }
}
