package zelm.workbench.trace;

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Objects;

/**
 * A trace made ready for its replays (one, or one per setting of a sweep):
 * written by the tool as it reads and checks the trace, as a compact binary
 * form in which each tick holds only the nodes that changed since the one
 * before, and its actions. A replaying JVM reads it with no parsing, no
 * unescaping and no checks, and lays exactly what a full trace would have
 * made it lay (the fixture root writes a node only when it changes).
 * Expectations, comments, labels and times are the tool's business and are
 * left out. The form is private to one run of the tool and never kept.
 */
public final class PreparedTrace {
    private PreparedTrace() {}

    static final byte[] MAGIC = "zelm-prepared 1\n".getBytes(StandardCharsets.US_ASCII);

    private static final int TICK = 1;
    private static final int END = 0;

    /** What a sweep needs of a trace besides its replay: tick times and labels, gathered in the same pass. */
    public static final class Facts {
        public long[] timeMs = new long[0];  // per tick (index tick - 1), ms since the first tick
        public int ticks;
        public Labels labels;
        public int intervalMs;
    }

    /**
     * Writes the prepared form tick by tick, as the tool reads and checks the
     * trace, so that one pass does both. It gives up (and removes what it
     * wrote) rather than take more than {@code limit} bytes: the work
     * directory is memory, and a replay can read the text trace instead.
     */
    public static final class Writer implements AutoCloseable {
        private final Path to;
        private final long limit;
        private final DataOutputStream out;
        private final Map<String, Trace.Entry> last = new HashMap<>();
        private final List<Trace.Entry> changed = new ArrayList<>();
        private final Map<String, Integer> paths = new HashMap<>();
        private boolean over;
        private boolean finished;

        public Writer(Path to, long limit) throws IOException {
            this.to = to;
            this.limit = Math.min(limit, Integer.MAX_VALUE - 1L);  // size() counts in an int
            out = new DataOutputStream(new BufferedOutputStream(
                Files.newOutputStream(to, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE), 1 << 16));
        }

        public void header(Trace.Header h) throws IOException {
            out.write(MAGIC);
            out.writeInt(h.props.size());
            for (Map.Entry<String, String> p : h.props.entrySet()) {
                out.writeUTF(p.getKey());
                bytes(out, p.getValue().getBytes(StandardCharsets.ISO_8859_1));
            }
            out.writeBoolean(h.param != null);
            if (h.param != null) {
                out.writeInt(h.param.triggerLimit());
                out.writeInt(h.param.gpuHeavyLimit());
            }
            out.writeBoolean(h.initManual);
            out.writeInt(h.nodes.size());
            for (Trace.Entry e : h.nodes) {
                entry(e);
                last.put(e.path(), e);
            }
            check();
        }

        public void tick(Trace.Tick t) throws IOException {
            if (over) return;
            changed.clear();
            for (Trace.Entry e : t.entries) {
                if (!same(last.get(e.path()), e)) changed.add(e);
                last.put(e.path(), e);
            }
            out.writeByte(TICK);
            out.writeInt(t.number);
            out.writeInt(t.actions.size());
            for (Trace.Action a : t.actions) {
                out.writeByte(a.verb().ordinal());
                if (a.limits() != null) {
                    out.writeInt(a.limits().triggerLimit());
                    out.writeInt(a.limits().gpuHeavyLimit());
                }
            }
            out.writeInt(changed.size());
            for (Trace.Entry e : changed) entry(e);
            check();
        }

        private void entry(Trace.Entry e) throws IOException {
            PreparedTrace.entry(out, paths, e);
        }

        /** Ends the form; false when it grew past its limit and was removed. */
        public boolean finish() throws IOException {
            if (!over) {
                out.writeByte(END);
                check();
            }
            finished = !over;
            close();
            return finished;
        }

        private void check() throws IOException {
            if (out.size() <= limit) return;
            over = true;
            close();
        }

        /** Removes the file unless it was finished whole. */
        @Override
        public void close() throws IOException {
            out.close();
            if (!finished) Files.deleteIfExists(to);
        }
    }

