package zelm.workbench.trace;

import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

import zelm.workbench.files.BadInput;

/** What a replaying JVM reads its ticks from: a trace, or a trace prepared for many replays ({@link PreparedTrace}). */
public interface TickSource extends Closeable {
    Trace.Header header() throws BadInput, IOException;

    /** The next tick, or null after the last; valid until the next call, which may refill the same object. */
    Trace.Tick next() throws BadInput, IOException;

    /**
     * Opens FILE by what it holds: a prepared trace by its magic (checked
     * when it was made), anything else as a trace, checked against the
     * description of {@code library}.
     */
    static TickSource open(Path file, Path library) throws BadInput, IOException {
        if (isPrepared(file)) return new PreparedTrace.Reader(file);
        return new TraceReader(file, file.toString(), Description.read(library));
    }

    /** As {@link #open(Path, Path)}, a trace checked against the description {@code d} already read. */
    static TickSource open(Path file, Description d) throws BadInput, IOException {
        if (isPrepared(file)) return new PreparedTrace.Reader(file);
        return new TraceReader(file, file.toString(), d);
    }

    /** Whether FILE begins with a prepared trace's magic. */
    private static boolean isPrepared(Path file) throws IOException {
        byte[] head;
        try (InputStream in = Files.newInputStream(file)) {
            head = in.readNBytes(PreparedTrace.MAGIC.length);
        }
        return Arrays.equals(head, PreparedTrace.MAGIC);
    }
}
