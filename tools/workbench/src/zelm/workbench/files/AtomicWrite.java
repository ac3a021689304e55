package zelm.workbench.files;

import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;

/** Writes a file beside its final name and renames it into place, so no reader sees half of it. */
public final class AtomicWrite {
    private AtomicWrite() {}

    /** What writes a file's bytes. */
    public interface Body {
        void accept(OutputStream o) throws IOException;
    }

    /** Writes a new file (it must not exist: nothing is followed or overwritten), removed again if BODY fails. */
    static void writeNew(Path file, Body body) throws IOException {
        boolean done = false;
        try (OutputStream o = new BufferedOutputStream(Files.newOutputStream(file, StandardOpenOption.CREATE_NEW,
                                                                               StandardOpenOption.WRITE), 1 << 16)) {
            body.accept(o);
            done = true;
        } finally {
            if (!done) Files.deleteIfExists(file);
        }
    }

    public static void write(Path file, Body body) throws IOException {
        Path dir = file.toAbsolutePath().getParent();
        // Created with the usual permissions (not a temp file's 0600): it is the output.
        Path temp = dir.resolve("." + file.getFileName() + "." + ProcessHandle.current().pid() + ".tmp");
        try {
            try (OutputStream o = new BufferedOutputStream(Files.newOutputStream(temp, StandardOpenOption.CREATE_NEW,
                                                                                   StandardOpenOption.WRITE), 1 << 16)) {
                body.accept(o);
            }
            Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temp);
        }
    }
}