    private static boolean same(Trace.Entry a, Trace.Entry b) {
        return a != null && a.kind() == b.kind() && Objects.equals(a.target(), b.target())
               && Arrays.equals(a.content(), b.content());
    }

    /**
     * A node's path is written in full the first time, then as its number:
     * the reader keeps one string per node instead of decoding a new one on
     * every tick that changes it.
     */
    private static void entry(DataOutputStream out, Map<String, Integer> paths, Trace.Entry e) throws IOException {
        Integer id = paths.get(e.path());
        if (id != null) {
            out.writeInt(id);
        } else {
            out.writeInt(paths.size());
            out.writeUTF(e.path());
            paths.put(e.path(), paths.size());
        }
        out.writeByte(e.kind().ordinal());
        switch (e.kind()) {
            case CONTENT -> bytes(out, e.content());
            case LINK -> out.writeUTF(e.target());
            default -> {
            }
        }
    }

    private static void bytes(DataOutputStream out, byte[] b) throws IOException {
        out.writeInt(b.length);
        out.write(b);
    }

    /** Reads a prepared trace in a replaying JVM. */
    static final class Reader implements TickSource {
        private final DataInputStream in;
        private Trace.Header header;
        private boolean ended;
        private final List<String> paths = new ArrayList<>();
        /** Handed out by every call of next(), refilled each time: the replay lays a tick and goes on. */
        private final Trace.Tick tick = new Trace.Tick();

        Reader(Path file) throws IOException {
            in = new DataInputStream(new BufferedInputStream(Files.newInputStream(file), 1 << 16));
        }

        @Override
        public Trace.Header header() throws IOException {
            if (header != null) return header;
            byte[] magic = in.readNBytes(MAGIC.length);
            if (!Arrays.equals(magic, MAGIC)) throw new IOException("not a prepared trace");
            Trace.Header h = new Trace.Header();
            int props = in.readInt();
            for (int i = 0; i < props; i++) {
                String key = in.readUTF();
                h.props.put(key, new String(bytes(), StandardCharsets.ISO_8859_1));
            }
            if (in.readBoolean()) h.param = new Limits(in.readInt(), in.readInt());
            h.initManual = in.readBoolean();
            int nodes = in.readInt();
            for (int i = 0; i < nodes; i++) h.nodes.add(entry());
            header = h;
            return h;
        }

        @Override
        public Trace.Tick next() throws IOException {
            header();
            if (ended) return null;
            int kind;
            try {
                kind = in.readByte();
            } catch (EOFException e) {
                throw new IOException("prepared trace cut short", e);
            }
            if (kind == END) {
                ended = true;
                return null;
            }
            Trace.Tick t = tick;
            t.actions.clear();
            t.entries.clear();
            t.number = in.readInt();
            int actions = in.readInt();
            for (int i = 0; i < actions; i++) {
                Trace.Verb v = Trace.Verb.values()[in.readByte()];
                t.actions.add(v == Trace.Verb.PARAM ? Trace.Action.param(new Limits(in.readInt(), in.readInt()))
                                                    : new Trace.Action(v, null, List.of()));
            }
            int entries = in.readInt();
            for (int i = 0; i < entries; i++) t.entries.add(entry());
            return t;
        }

        private Trace.Entry entry() throws IOException {
            int id = in.readInt();
            if (id == paths.size()) {
                paths.add(in.readUTF());
            } else if (id < 0 || id > paths.size()) {
                throw new IOException("prepared trace damaged");
            }
            String path = paths.get(id);
            Trace.Kind kind = Trace.Kind.values()[in.readByte()];
            return switch (kind) {
                case CONTENT -> Trace.Entry.content(path, bytes());
                case LINK -> Trace.Entry.link(path, in.readUTF());
                default -> Trace.Entry.absent(path);
            };
        }

        private byte[] bytes() throws IOException {
            int n = in.readInt();
            if (n < 0 || n > TraceReader.MAX_NODE) throw new IOException("prepared trace damaged");
            return in.readNBytes(n);
        }

        @Override
        public void close() throws IOException {
            in.close();
        }
    }
}
