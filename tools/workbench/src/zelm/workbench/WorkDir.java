package zelm.workbench;

import java.io.IOException;
import java.nio.file.FileVisitResult;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;

/** A private temporary directory for generated traces and fixture roots, removed with everything in it when closed. */
final class WorkDir implements AutoCloseable {
    final Path dir;
    private final boolean keep = System.getenv("ZELM_KEEP_WORK") != null;

    WorkDir() throws IOException {
        // The fixture root is rewritten on every tick: a memory file system
        // keeps that cheap (a disk's rename and unlink cost far more).
        String base = System.getenv("ZELM_WORK_DIR");
        if (base == null || base.isEmpty()) {
            Path shm = Path.of("/dev/shm");
            base = Files.isDirectory(shm) && Files.isWritable(shm) ? shm.toString() : System.getProperty("java.io.tmpdir");
        }
        Path at = Path.of(base);
        dir = Shutdown.unlessEnding(() -> {
            Path d = Files.createTempDirectory(at, "zelm-work-");
            // Interrupted (Ctrl-C, SIGTERM), the JVM still removes it on the way out.
            if (!keep) Shutdown.add(d);
            return d;
        });
    }

    /**
     * Removes a directory and everything in it, without following links. What
     * another thread removes meanwhile (the shutdown hook and a closing run
     * can meet here) is no error.
     */
    static void delete(Path dir) throws IOException {
        Files.walkFileTree(dir, new SimpleFileVisitor<Path>() {
            @Override
            public FileVisitResult visitFile(Path file, BasicFileAttributes attrs) throws IOException {
                Files.deleteIfExists(file);
                return FileVisitResult.CONTINUE;
            }

            @Override
            public FileVisitResult visitFileFailed(Path file, IOException e) throws IOException {
                if (e instanceof NoSuchFileException) return FileVisitResult.CONTINUE;
                throw e;
            }

            @Override
            public FileVisitResult postVisitDirectory(Path d, IOException e) throws IOException {
                if (e != null && !(e instanceof NoSuchFileException)) throw e;
                Files.deleteIfExists(d);
                return FileVisitResult.CONTINUE;
            }
        });
    }

    @Override
    public void close() throws IOException {
        if (keep) {
            System.err.println("zelm: kept " + dir);
            return;
        }
        delete(dir);
        Shutdown.remove(dir);
    }
}
