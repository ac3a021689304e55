package zelm.workbench.run;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.function.Consumer;

import zelm.workbench.trace.Counters;
import zelm.workbench.trace.TickCounters;

/**
 * Empties the trace marker as a replay goes, so that it never holds more than
 * the lines of a few ticks: every few ticks the worker reads what the library
 * appended and truncates the file to nothing.
 *
 * Truncating under the library is safe: it opened the marker once, with
 * O_APPEND, so each of its writes lands at the end of the file as it is then,
 * which after the truncation is offset 0; and it writes only inside the calls
 * the worker makes (init, changeParameter, tick) on the worker's own thread,
 * never while the worker reads or truncates. Nothing is lost or read twice.
 */
final class MarkerDrain implements AutoCloseable {
    private final FileChannel channel;
    private ByteBuffer buffer = ByteBuffer.allocate(16 * 1024);
    private long peak;
    private final java.io.OutputStream copy;

    /** {@code copy}, if not null, gets every byte drained, as the library wrote it. */
    MarkerDrain(Path marker, java.io.OutputStream copy) throws IOException {
        channel = FileChannel.open(marker, StandardOpenOption.READ, StandardOpenOption.WRITE);
        this.copy = copy;
    }

    /** Hands what the library wrote since the last call to the parser, and empties the file. */
    void drain(Counters.Parser parser, Consumer<TickCounters> sink) throws IOException {
        long size = channel.size();
        if (size == 0) return;
        peak = Math.max(peak, size);
        if (size > buffer.capacity()) {
            if (size > Integer.MAX_VALUE - 8) throw new IOException("trace marker of " + size + " bytes");
            buffer = ByteBuffer.allocate((int) Math.max(size, 2L * buffer.capacity()));
        }
        buffer.clear();
        buffer.limit((int) size);
        long at = 0;
        while (buffer.hasRemaining()) {
            int n = channel.read(buffer, at);
            if (n < 0) break;
            at += n;
        }
        channel.truncate(0);
        if (copy != null) copy.write(buffer.array(), 0, buffer.position());
        parser.feed(buffer.array(), buffer.position(), sink);
    }

    /** The most the marker held at one time, in bytes. */
    long peak() {
        return peak;
    }

    @Override
    public void close() throws IOException {
        channel.close();
        if (copy != null) copy.close();
    }
}
