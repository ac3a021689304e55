package zelm.workbench.files;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;


/**
 * An output folder (--out) held by one run at a time, whose set of files a
 * run replaces as a whole. The folder is checked and locked before any other
 * work; the run's files are written beside their names; at the end a record
 * of the change (which temporaries take which names, which files of the old
 * set go) is put in place atomically, then the renames and removals are done
 * and the record becomes the record of the set in place. A run killed at any
 * step leaves either no record (the old set stands whole) or the record, which
 * the next run to take the folder carries out: the folder always ends with
 * one whole set. Only files that a record names are ever removed; a file with
 * a set's name that no record names is someone else's and is kept.
 *
 * <p>The lock is a file in the folder that exists only while a run holds it.
 */
public final class OutputDir implements AutoCloseable {
    static final String LOCK = ".zelm-lock";
    /** The record of the set in place: the files the tool wrote there. */
    static final String SET = ".zelm-set";
    /** The record of a change of set, there only while one is made. */
    static final String COMMIT = ".zelm-commit";
    private static final String MAGIC = "zelm-outputs 1";
    /** A file beside its name while it is written: .NAME.PID.tmp. */
    private static final Pattern TEMP = Pattern.compile("\\.(.+)\\.([0-9]+)\\.tmp");

    public final Path dir;
    private final String shown;
    private final List<String> set;
    private final FileChannel lockChannel;
    private final FileLock lock;
    private final boolean made;  // the folder did not exist before this run
    private final Map<String, Path> staged = new LinkedHashMap<>();

    private final Runnable tidy = this::removeOwnFiles;
    private boolean done;       // tidied: nothing more is written
    private boolean recorded;   // a commit record stands: the temporaries are the next run's to move
    private boolean committed;  // this run's set is in place

    /** A test's hook: the step of the commit at which the tool kills itself (SIGKILL), as a crash would end it. */
    private static final String KILL_AT = System.getenv("ZELM_WORKBENCH_SELFTEST_KILL_AT");
    private int step;

    private OutputDir(Path dir, String shown, List<String> set, FileChannel channel, FileLock lock, boolean made) {
        this.dir = dir;
        this.shown = shown;
        this.set = set;
        this.lockChannel = channel;
        this.lock = lock;
        this.made = made;
        // Ended by a signal, the run leaves the folder as it found it.
        Ending.add(tidy);
        Ending.hold(this);
    }

    /** The temporaries not yet moved into place, and the lock file (the lock itself goes with the process). */
    private synchronized void removeOwnFiles() {
        done = true;
        try {
            if (!recorded) for (Path temp : staged.values()) Files.deleteIfExists(temp);
            staged.clear();
            Files.deleteIfExists(dir.resolve(LOCK));
            if (made && !committed && !recorded) Files.deleteIfExists(dir);
        } catch (DirectoryNotEmptyException e) {
            // someone else's files came meanwhile: the folder stays
        } catch (IOException e) {
            // nothing more can be done on the way out
        }
    }

    /** What an interrupted run left here, for the one line the tool says on its way out. */
    public synchronized String interruptedState() {
        return committed ? "the outputs in " + shown + " are this run's" : "the outputs in " + shown + " are unchanged";
    }

    /**
     * Makes (if need be) and takes the folder NAME for a run writing the files
     * of SET, then finishes or removes what a run killed in it left behind.
     */
    public static OutputDir take(String name, List<String> set) throws BadInput, IOException {
        if (name.isEmpty()) throw new BadInput("--out '' names no folder: give the folder that the outputs go into");
        Path dir = Path.of(name);
        if (Files.exists(dir) && !Files.isDirectory(dir)) {
            throw new BadInput(name, 0, "is a file, not a folder: --out names the folder that the outputs go into");
        }
        boolean made = !Files.exists(dir, LinkOption.NOFOLLOW_LINKS);
        try {
            Files.createDirectories(dir);
        } catch (FileSystemException e) {
            throw new BadInput(name, 0, "cannot be made: " + Reason.of(e));
        }
        Path lockFile = dir.resolve(LOCK);
        while (true) {
            // The file opened is the one the name stood for before and after
            // the open (unless it was made by this open).
            Object before = key(lockFile);
            notPlain(lockFile, name);
            FileChannel ch;
            try {
                ch = FileChannel.open(lockFile, StandardOpenOption.CREATE, StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS);
            } catch (FileSystemException e) {
                // A link made at the name meanwhile is refused by the open (O_NOFOLLOW).
                notPlain(lockFile, name);
                throw new BadInput(name, 0, "cannot be written: " + Reason.of(e));
            }
            Object opened = key(lockFile);
            FileLock l;
            try {
                l = ch.tryLock();
            } catch (IOException e) {
                ch.close();
                throw new BadInput(name, 0, "cannot be locked: " + Reason.of(e));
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
                OutputDir out = new OutputDir(dir, name, set, ch, l, made);
                try {
                    out.recover();
                } catch (IOException | RuntimeException e) {
                    out.close();
                    throw e;
                }
                return out;
            }
            l.release();
            ch.close();
        }
    }

