package zelm.workbench.files;

import java.io.BufferedInputStream;
import java.io.ByteArrayOutputStream;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Pattern;
import java.util.zip.GZIPInputStream;
import java.util.zip.ZipException;

/**
 * An input named on the command line, as a plain file the tool can read more
 * than once (a replay reads its trace twice, a sweep once per setting; the
 * replaying JVMs open it by its name). A plain file is read where it is;
 * standard input ("-"), a name that leads to one of the tool's own
 * descriptors (/dev/stdin, /dev/fd/N, /proc/self/fd/N: in a replaying JVM the
 * name would mean that JVM's own), a pipe or FIFO, and gzip-compressed
 * content (recordings are large; told by the content, not the name) are
 * spooled once into the work directory, under the same free-space check as a
 * generated trace and a cap on their size. Content that is neither a trace
 * nor a scenario is refused at its first bytes.
 */
public final class InputFile {
    private InputFile() {}

    /** The most a spooled input may take by default (--max-input raises it): some days of a recording. */
    static final long DEFAULT_MAX = 2L << 30;
    /** The most a spooled input may take, uncompressed. */
    public static volatile long maxInput = DEFAULT_MAX;
    /** The bytes looked at to tell what a file holds. */
    private static final int HEAD = 16;

    private static final AtomicInteger spooled = new AtomicInteger();

    public static Path resolve(String name, Path work) throws BadInput, IOException {
        if (name.equals("-")) return spool(System.in, name, work);
        Path file = Path.of(name);
        if (Files.isDirectory(file)) throw new BadInput(name, 0, "is a directory, not a file");
        if (!Files.exists(file)) throw new BadInput(name, 0, "no such file");
        boolean own = ownDescriptor(file);
        // A plain read(2) stream: a channel's stream seeks, which a pipe refuses.
        InputStream in = open(file, name);
        if (own || !Files.isRegularFile(file)) return spool(in, name, work);
        byte[] head;
        try (InputStream h = in) {
            head = h.readNBytes(HEAD);
        }
        if (isGzip(head)) return spool(Files.newInputStream(file), name, work);
        checkStart(head, name);
        return file;
    }

    /** Whether NAME can be read only once (so that what reads it again must take the spooled copy). */
    public static boolean readOnce(String name) {
        if (name.equals("-")) return true;
        Path file = Path.of(name);
        return ownDescriptor(file) || (Files.exists(file) && !Files.isRegularFile(file));
    }

    /** Opens the file; a FIFO without a writer blocks in the open, which is said if it lasts. */
    private static InputStream open(Path file, String name) throws BadInput {
        Object lock = new Object();
        boolean[] opened = {false};
        if (isFifo(file)) {
            CompletableFuture.delayedExecutor(500, TimeUnit.MILLISECONDS).execute(() -> {
                synchronized (lock) {
                    if (!opened[0]) System.err.println("zelm: " + name + " is a FIFO: waiting for a writer (Ctrl-C to stop)");
                }
            });
        }
        try {
            return new FileInputStream(file.toFile());
        } catch (FileNotFoundException e) {
            throw new BadInput(name, 0, Files.exists(file) ? "cannot be read: " + why(e) : "no such file");
        } finally {
            synchronized (lock) {
                opened[0] = true;
            }
        }
    }

    /** FileInputStream says why in parentheses after the name. */
    private static String why(FileNotFoundException e) {
        String m = e.getMessage();
        int open = m == null ? -1 : m.lastIndexOf(" (");
        return open >= 0 && m.endsWith(")") ? m.substring(open + 2, m.length() - 1).toLowerCase(java.util.Locale.ROOT) : "cannot be opened";
    }

