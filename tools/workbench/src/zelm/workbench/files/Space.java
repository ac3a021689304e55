package zelm.workbench.files;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.OptionalLong;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.TimeUnit;

/**
 * Free space for what the tool writes: a trace it generates or spools fills
 * the work directory, which is memory on /dev/shm, so what would not fit is
 * refused before it is written, leaving room for the replay beside it.
 *
 * <p>The figure is the directory's own file system's (statvfs), never a
 * lookup in the mount table, which a chroot or a container's root may not
 * list. On tmpfs, told by the file system's own type (statfs, as
 * {@code stat -f} reports it), what is written there is memory: a tmpfs may be
 * larger than the memory the machine has left, so no more is counted than
 * /proc/meminfo's MemAvailable.
 */
public final class Space {
    private Space() {}

    /** Kept free beside a generated or spooled trace: the fixture roots, the logs, the outputs. */
    public static final long RESERVE = 64L << 20;

    /** The statfs magic number of tmpfs. */
    static final long TMPFS_MAGIC = 0x01021994L;

    /** What can be written in a directory, and the words that say where the figure comes from. */
    record Room(long bytes, String why) {}

    /** The type of each file system looked at, by its device: stat runs once for each. */
    private static final Map<Object, OptionalLong> TYPES = new ConcurrentHashMap<>();

    /** Throws unless {@code bytes} fit in the work directory {@code dir} with the reserve to spare. */
    public static void ensureWork(Path dir, long bytes, String name, String what) throws BadInput {
        ensure(dir, dir.getParent(), bytes, name, what, "set ZELM_WORK_DIR to a larger file system, or make it shorter");
    }

    /** Throws unless {@code bytes} fit in {@code dir} (named as {@code shown}) with the reserve to spare. */
    public static void ensure(Path dir, Path shown, long bytes, String name, String what, String hint) throws BadInput {
        Room room = room(dir, shown);
        if (room.bytes() == Long.MAX_VALUE) return;
        if (bytes > room.bytes()) {
            throw new BadInput(name, 0, what + " needs about " + size(bytes) + ", more than the " + room.why() + " (" + hint + ")");
        }
    }

    /** The space left for writing in {@code dir} beyond the reserve; unlimited when it cannot be told. */
    public static long available(Path dir) {
        return room(dir, dir).bytes();
    }

    /**
     * What may be written in {@code dir} (named as {@code shown}) beyond the
     * reserve: its file system's free space, on tmpfs no more than the memory
     * the machine can spare; unlimited when neither can be told.
     */
    static Room room(Path dir, Path shown) {
        OptionalLong usable = usable(dir);
        if (usable.isEmpty()) return new Room(Long.MAX_VALUE, "unknown space");
        long free = Math.max(0, usable.getAsLong() - RESERVE);
        if (isTmpfs(dir)) {
            OptionalLong mem = memAvailable();
            if (mem.isPresent()) {
                long spare = Math.max(0, mem.getAsLong() - RESERVE);
                if (spare < free) {
                    return new Room(spare, size(spare) + " that can be written in " + shown + ": it is tmpfs, which is memory, "
                                    + "and the machine can spare " + size(mem.getAsLong()) + " (" + size(usable.getAsLong())
                                    + " free there)");
                }
            }
        }
        return new Room(free, size(free) + " free in " + shown);
    }

    /**
     * The bytes this process may still write in {@code dir}'s file system.
     * {@link java.io.File#getUsableSpace} answers 0 on an error as well as for a full
     * file system: 0 for a directory that exists is taken as full, and the
     * figure is unknown only for one that cannot be looked at, which is said
     * in one line before going on without the check.
     */
    static OptionalLong usable(Path dir) {
        long usable = dir.toFile().getUsableSpace();
        if (usable == 0 && !Files.isDirectory(dir)) {
            System.err.println("zelm: the free space in " + dir + " cannot be told (it cannot be looked at); going on without the check");
            return OptionalLong.empty();
        }
        return OptionalLong.of(usable);
    }

    /** Whether {@code dir} is on tmpfs; false where the type cannot be told. */
    static boolean isTmpfs(Path dir) {
        Object device;
        try {
            device = Files.getAttribute(dir, "unix:dev");
        } catch (IOException | RuntimeException e) {
            device = dir.toAbsolutePath();
        }
        OptionalLong type = TYPES.computeIfAbsent(device, d -> type(dir));
        return type.isPresent() && type.getAsLong() == TMPFS_MAGIC;
    }

    /** The file system's type (statfs's f_type), from coreutils' stat, which every Debian has; empty where it cannot be told. */
    private static OptionalLong type(Path dir) {
        try {
            Process p = new ProcessBuilder("stat", "-f", "-c", "%t", "--", dir.toString())
                .redirectInput(ProcessBuilder.Redirect.from(new java.io.File("/dev/null")))
                .redirectError(ProcessBuilder.Redirect.DISCARD)
                .start();
            byte[] out;
            try (InputStream in = p.getInputStream()) {
                out = in.readNBytes(64);
            }
            if (!p.waitFor(10, TimeUnit.SECONDS)) {
                p.destroyForcibly();
                return OptionalLong.empty();
            }
            if (p.exitValue() != 0) return OptionalLong.empty();
            return OptionalLong.of(Long.parseUnsignedLong(new String(out, StandardCharsets.US_ASCII).strip(), 16));
        } catch (IOException | NumberFormatException e) {
            return OptionalLong.empty();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return OptionalLong.empty();
        }
    }

    /** MemAvailable from /proc/meminfo, in bytes; empty where it cannot be read. */
    static OptionalLong memAvailable() {
        // A test's stand-in for the machine's memory.
        String file = System.getenv("ZELM_WORKBENCH_SELFTEST_MEMINFO");
        try {
            for (String line : Files.readAllLines(Path.of(file != null ? file : "/proc/meminfo"), StandardCharsets.US_ASCII)) {
                if (!line.startsWith("MemAvailable:")) continue;
                String[] w = line.substring("MemAvailable:".length()).trim().split(" +");
                return OptionalLong.of(Long.parseLong(w[0]) * 1024);
            }
        } catch (IOException | RuntimeException e) {
            // below
        }
        return OptionalLong.empty();
    }

    static String size(long bytes) {
        if (bytes >= 1L << 40) return String.format("%.1f TiB", bytes / (double) (1L << 40));
        if (bytes >= 1L << 30) return String.format("%.1f GiB", bytes / (double) (1L << 30));
        if (bytes >= 1L << 20) return String.format("%.1f MiB", bytes / (double) (1L << 20));
        return String.format("%.1f KiB", bytes / 1024.0);
    }
}
