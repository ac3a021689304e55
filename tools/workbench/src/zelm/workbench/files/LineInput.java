package zelm.workbench.files;

import java.io.Closeable;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;

/** Reads a text file line by line as raw bytes, counting lines; the last line must end in a newline. */
public final class LineInput implements Closeable {
    /**
     * The longest line read. Real lines are far shorter (the longest node line
     * is /proc/stat's intr line, some kilobytes even with thousands of
     * interrupts; the writers split node bodies at every line feed and odd
     * bytes sixteen to a line): a longer one is not a trace or a scenario, and
     * holding it would only exhaust the memory.
     */
    static final int MAX_LINE = 1 << 20;

    private final InputStream in;
    public final String name;
    private final byte[] buf = new byte[1 << 16];
    private int pos;
    private int end;
    private boolean eof;

    public byte[] line = new byte[256];
    public int length;
    public int number;

    public LineInput(Path file, String name) throws BadInput, IOException {
        this.name = name;
        if (Files.isDirectory(file)) throw new BadInput(name, 0, "is a directory, not a file");
        try {
            this.in = Files.newInputStream(file);
        } catch (NoSuchFileException e) {
            throw new BadInput(name, 0, "no such file");
        } catch (IOException e) {
            throw new BadInput(name, 0, "cannot be read: " + Reason.of(e));
        }
    }

    /** Reads the next line into {@link #line}; false at the end of the file. */
    public boolean next() throws BadInput, IOException {
        length = 0;
        while (true) {
            if (pos == end) {
                if (eof) break;
                end = in.read(buf, 0, buf.length);
                pos = 0;
                if (end <= 0) {
                    end = 0;
                    eof = true;
                    break;
                }
            }
            int start = pos;
            while (pos < end && buf[pos] != '\n') pos++;
            append(start, pos);
            if (pos < end) {
                pos++;
                number++;
                if (number == 1) checkStart();
                return true;
            }
        }
        if (length > 0) {
            throw new BadInput(name, number + 1, "the last line has no newline (was the file cut short?)");
        }
        return false;
    }

    /** The usual reasons why a first line that looks right is not. */
    private void checkStart() throws BadInput {
        if (length >= 3 && (line[0] & 0xff) == 0xef && (line[1] & 0xff) == 0xbb && (line[2] & 0xff) == 0xbf) {
            throw new BadInput(name, 1, "starts with a UTF-8 byte order mark (bytes ef bb bf): save the file without one");
        }
        if (length >= 2 && (line[0] & 0xff) == 0x1f && (line[1] & 0xff) == 0x8b) {
            throw new BadInput(name, 1, "is gzip data, and cannot be read as such here");
        }
    }

    private void append(int from, int to) throws BadInput {
        int n = to - from;
        if (length + n > MAX_LINE) {
            throw new BadInput(name, number + 1, "line longer than " + MAX_LINE + " bytes: not a line of a trace or scenario");
        }
        if (length + n > line.length) {
            byte[] bigger = new byte[Math.max(line.length * 2, length + n)];
            System.arraycopy(line, 0, bigger, 0, length);
            line = bigger;
        }
        System.arraycopy(buf, from, line, length, n);
        length += n;
    }

    public String text() {
        return new String(line, 0, length, java.nio.charset.StandardCharsets.ISO_8859_1);
    }

    public BadInput error(String message) {
        return new BadInput(name, number, message);
    }

    @Override
    public void close() throws IOException {
        in.close();
    }

    /** The first line of a file, or "" (used to tell traces from scenarios). */
    public static String firstLine(Path file, String name) throws BadInput, IOException {
        try (LineInput in = new LineInput(file, name)) {
            try {
                return in.next() ? in.text() : "";
            } catch (BadInput e) {
                return in.text();
            }
        }
    }
}
