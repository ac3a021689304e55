package zelm.workbench;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * An output folder (--out) held by one run at a time, whose set of files a
 * run replaces as a whole: the folder is checked and locked before the first
 * tick; the run's files are written beside their names; at the end the files
 * of the set that the run did not write are removed and its own renamed into
 * place. A second run into a held folder is refused at once. The lock is a
 * file in the folder that exists only while a run holds it.
 */
final class OutputDir implements AutoCloseable {
    static final String LOCK = ".zelm-lock";

    final Path dir;
    private final List<String> set;
    private final FileChannel lockChannel;
    private final FileLock lock;
    private final Map<String, Path> staged = new LinkedHashMap<>();

    private final Runnable tidy = this::removeOwnFiles;
    private boolean done;  // tidied: nothing more is written

    private OutputDir(Path dir, List<String> set, FileChannel channel, FileLock lock) {
        this.dir = dir;
        this.set = set;
        this.lockChannel = channel;
        this.lock = lock;
        // Ended by a signal, the run leaves the folder as it found it.
        Shutdown.add(tidy);
    }

    /** The temporaries not yet moved into place, and the lock file (the lock itself goes with the process). */
    private synchronized void removeOwnFiles() {
        done = true;
        try {
            for (Path temp : staged.values()) Files.deleteIfExists(temp);
            staged.clear();
            Files.deleteIfExists(dir.resolve(LOCK));
        } catch (IOException e) {
            // nothing more can be done on the way out
        }
    }

    /** Makes (if need be) and takes the folder NAME for a run writing the files of SET. */
    static OutputDir take(String name, List<String> set) throws BadInput, IOException {
        Path dir = Path.of(name);
        if (Files.exists(dir) && !Files.isDirectory(dir)) {
            throw new BadInput(name, 0, "is a file, not a folder: --out names the folder that the outputs go into");
        }
        try {
            Files.createDirectories(dir);
        } catch (FileSystemException e) {
            throw new BadInput(name, 0, "cannot be made: " + reason(e));
        }
        Path lockFile = dir.resolve(LOCK);
        while (true) {
            // The file opened is the one the name stood for before and after
            // the open (unless it was made by this open).
            Object before = key(lockFile);
            FileChannel ch;
            try {
                ch = FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS);
            } catch (FileSystemException e) {
                throw new BadInput(name, 0, "cannot be written: " + reason(e));
            }
            Object opened = key(lockFile);
            FileLock l;
            try {
                l = ch.tryLock();
            } catch (IOException e) {
                ch.close();
                throw new BadInput(name, 0, "cannot be locked: " + e.getMessage());
            }
            if (l == null) {
                ch.close();
                String holder = "";
                try {
                    holder = new String(Files.readAllBytes(lockFile), StandardCharsets.US_ASCII).strip();
                } catch (IOException e) {
                    // gone meanwhile: the message stands without the pid
                }
                throw new BadInput(name, 0, "another zelm run" + (holder.matches("[0-9]+") ? " (pid " + holder + ")" : "")
                                   + " is writing its outputs there: wait for it, or give another --out");
            }
            // The holder before us removes the lock file as it lets go: a lock
            // on a file that is no longer the folder's lock file holds nothing.
            Object now = key(lockFile);
            if (opened != null && opened.equals(now) && (before == null || before.equals(opened))) {
                ch.truncate(0);
                ch.write(ByteBuffer.wrap((ProcessHandle.current().pid() + "\n").getBytes(StandardCharsets.US_ASCII)));
                return new OutputDir(dir, set, ch, l);
            }
            l.release();
            ch.close();
        }
    }

    /** The file's identity (device and inode), or null when there is no such file. */
    private static Object key(Path file) {
        try {
            return Files.readAttributes(file, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS).fileKey();
        } catch (IOException e) {
            return null;
        }
    }

    private static String reason(FileSystemException e) {
        if (e instanceof AccessDeniedException) return "permission denied";
        String r = e.getReason();
        return r != null ? r.toLowerCase(java.util.Locale.ROOT) : e.toString();
    }

    /** Writes one file of the set beside its name; it takes its place at {@link #commit}. */
    synchronized void write(String file, AtomicWrite.Body body) throws IOException {
        if (done) throw new IOException("the tool is ending");
        if (!set.contains(file)) throw new IllegalArgumentException(file + " is not one of this folder's files");
        Path temp = dir.resolve("." + file + "." + ProcessHandle.current().pid() + ".tmp");
        staged.put(file, temp);
        AtomicWrite.writeNew(temp, body);
    }

    /** Removes the files of the set that this run did not write, then moves its own into place. */
    synchronized void commit() throws IOException {
        if (done) throw new IOException("the tool is ending");
        for (String f : set) if (!staged.containsKey(f)) Files.deleteIfExists(dir.resolve(f));
        for (Map.Entry<String, Path> e : staged.entrySet()) {
            Files.move(e.getValue(), dir.resolve(e.getKey()), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        }
        staged.clear();
    }

    @Override
    public void close() throws IOException {
        try {
            removeOwnFiles();
        } finally {
            Shutdown.remove(tidy);
            lock.release();
            lockChannel.close();
        }
    }
}
