package zelm.workbench.trace;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;

import zelm.workbench.files.Escape;

/** Writes traces in the canonical form of docs/trace-format.md. */
public final class TraceWriter {
    private final OutputStream out;
    private final ByteArrayOutputStream buf = new ByteArrayOutputStream(1 << 14);

    public TraceWriter(OutputStream out) {
        this.out = out;
    }

    /** Writes the header; its comment lines (each starting with '#') follow the version line. */
    public void header(Trace.Header h) throws IOException {
        text(Trace.MAGIC + " " + Trace.VERSION);
        comments(h.comments);
        if (!h.title.isEmpty()) text("title " + h.title);
        if (h.intervalMs > 0) text("interval-ms " + h.intervalMs);
        for (Map.Entry<String, String> p : h.props.entrySet()) {
            text(p.getValue().isEmpty() ? "prop " + p.getKey() : "prop " + p.getKey() + " " + Escape.encodeText(p.getValue()));
        }
        if (h.param != null) text("param " + h.param.triggerLimit() + " " + h.param.gpuHeavyLimit());
        if (h.initManual) text("init manual");
        if (h.checked) text("checked");
        for (String l : h.labels.lines()) text(l);
        for (Trace.Entry e : h.nodes) entry(e);
        flush();
    }

    public void tick(Trace.Tick t) throws IOException {
        comments(t.comments);
        text(t.timeMs >= 0 ? "tick " + t.number + " t=" + t.timeMs : "tick " + t.number);
        for (Trace.Entry e : t.entries) entry(e);
        for (Trace.Action a : t.actions) {
            comments(a.comments());
            text("do " + a);
        }
        comments(t.expectComments);
        if (!t.expects.isEmpty()) {
            StringBuilder sb = new StringBuilder("expect");
            for (int v : t.expects) sb.append(' ').append(Trace.reportName(v));
            text(sb.toString());
        }
        if (buf.size() > (1 << 16)) flush();
    }

    public void end(List<String> trailingComments) throws IOException {
        comments(trailingComments);
        text("end");
        flush();
        out.flush();
    }

    private void entry(Trace.Entry e) {
        comments(e.comments());
        switch (e.kind()) {
            case ABSENT:
                text("absent " + e.path());
                break;
            case LINK:
                text("link " + e.path() + " " + e.target());
                break;
            default:
                text("node " + e.path());
                Escape.encodeBody(e.content(), buf);
        }
    }

    private void comments(List<String> lines) {
        for (String c : lines) text(c);
    }

    private void text(String line) {
        byte[] b = line.getBytes(StandardCharsets.ISO_8859_1);
        buf.write(b, 0, b.length);
        buf.write('\n');
    }

    private void flush() throws IOException {
        buf.writeTo(out);
        buf.reset();
    }
}
