package zelm.workbench;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Free space for what the tool writes: a trace it generates or spools fills
 * the work directory, which is memory on /dev/shm, so what would not fit is
 * refused before it is written, leaving room for the replay beside it.
 */
final class Space {
    private Space() {}

    /** Kept free beside a generated or spooled trace: the fixture roots, the logs, the outputs. */
    static final long RESERVE = 64L << 20;

    /** Throws unless {@code bytes} fit in the work directory {@code dir} with the reserve to spare. */
    static void ensureWork(Path dir, long bytes, String name, String what) throws BadInput, IOException {
        ensure(dir, dir.getParent(), bytes, name, what, "set ZELM_WORK_DIR to a larger file system, or make it shorter");
    }

    /** Throws unless {@code bytes} fit in {@code dir} (named as {@code shown}) with the reserve to spare. */
    static void ensure(Path dir, Path shown, long bytes, String name, String what, String hint) throws BadInput, IOException {
        long free = Files.getFileStore(dir).getUsableSpace();
        if (bytes + RESERVE > free) {
            throw new BadInput(name, 0, what + " needs about " + size(bytes) + ", more than the " + size(Math.max(0, free - RESERVE))
                               + " free in " + shown + " (" + hint + ")");
        }
    }

    /** The space left for writing in {@code dir} beyond the reserve. */
    static long available(Path dir) throws IOException {
        return Math.max(0, Files.getFileStore(dir).getUsableSpace() - RESERVE);
    }

    static String size(long bytes) {
        if (bytes >= 1L << 40) return String.format("%.1f TiB", bytes / (double) (1L << 40));
        if (bytes >= 1L << 30) return String.format("%.1f GiB", bytes / (double) (1L << 30));
        if (bytes >= 1L << 20) return String.format("%.1f MiB", bytes / (double) (1L << 20));
        return String.format("%.1f KiB", bytes / 1024.0);
    }
}
