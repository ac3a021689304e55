package zelm.workbench.run;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileVisitResult;
import java.nio.file.LinkOption;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.SimpleFileVisitor;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.HashSet;
import java.util.Set;

/**
 * A private temporary directory for generated traces and fixture roots,
 * removed with everything in it when closed, or by the shutdown hook. A tool
 * killed outright (SIGKILL) cannot remove its own: each directory holds a
 * lock on its file ".owner" for the life of its tool, and the next tool to
 * start removes every directory whose lock it can take, since its owner is
 * gone.
 */
public final class WorkDir implements AutoCloseable {
    static final String PREFIX = "zelm-work-";
    static final String OWNER = ".owner";

    public final Path dir;
    private final boolean keep = System.getenv("ZELM_KEEP_WORK") != null;
    private FileChannel owner;
    /**
     * This JVM's own: never opened by the orphan check, since closing any
     * descriptor of a file drops the process's lock on it (POSIX locks).
     * Guarded, like the directories' making, by the lock of Shutdown.
     */
    private static final Set<Path> OWNED = new HashSet<>();

    public WorkDir() throws IOException {
        // The fixture root is rewritten on every tick: a memory file system
        // keeps that cheap (a disk's rename and unlink cost far more).
        String base = System.getenv("ZELM_WORK_DIR");
        if (base == null || base.isEmpty()) {
            Path shm = Path.of("/dev/shm");
            base = Files.isDirectory(shm) && Files.isWritable(shm) ? shm.toString() : System.getProperty("java.io.tmpdir");
        }
        Path at = Path.of(base);
        dir = Shutdown.unlessEnding(() -> {
            if (!keep) removeOrphans(at);
            Path d = Files.createTempDirectory(at, PREFIX);
            OWNED.add(d);
            // Interrupted (Ctrl-C, SIGTERM), the JVM still removes it on the way out.
            if (!keep) {
                Shutdown.add(d);
                // Locked before it takes its name, so no other tool finds it unlocked.
                Path temp = d.resolve(OWNER + ".new");
                owner = FileChannel.open(temp, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
                owner.lock();
                Files.move(temp, d.resolve(OWNER), StandardCopyOption.ATOMIC_MOVE);
            }
            return d;
        });
    }

    /**
     * Removes a directory and everything in it, without following links. What
     * another thread removes meanwhile (the shutdown hook and a closing run
     * can meet here) is no error.
     */
    public static void delete(Path dir) throws IOException {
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

    /** Removes the work directories in BASE whose tools have ended without removing them. */
    private static void removeOrphans(Path base) {
        try (DirectoryStream<Path> all = Files.newDirectoryStream(base, PREFIX + "*")) {
            for (Path d : all) {
                if (OWNED.contains(d) || Files.isSymbolicLink(d) || !Files.isDirectory(d)) continue;
                boolean orphan = false;
                try (FileChannel ch = FileChannel.open(d.resolve(OWNER), StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS)) {
                    FileLock l = ch.tryLock();
                    if (l != null) {
                        orphan = true;
                        l.release();
                    }
                } catch (IOException | OverlappingFileLockException e) {
                    // not ours to judge (no owner file yet, another user's, or held by this JVM)
                }
                if (orphan) delete(d);
            }
        } catch (IOException | RuntimeException e) {
            // a tidy-up only: a run never fails for it
        }
    }

    @Override
    public void close() throws IOException {
        if (keep) {
            System.err.println("zelm: kept " + dir);
            return;
        }
        // The directory goes before its lock: no other tool can take it for an orphan meanwhile.
        try {
            delete(dir);
        } finally {
            Shutdown.remove(dir);
            owner.close();
            synchronized (Shutdown.class) {
                OWNED.remove(dir);
            }
        }
    }
}
