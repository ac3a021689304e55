package zelm.workbench;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.OptionalLong;

/**
 * Free space for what the tool writes: a trace it generates or spools fills
 * the work directory, which is memory on /dev/shm, so what would not fit is
 * refused before it is written, leaving room for the replay beside it.
 *
 * <p>The figure is the directory's own file system's (statvfs), never a
 * lookup in the mount table, which a chroot or a container's root may not
 * list.
 */
final class Space {
    private Space() {}

    /** Kept free beside a generated or spooled trace: the fixture roots, the logs, the outputs. */
    static final long RESERVE = 64L << 20;

    /** Throws unless {@code bytes} fit in the work directory {@code dir} with the reserve to spare. */
    static void ensureWork(Path dir, long bytes, String name, String what) throws BadInput {
        ensure(dir, dir.getParent(), bytes, name, what, "set ZELM_WORK_DIR to a larger file system, or make it shorter");
    }

    /** Throws unless {@code bytes} fit in {@code dir} (named as {@code shown}) with the reserve to spare. */
    static void ensure(Path dir, Path shown, long bytes, String name, String what, String hint) throws BadInput {
        OptionalLong usable = usable(dir);
        if (usable.isEmpty()) return;
        long free = usable.getAsLong();
        if (bytes + RESERVE > free) {
            throw new BadInput(name, 0, what + " needs about " + size(bytes) + ", more than the " + size(Math.max(0, free - RESERVE))
                               + " free in " + shown + " (" + hint + ")");
        }
    }

    /** The space left for writing in {@code dir} beyond the reserve; unlimited when it cannot be told. */
    static long available(Path dir) {
        OptionalLong usable = usable(dir);
        return usable.isEmpty() ? Long.MAX_VALUE : Math.max(0, usable.getAsLong() - RESERVE);
    }

    /**
     * The bytes this process may still write in {@code dir}'s file system.
     * {@link File#getUsableSpace} answers 0 on an error as well as for a full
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

    static String size(long bytes) {
        if (bytes >= 1L << 40) return String.format("%.1f TiB", bytes / (double) (1L << 40));
        if (bytes >= 1L << 30) return String.format("%.1f GiB", bytes / (double) (1L << 30));
        if (bytes >= 1L << 20) return String.format("%.1f MiB", bytes / (double) (1L << 20));
        return String.format("%.1f KiB", bytes / 1024.0);
    }
}
