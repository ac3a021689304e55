package zelm.workbench;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/** A private temporary directory for generated traces and fixture roots, removed with everything in it when closed. */
final class WorkDir implements AutoCloseable {
    final Path dir;
    private Thread cleanup;

    WorkDir() throws IOException {
        // The fixture root is rewritten on every tick: a memory file system
        // keeps that cheap (a disk's rename and unlink cost far more).
        String base = System.getenv("ZELM_WORK_DIR");
        if (base == null || base.isEmpty()) {
            Path shm = Path.of("/dev/shm");
            base = Files.isDirectory(shm) && Files.isWritable(shm) ? shm.toString() : System.getProperty("java.io.tmpdir");
        }
        dir = Files.createTempDirectory(Path.of(base), "zelm-work-");
        if (System.getenv("ZELM_KEEP_WORK") == null) {
            // Interrupted (Ctrl-C), the JVM still removes it on the way out.
            cleanup = new Thread(() -> {
                try {
                    delete(dir);
                } catch (IOException | UncheckedIOException e) {
                    // nothing more can be done while the JVM exits
                }
            });
            Runtime.getRuntime().addShutdownHook(cleanup);
        }
    }

    /** Removes a directory and everything in it, without following links. */
    static void delete(Path dir) throws IOException {
        if (!Files.exists(dir)) return;
        try (Stream<Path> all = Files.walk(dir)) {
            all.sorted(Comparator.reverseOrder()).forEach(p -> {
                try {
                    Files.deleteIfExists(p);
                } catch (IOException e) {
                    throw new UncheckedIOException(e);
                }
            });
        }
    }

    @Override
    public void close() throws IOException {
        if (cleanup == null) {
            System.err.println("zelm: kept " + dir);
            return;
        }
        delete(dir);
        try {
            Runtime.getRuntime().removeShutdownHook(cleanup);
        } catch (IllegalStateException e) {
            // already shutting down: the hook runs anyway
        }
    }
}
