package zelm.workbench;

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
 * A trace made ready once for many replays (a sweep replays each trace once
 * per setting): read and checked by the tool, then written as a compact
 * binary form in which each tick holds only the nodes that changed since the
 * one before, and its actions. A replaying JVM reads it with no parsing, no
 * unescaping and no checks, and lays exactly what a full trace would have
 * made it lay (the fixture root writes a node only when it changes).
 * Expectations, comments, labels and times are the tool's business and are
 * left out. The form is private to one run of the tool and never kept.
 */
final class PreparedTrace {
    private PreparedTrace() {}

    static final byte[] MAGIC = "zelm-prepared 1\n".getBytes(StandardCharsets.US_ASCII);

    private static final int TICK = 1;
    private static final int END = 0;

    /** What a sweep needs of a trace besides its replay: tick times and labels, gathered in the same pass. */
    static final class Facts {
        long[] timeMs = new long[0];  // per tick (index tick - 1), ms since the first tick
        int ticks;
        Labels labels;
        int intervalMs;
    }

    /** Reads TRACE (already checked) and writes its prepared form to TO; returns the facts. */
    static Facts write(Path trace, String name, Path to) throws BadInput, IOException {
        Facts f = new Facts();
        try (TraceReader r = new TraceReader(trace, name);
             DataOutputStream out = new DataOutputStream(new BufferedOutputStream(
                 Files.newOutputStream(to, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE), 1 << 16))) {
            Trace.Header h = r.header();
            f.labels = h.labels;
            f.intervalMs = h.intervalMs;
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
            Map<String, Trace.Entry> last = new HashMap<>();
            out.writeInt(h.nodes.size());
            for (Trace.Entry e : h.nodes) {
                entry(out, e);
                last.put(e.path(), e);
            }
            long[] times = new long[1024];
            Trace.Tick t;
            List<Trace.Entry> changed = new ArrayList<>();
            while ((t = r.next()) != null) {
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
                for (Trace.Entry e : changed) entry(out, e);
                if (f.ticks == times.length) times = Arrays.copyOf(times, times.length * 2);
                times[f.ticks++] = t.timeMs >= 0 ? t.timeMs : (long) (t.number - 1) * Math.max(0, h.intervalMs);
            }
            out.writeByte(END);
            f.timeMs = Arrays.copyOf(times, f.ticks);
        }
        return f;
    }

    private static boolean same(Trace.Entry a, Trace.Entry b) {
        return a != null && a.kind() == b.kind() && Objects.equals(a.target(), b.target())
               && Arrays.equals(a.content(), b.content());
    }

    private static void entry(DataOutputStream out, Trace.Entry e) throws IOException {
        out.writeUTF(e.path());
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
            Trace.Tick t = new Trace.Tick();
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
            String path = in.readUTF();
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
