package zelm.workbench;

import java.io.BufferedInputStream;
import java.io.FileInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.zip.GZIPInputStream;
import java.util.zip.ZipException;

/**
 * An input named on the command line, as a plain file the tool can read more
 * than once (a replay reads its trace twice, a sweep once per setting). A
 * plain file is read where it is; standard input ("-"), a pipe or another
 * file that cannot be read again (/dev/stdin), and gzip-compressed content
 * (recordings are large; told by the content, not the name) are spooled once
 * into the work directory, under the same free-space check as a generated
 * trace.
 */
final class InputFile {
    private InputFile() {}

    private static final AtomicInteger spooled = new AtomicInteger();

    static Path resolve(String name, Path work) throws BadInput, IOException {
        if (name.equals("-")) return spool(System.in, name, work);
        Path file = Path.of(name);
        if (Files.isDirectory(file)) throw new BadInput(name, 0, "is a directory, not a file");
        if (!Files.exists(file)) throw new BadInput(name, 0, "no such file");
        InputStream in;
        try {
            // A plain read(2) stream: a channel's stream seeks, which a pipe refuses.
            in = new FileInputStream(file.toFile());
        } catch (FileNotFoundException e) {
            throw new BadInput(name, 0, Files.exists(file) ? "cannot be read: " + e.getMessage() : "no such file");
        }
        if (!Files.isRegularFile(file)) return spool(in, name, work);
        try (InputStream head = in) {
            if (!isGzip(head.readNBytes(2))) return file;
        }
        return spool(Files.newInputStream(file), name, work);
    }

    private static boolean isGzip(byte[] head) {
        return head.length == 2 && (head[0] & 0xff) == 0x1f && (head[1] & 0xff) == 0x8b;
    }

    private static Path spool(InputStream raw, String name, Path work) throws BadInput, IOException {
        Path to = work.resolve("input-" + spooled.incrementAndGet());
        long room = Space.available(work);
        BufferedInputStream peek = new BufferedInputStream(raw, 1 << 16);
        peek.mark(2);
        byte[] head = peek.readNBytes(2);
        peek.reset();
        boolean gzip = isGzip(head);
        long written = 0;
        try (InputStream in = gzip ? new GZIPInputStream(peek, 1 << 16) : peek;
             OutputStream out = Files.newOutputStream(to, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE)) {
            byte[] buf = new byte[1 << 16];
            int n;
            while ((n = in.read(buf)) > 0) {
                written += n;
                if (written > room) {
                    throw new BadInput(name, 0, (gzip ? "uncompressed, it" : "it") + " needs more than the " + Space.size(room)
                                       + " free in " + work.getParent()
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