    /** Refuses a lock file that is not a regular file (a link, a folder, a FIFO): no run could hold it. */
    private static void notPlain(Path lockFile, String name) throws BadInput {
        try {
            BasicFileAttributes a = Files.readAttributes(lockFile, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
            if (!a.isRegularFile()) {
                throw new BadInput(lockFile.toString(), 0, "is not a regular file (" + kind(a) + "), so it cannot lock "
                                   + name + ": remove it, or give another --out");
            }
        } catch (IOException e) {
            // not there: the open makes it
        }
    }

    private static String kind(BasicFileAttributes a) {
        if (a.isSymbolicLink()) return "a symbolic link";
        if (a.isDirectory()) return "a folder";
        return "a device, FIFO or socket";
    }

    /** The file's identity (device and inode), or null when there is no such file. */
    private static Object key(Path file) {
        try {
            return Files.readAttributes(file, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS).fileKey();
        } catch (IOException e) {
            return null;
        }
    }

    /**
     * With the lock held: carries out the record of a run killed while it
     * changed the set, then removes the temporaries of runs that ended before
     * they got that far (no other run can be writing here).
     */
    private void recover() throws IOException {
        Path record = dir.resolve(COMMIT);
        if (Files.exists(record, LinkOption.NOFOLLOW_LINKS)) {
            Record r = Record.read(record);
            if (r != null) {
                for (Map.Entry<String, String> e : r.files.entrySet()) {
                    Path temp = dir.resolve(e.getValue());
                    // Gone: it was moved before the run died.
                    if (Files.isRegularFile(temp, LinkOption.NOFOLLOW_LINKS)) {
                        Files.move(temp, dir.resolve(e.getKey()), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
                    }
                }
                for (String f : r.drops) Files.deleteIfExists(dir.resolve(f));
                Files.move(record, dir.resolve(SET), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
                System.err.println("zelm: " + shown + ": finished putting in place the outputs of an earlier run, killed while it did so");
            } else {
                // Not a record this tool wrote whole (a record is put in place only once written): nothing to carry out.
                Files.delete(record);
            }
        }
        Set<String> names = new LinkedHashSet<>(set);
        names.add(SET.substring(1));
        names.add(COMMIT.substring(1));
        String pid = Long.toString(ProcessHandle.current().pid());
        try (DirectoryStream<Path> all = Files.newDirectoryStream(dir, ".*.tmp")) {
            for (Path p : all) {
                Matcher m = TEMP.matcher(p.getFileName().toString());
                if (!m.matches() || !names.contains(m.group(1)) || m.group(2).equals(pid)) continue;
                if (Files.isRegularFile(p, LinkOption.NOFOLLOW_LINKS)) Files.deleteIfExists(p);
            }
        }
    }

    private Path temp(String file) {
        return dir.resolve("." + file + "." + ProcessHandle.current().pid() + ".tmp");
    }

    /** Writes one file of the set beside its name; it takes its place at {@link #commit}. */
    public synchronized void write(String file, AtomicWrite.Body body) throws IOException {
        if (done) throw new IOException("the tool is ending");
        if (!set.contains(file)) throw new IllegalArgumentException(file + " is not one of this folder's files");
        Path temp = temp(file);
        staged.put(file, temp);
        AtomicWrite.writeNew(temp, body);
    }

    /**
     * Replaces the set in place by the files this run wrote: the record first,
     * then each rename, each removal of a file of the old set that this run
     * did not write, and last the record becomes the set's.
     */
    public synchronized void commit() throws IOException {
        if (done || Ending.begun()) throw new IOException("the tool is ending");
        Record old = Record.read(dir.resolve(SET));
        Record next = new Record();
        List<String> kept = new ArrayList<>();
        for (Map.Entry<String, Path> e : staged.entrySet()) next.files.put(e.getKey(), e.getValue().getFileName().toString());
        for (String f : set) {
            if (staged.containsKey(f) || !Files.exists(dir.resolve(f), LinkOption.NOFOLLOW_LINKS)) continue;
            if (old != null && old.files.containsKey(f)) next.drops.add(f);
            else kept.add(f);
        }
        Path record = dir.resolve(COMMIT);
        Path recordTemp = temp(COMMIT.substring(1));
        try (FileChannel ch = FileChannel.open(recordTemp, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
            ch.write(ByteBuffer.wrap(next.text().getBytes(StandardCharsets.UTF_8)));
            ch.force(true);
        }
        step();
        Files.move(recordTemp, record, StandardCopyOption.ATOMIC_MOVE);
        recorded = true;
        step();
        for (Map.Entry<String, Path> e : staged.entrySet()) {
            Files.move(e.getValue(), dir.resolve(e.getKey()), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            step();
        }
        for (String f : next.drops) {
            Files.deleteIfExists(dir.resolve(f));
            step();
        }
        Files.move(record, dir.resolve(SET), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        recorded = false;
        committed = true;
        staged.clear();
        step();
        if (!kept.isEmpty()) {
            System.err.println("zelm: kept " + String.join(", ", kept) + " in " + shown + ": not written there by zelm, and "
                               + (kept.size() == 1 ? "not one" : "none") + " of this run's outputs");
        }
    }

    private void step() {
        step++;
        if (KILL_AT == null || !KILL_AT.equals(Integer.toString(step))) return;
        try {
            new ProcessBuilder("kill", "-KILL", Long.toString(ProcessHandle.current().pid())).start().waitFor();
            Thread.sleep(60_000);
        } catch (IOException | InterruptedException e) {
            // halted below all the same
        }
        Runtime.getRuntime().halt(137);
    }

    /** A record's text: the files of a set with the temporaries they come from, and the files it removes. */
    private static final class Record {
        final Map<String, String> files = new LinkedHashMap<>();
        final List<String> drops = new ArrayList<>();

        String text() {
            StringBuilder sb = new StringBuilder(MAGIC).append('\n');
            for (Map.Entry<String, String> e : files.entrySet()) sb.append("file ").append(e.getKey()).append(' ').append(e.getValue()).append('\n');
            for (String d : drops) sb.append("drop ").append(d).append('\n');
            return sb.toString();
        }

        /** The record in FILE, or null when there is none or it is not one this tool wrote (never followed through a link). */
        static Record read(Path file) throws IOException {
            byte[] bytes;
            try (FileChannel ch = FileChannel.open(file, StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS)) {
                if (ch.size() > 1 << 16) return null;
                ByteBuffer b = ByteBuffer.allocate((int) ch.size());
                while (b.hasRemaining() && ch.read(b) > 0) {
                    // read it whole
                }
                bytes = b.array();
            } catch (NoSuchFileException e) {
                return null;
            } catch (FileSystemException e) {
                return null;  // a link or not a file: no record of this tool's
            }
            String[] lines = new String(bytes, StandardCharsets.UTF_8).split("\n", -1);
            if (lines.length < 2 || !lines[0].equals(MAGIC) || !lines[lines.length - 1].isEmpty()) return null;
            Record r = new Record();
            for (int i = 1; i < lines.length - 1; i++) {
                String[] w = lines[i].split(" ", -1);
                if (w.length == 3 && w[0].equals("file") && plain(w[1]) && isTempOf(w[2], w[1])) {
                    r.files.put(w[1], w[2]);
                } else if (w.length == 2 && w[0].equals("drop") && plain(w[1])) {
                    r.drops.add(w[1]);
                } else {
                    return null;
                }
            }
            return r;
        }

        /** A name in the folder itself: no path, nothing hidden. */
        private static boolean plain(String name) {
            return !name.isEmpty() && name.indexOf('/') < 0 && !name.startsWith(".") && name.indexOf('\0') < 0;
        }

        private static boolean isTempOf(String temp, String name) {
            Matcher m = TEMP.matcher(temp);
            return m.matches() && m.group(1).equals(name);
        }
    }

    @Override
    public void close() throws IOException {
        try {
            removeOwnFiles();
        } finally {
            Ending.remove(tidy);
            Ending.hold(null);
            lock.release();
            lockChannel.close();
        }
    }
}
