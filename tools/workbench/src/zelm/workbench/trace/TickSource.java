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
        byte[] head;
        try (InputStream in = Files.newInputStream(file)) {
            head = in.readNBytes(PreparedTrace.MAGIC.length);
        }
        if (Arrays.equals(head, PreparedTrace.MAGIC)) return new PreparedTrace.Reader(file);
        return new TraceReader(file, file.toString(), Description.read(library));
    }
}
