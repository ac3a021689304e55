package zelm.workbench.run;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.LinkOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Map;

import zelm.workbench.trace.HostLink;
import zelm.workbench.trace.Trace;

/**
 * A fixture root (the directory ZELM_ROOT names) kept in step with a trace:
 * each node is written only when its content changes. A node that comes into
 * being (or comes back, after it was absent or a link) is written beside its
 * name and renamed over it, so it is whole when it appears; a later content
 * is written into the same file in place, through the descriptor kept from
 * its creation. That is safe because the library reads nodes only inside the
 * calls the replaying thread makes, never while the thread lays them, and it
 * saves the replay the creation, the rename and the unlinking of the old
 * file on every tick.
 *
 * Nothing is written through a link: the directories are made one by one and
 * a link among them is an error, files are created anew (O_EXCL) and renamed
 * over the node, renaming replaces a link itself, and a write in place goes
 * to the file this root created, whatever its name has become.
 */
public final class FixtureRoot implements AutoCloseable {
    private final Path root;
    private final Map<String, Laid> laid = new HashMap<>();

    private static final class Laid {
        final Path file;
        final Path temp;
        Trace.Kind kind = Trace.Kind.ABSENT;
        byte[] content;
        String target;
        /** The file laid at {@code file}, open for writing, while kind is CONTENT. */
        FileChannel channel;

        Laid(Path file) {
            this.file = file;
            this.temp = file.resolveSibling(file.getFileName() + ".zelm-new");
        }

        void closeChannel() throws IOException {
            if (channel == null) return;
            FileChannel c = channel;
            channel = null;
            c.close();
        }
    }

    public FixtureRoot(Path root) {
        this.root = root;
    }

    /** Writes system/build.prop with the trace's properties. */
    public void properties(Trace.Header h) throws IOException {
        StringBuilder prop = new StringBuilder();
        for (Map.Entry<String, String> p : h.props.entrySet()) {
            prop.append(p.getKey()).append('=').append(p.getValue()).append('\n');
        }
        Path file = root.resolve("system/build.prop");
        directories(file.getParent());
        Path temp = file.resolveSibling("build.prop.zelm-new");
        writeNew(temp, prop.toString().getBytes(StandardCharsets.ISO_8859_1));
        replace(temp, file);
    }

    public void lay(Trace.Entry e) throws IOException {
        Laid l = laid.get(e.path());
        if (l == null) {
            l = new Laid(root.resolve(e.path().substring(1)));
            directories(l.file.getParent());
            // Whatever an earlier run left there is not what this trace says.
            Files.deleteIfExists(l.file);
            laid.put(e.path(), l);
        }
        switch (e.kind()) {
            case ABSENT:
                if (l.kind != Trace.Kind.ABSENT) {
                    l.closeChannel();
                    Files.deleteIfExists(l.file);
                }
                break;
            case CONTENT:
                if (l.kind == Trace.Kind.CONTENT) {
                    if (Arrays.equals(l.content, e.content())) return;
                    rewrite(l.channel, e.content(), l.content.length);
                } else {
                    FileChannel c = createNew(l.temp, e.content());
                    try {
                        replace(l.temp, l.file);
                    } catch (IOException | RuntimeException x) {
                        c.close();
                        throw x;
                    }
                    l.channel = c;
                }
                l.content = e.content();
                break;
            case LINK:
                if (l.kind == Trace.Kind.LINK && l.target.equals(e.target())) return;
                l.closeChannel();
                Files.deleteIfExists(l.temp);
                Files.createSymbolicLink(l.temp, Path.of(HostLink.layTarget(e.target())));
                replace(l.temp, l.file);
                l.target = e.target();
                break;
        }
        l.kind = e.kind();
    }

    /** Puts CONTENT in place of the OLD bytes of the file open as C. */
    private static void rewrite(FileChannel c, byte[] content, int old) throws IOException {
        ByteBuffer b = ByteBuffer.wrap(content);
        long at = 0;
        while (b.hasRemaining()) at += c.write(b, at);
        if (content.length < old) c.truncate(content.length);
    }

    /** Closes the descriptors of the nodes laid; the files stay as they are. */
    @Override
    public void close() throws IOException {
        IOException first = null;
        for (Laid l : laid.values()) {
            try {
                l.closeChannel();
            } catch (IOException e) {
                if (first == null) first = e;
            }
        }
        if (first != null) throw first;
    }

    /** Where the library looks for its trace marker, in a fixture root. */
    static final String TRACE_MARKER = "/sys/kernel/tracing/trace_marker";

    /**
     * Creates the trace marker, an empty regular file, so that the library
     * publishes its counters there; it must exist before the library's first
     * init, parameter change or tick, when the library looks for it.
     */
    Path traceMarker() throws IOException {
        Path file = root.resolve(TRACE_MARKER.substring(1));
        directories(file.getParent());
        writeNew(file, new byte[0]);
        return file;
    }

    /** Makes DIR and the directories above it up to the root, refusing to go through a link. */
    private void directories(Path dir) throws IOException {
        Path at = root;
        for (Path part : root.relativize(dir)) {
            at = at.resolve(part);
            if (Files.isSymbolicLink(at)) throw new IOException(at + " is a symbolic link: nothing is laid through one");
            if (!Files.isDirectory(at, LinkOption.NOFOLLOW_LINKS)) {
                try {
                    Files.createDirectory(at);
                } catch (FileAlreadyExistsException e) {
                    throw new IOException(at + " is not a directory", e);
                }
            }
        }
    }

    /** Writes a file that must not exist yet: a link left at its name is not followed but refused. */
    private static void writeNew(Path file, byte[] content) throws IOException {
        createNew(file, content).close();
    }

    /** As {@link #writeNew}, leaving the file open for writing. */
    private static FileChannel createNew(Path file, byte[] content) throws IOException {
        FileChannel c;
        try {
            c = FileChannel.open(file, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        } catch (FileAlreadyExistsException e) {
            // Left by a run that stopped between writing and renaming.
            Files.delete(file);
            c = FileChannel.open(file, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        }
        try {
            rewrite(c, content, 0);
        } catch (IOException | RuntimeException x) {
            c.close();
            throw x;
        }
        return c;
    }

    private static void replace(Path temp, Path file) throws IOException {
        try {
            Files.move(temp, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } catch (AtomicMoveNotSupportedException e) {
            Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
        }
    }
}
