package zelm.workbench;

import java.io.IOException;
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

/**
 * A fixture root (the directory ZELM_ROOT names) kept in step with a trace:
 * each node is written only when its content changes, and replaced atomically
 * (written beside it, then renamed over it), so the library never opens a
 * half-written node. Nothing is written through a link: the directories
 * are made one by one and a link among them is an error, files are created
 * anew (O_EXCL) and renamed over the node, and renaming replaces a link itself.
 */
final class FixtureRoot {
    private final Path root;
    private final Map<String, Laid> laid = new HashMap<>();

    private static final class Laid {
        final Path file;
        final Path temp;
        Trace.Kind kind = Trace.Kind.ABSENT;
        byte[] content;
        String target;

        Laid(Path file) {
            this.file = file;
            this.temp = file.resolveSibling(file.getFileName() + ".zelm-new");
        }
    }

    FixtureRoot(Path root) {
        this.root = root;
    }

    /** Writes system/build.prop with the trace's properties. */
    void properties(Trace.Header h) throws IOException {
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

    void lay(Trace.Entry e) throws IOException {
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
                if (l.kind != Trace.Kind.ABSENT) Files.deleteIfExists(l.file);
                break;
            case CONTENT:
                if (l.kind == Trace.Kind.CONTENT && Arrays.equals(l.content, e.content())) return;
                writeNew(l.temp, e.content());
                replace(l.temp, l.file);
                l.content = e.content();
                break;
            case LINK:
                if (l.kind == Trace.Kind.LINK && l.target.equals(e.target())) return;
                Files.deleteIfExists(l.temp);
                Files.createSymbolicLink(l.temp, Path.of(HostLink.layTarget(e.target())));
                replace(l.temp, l.file);
                l.target = e.target();
                break;
        }
        l.kind = e.kind();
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
        try {
            Files.write(file, content, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        } catch (FileAlreadyExistsException e) {
            // Left by a run that stopped between writing and renaming.
            Files.delete(file);
            Files.write(file, content, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        }
    }

    private static void replace(Path temp, Path file) throws IOException {
        try {
            Files.move(temp, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } catch (AtomicMoveNotSupportedException e) {
            Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING);
        }
    }
}