    private static boolean isFifo(Path file) {
        try {
            return ((Integer) Files.getAttribute(file, "unix:mode") & 0170000) == 0010000;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    private static final Pattern OWN_FDS = Pattern.compile("/proc/" + ProcessHandle.current().pid() + "(/task/[0-9]+)?/fd");

    /**
     * Whether the name leads, through its links, to one of this process's
     * descriptors: /dev/stdin, /dev/fd/N, /proc/self/fd/N or a link to one.
     * Each link is followed by hand, since the last one (the descriptor's) leads
     * to whatever the descriptor is open on.
     */
    static boolean ownDescriptor(Path name) {
        Path at = name.toAbsolutePath();
        for (int i = 0; i < 40; i++) {
            Path parent = at.getParent();
            if (parent == null || at.getFileName() == null) return false;
            Path real;
            try {
                real = parent.toRealPath();
            } catch (IOException e) {
                return false;
            }
            if (OWN_FDS.matcher(real.toString()).matches()) return true;
            Path here = real.resolve(at.getFileName());
            if (!Files.isSymbolicLink(here)) return false;
            try {
                at = real.resolve(Files.readSymbolicLink(here));
            } catch (IOException e) {
                return false;
            }
        }
        return false;
    }

    private static boolean isGzip(byte[] head) {
        return head.length >= 2 && (head[0] & 0xff) == 0x1f && (head[1] & 0xff) == 0x8b;
    }

    /**
     * Refuses content whose first line holds bytes no text file has, with
     * those bytes: it is neither a trace nor a scenario. Text is left to the
     * readers, whose messages name the usual slips (a byte order mark, CRLF,
     * a wrong first line).
     */
    static void checkStart(byte[] head, String name) throws BadInput {
        int from = head.length >= 3 && (head[0] & 0xff) == 0xef && (head[1] & 0xff) == 0xbb && (head[2] & 0xff) == 0xbf ? 3 : 0;
        if (new String(head, from, head.length - from, StandardCharsets.ISO_8859_1).startsWith("zelm-")) return;
        int end = from;
        while (end < head.length && head[end] != '\n') end++;
        for (int i = from; i < end; i++) {
            int c = head[i] & 0xff;
            if ((c < 0x20 && c != '\t' && c != '\r') || c > 0x7e) {
                StringBuilder hex = new StringBuilder();
                for (byte b : head) hex.append(hex.length() == 0 ? "" : " ").append(String.format("%02x", b & 0xff));
                ByteArrayOutputStream text = new ByteArrayOutputStream();
                Escape.encode(head, 0, head.length, text);
                throw new BadInput(name, 0, "not a zelm trace or scenario: it starts with the bytes " + hex + " (\""
                                   + text.toString(StandardCharsets.ISO_8859_1) + "\")");
            }
        }
    }

    private static Path spool(InputStream raw, String name, Path work) throws BadInput, IOException {
        Path to = work.resolve("input-" + spooled.incrementAndGet());
        Space.Room room = Space.room(work, work.getParent());
        long cap = maxInput;
        BufferedInputStream peek = new BufferedInputStream(raw, 1 << 16);
        peek.mark(2);
        byte[] magic = peek.readNBytes(2);
        peek.reset();
        boolean gzip = isGzip(magic);
        String it = gzip ? "uncompressed, it" : "it";
        long written = 0;
        try (InputStream in = gzip ? new GZIPInputStream(peek, 1 << 16) : peek;
             OutputStream out = Files.newOutputStream(to, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
            byte[] head = in.readNBytes(HEAD);
            // Told before anything more is read: a descriptor or a pipe may hold anything, of any length.
            checkStart(head, name);
            out.write(head);
            written = head.length;
            byte[] buf = new byte[1 << 16];
            int n;
            while ((n = in.read(buf)) > 0) {
                written += n;
                if (written > cap) {
                    throw new BadInput(name, 0, it + " is larger than " + Space.size(cap) + ", the most an input read into the work "
                                       + "directory (" + work.getParent() + ", ZELM_WORK_DIR) may take: --max-input SIZE raises it");
                }
                if (written > room.bytes()) {
                    throw new BadInput(name, 0, it + " needs more than the " + room.why()
                                       + " (set ZELM_WORK_DIR to a larger file system)");
                }
                out.write(buf, 0, n);
            }
        } catch (ZipException | java.io.EOFException e) {
            Files.deleteIfExists(to);
            throw new BadInput(name, 0, "is not whole gzip data (" + e.getMessage() + "): was the file cut short?");
        } catch (BadInput | IOException e) {
            Files.deleteIfExists(to);
            throw e;
        }
        return to;
    }
}
