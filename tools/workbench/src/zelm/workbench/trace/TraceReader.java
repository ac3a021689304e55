package zelm.workbench.trace;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.LinkedHashSet;
import java.util.Map;
import java.util.Set;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.Escape;
import zelm.workbench.files.LineInput;

/**
 * Reads a trace one tick block at a time, so that replays of any length need
 * no more memory than one block. Every rule of docs/trace-format.md is checked
 * here; a violation is a {@link BadInput} naming the file and line.
 */
public final class TraceReader implements TickSource {
    /**
     * The largest node content kept: far above any node the library reads
     * (a /proc/stat of hundreds of CPUs is some hundred kilobytes), and the
     * library reads no further into a node than that anyway.
     */
    static final int MAX_NODE = 16 << 20;

    private final LineInput in;
    private final Trace.Header header = new Trace.Header();
    private boolean headerDone;
    private boolean ended;
    private boolean pendingTick;  // in.line holds a "tick" line not yet consumed
    private Set<String> tickNodes;  // the node set fixed by tick 1
    private int lastTick;
    private final ByteArrayOutputStream body = new ByteArrayOutputStream();

    private final Description description;
    private final Set<String> knownNodes;

    /** A reader that checks the trace against the platforms and nodes of the library {@code description} describes. */
    public TraceReader(Path file, String name, Description description) throws BadInput, IOException {
        this.description = description;
        knownNodes = Platform.knownNodes(description);
        in = new LineInput(file, name);
    }

    String name() {
        return in.name;
    }

    public int ticksRead() {
        return lastTick;
    }

    /** Reads and checks everything before the first tick. */
    @Override
    public Trace.Header header() throws BadInput, IOException {
        if (headerDone) return header;
        if (!nextLine()) throw new BadInput(in.name, 0, "is empty, not a zelm trace");
        String first = in.text();
        if (!first.startsWith(Trace.MAGIC + " ")) {
            throw in.error("not a zelm trace: the first line must be '" + Trace.MAGIC + " " + Trace.VERSION + "'");
        }
        String version = first.substring(Trace.MAGIC.length() + 1);
        if (!version.equals(Integer.toString(Trace.VERSION))) {
            throw in.error("trace format version '" + version + "' is not known (this workbench reads version "
                           + Trace.VERSION + ")");
        }
        Map<String, Integer> seen = new HashMap<>();
        int platformLine = 1;
        int chipLine = 1;
        while (true) {
            if (!nextDirective()) break;
            String line = in.text();
            String word = keyword(line);
            String rest = rest(line);
            if (!word.equals("tick") && !word.equals("node") && !word.equals("absent") && !word.equals("link")) {
                header.comments.addAll(takeComments());
            }
            switch (word) {
                case "tick":
                    pendingTick = true;
                    break;
                case "title":
                    header.title = rest;
                    break;
                case "interval-ms":
                    header.intervalMs = parseInt(rest, "interval-ms", 1, Integer.MAX_VALUE);
                    break;
                case "prop": {
                    int sp = rest.indexOf(' ');
                    String name = sp < 0 ? rest : rest.substring(0, sp);
                    if (!name.equals("ro.board.platform") && !name.equals("ro.chipname")) {
                        throw in.error("unknown property '" + name + "' (the library reads ro.board.platform and ro.chipname)");
                    }
                    if (header.props.containsKey(name)) throw in.error("property " + name + " given twice");
                    String value = "";
                    if (sp >= 0) {
                        ByteArrayOutputStream v = new ByteArrayOutputStream();
                        String err = Escape.decode(in.line, 5 + sp + 1, in.length, v);
                        if (err != null) throw in.error(err);
                        value = v.toString(java.nio.charset.StandardCharsets.ISO_8859_1);
                        if (value.indexOf('\n') >= 0 || value.indexOf('\r') >= 0 || value.indexOf('\0') >= 0) {
                            throw in.error("a property value cannot hold a newline, carriage return or NUL");
                        }
                    }
                    header.props.put(name, value);
                    if (name.equals("ro.board.platform")) platformLine = in.number;
                    else chipLine = in.number;
                    break;
                }
                case "param": {
                    String[] p = rest.split(" ", -1);
                    if (p.length != 2) throw in.error("param needs two numbers: TRIGGER_LIMIT GPU_HEAVY_LIMIT");
                    header.param = new Limits(parseInt(p[0], "trigger limit", Integer.MIN_VALUE, Integer.MAX_VALUE),
                                              parseInt(p[1], "gpu heavy limit", Integer.MIN_VALUE, Integer.MAX_VALUE));
                    break;
                }
                case "init":
                    if (!rest.equals("manual")) throw in.error("the only init directive is 'init manual'");
                    header.initManual = true;
                    break;
                case "checked":
                    if (!rest.isEmpty()) throw in.error("'checked' takes no argument");
                    header.checked = true;
                    break;
                case "label": {
                    String why = header.labels.add(rest.split(" ", -1));
                    if (why != null) throw in.error(why);
                    break;
                }
                case "node":
                case "absent":
                case "link": {
                    Trace.Entry e = entry(word, rest);
                    Integer before = seen.put(e.path(), e.line());
                    if (before != null) {
                        throw new BadInput(in.name, e.line(), e.path() + " is given twice in the header (first on line " + before + ")");
                    }
                    header.nodes.add(e);
                    break;
                }
                case "do":
                case "expect":
                    throw in.error("'" + word + "' belongs in a tick block, after a 'tick' line");
                case "end":
                    throw in.error("the trace ends before its first tick");
                default:
                    throw unknownDirective(word);
            }
            if (pendingTick) break;
        }
        if (!pendingTick) throw new BadInput(in.name, in.number, "the trace has no tick");
        String board = header.props.getOrDefault("ro.board.platform", "");
        String chip = header.props.getOrDefault("ro.chipname", "");
        StringBuilder why = new StringBuilder();
        header.platform = Platform.of(description, board, chip, why);
        if (header.platform == null) {
            Description.Row row = description.boardRow(board);
            int line = row != null && Platform.takesChip(row) ? chipLine : platformLine;
            throw new BadInput(in.name, line, why + ": the library would stay inert on it");
        }
        headerDone = true;
        return header;
    }

    /** Reads the next tick block, or returns null after the last one. */
    @Override
    public Trace.Tick next() throws BadInput, IOException {
        header();
        if (ended) return null;
        if (!pendingTick) {
            if (!nextDirective()) {
                ended = true;
                return null;
            }
            String word = keyword(in.text());
            if (word.equals("end")) {
                finishEnd();
                return null;
            }
            if (!word.equals("tick")) throw unknownDirective(word);
        }
        pendingTick = false;

        Trace.Tick tick = new Trace.Tick();
        tick.line = in.number;
        tick.comments.addAll(takeComments());
        parseTickLine(tick, rest(in.text()));
        Map<String, Integer> seen = new HashMap<>();
        while (true) {
            if (!nextDirective()) {
                ended = true;
                break;
            }
            String line = in.text();
            String word = keyword(line);
            String rest = rest(line);
            if (word.equals("tick")) {
                pendingTick = true;
                break;
            }
            if (word.equals("end")) {
                finishEnd();
                break;
            }
            switch (word) {
                case "node":
                case "absent":
                case "link": {
                    Trace.Entry e = entry(word, rest);
                    Integer before = seen.put(e.path(), e.line());
                    if (before != null) {
                        throw new BadInput(in.name, e.line(), e.path() + " is given twice in tick " + tick.number
                                           + " (first on line " + before + ")");
                    }
                    if (tickNodes != null && !tickNodes.contains(e.path())) {
                        throw new BadInput(in.name, e.line(), "tick " + tick.number + " gives " + e.path()
                                           + ", which tick 1 does not: every tick gives the same nodes");
                    }
                    tick.entries.add(e);
                    break;
                }
                case "do":
                    tick.actions.add(action(rest));
                    break;
                case "expect":
                    tick.expectComments.addAll(takeComments());
                    if (rest.isEmpty()) throw in.error("expect needs at least one report name");
                    for (String name : rest.split(" ", -1)) {
                        int v = Trace.reportValue(name);
                        if (v < 0) throw in.error("unknown report '" + name + "' (LOAD_NORMAL, LOAD_HEAVY or GPU_HEAVY)");
                        tick.expects.add(v);
                    }
                    break;
                case "title":
                case "interval-ms":
                case "prop":
                case "param":
                case "init":
                case "checked":
                case "label":
                    throw in.error("'" + word + "' belongs in the header, before the first tick");
                default:
                    throw unknownDirective(word);
            }
        }
        if (tickNodes == null) {
            tickNodes = new LinkedHashSet<>(seen.keySet());
        } else if (seen.size() != tickNodes.size()) {
            for (String path : tickNodes) {
                if (!seen.containsKey(path)) {
                    throw new BadInput(in.name, tick.line, "tick " + tick.number + " does not give " + path
                                       + ": every tick gives each node of tick 1, as node, absent or link");
                }
            }
        }
        lastTick = tick.number;
        return tick;
    }

    private void parseTickLine(Trace.Tick tick, String rest) throws BadInput {
        String[] p = rest.split(" ", -1);
        if (p.length < 1 || p.length > 2 || p[0].isEmpty()) throw in.error("a tick line is 'tick N' or 'tick N t=MS'");
        tick.number = parseInt(p[0], "tick number", 1, Integer.MAX_VALUE);
        if (lastTick == Integer.MAX_VALUE) throw in.error("more than " + Integer.MAX_VALUE + " ticks");
        if (tick.number != lastTick + 1) {
            throw in.error("tick " + tick.number + " out of order: expected tick " + (lastTick + 1));
        }
        if (p.length == 2) {
            if (!p[1].startsWith("t=")) throw in.error("a tick line is 'tick N' or 'tick N t=MS'");
            tick.timeMs = parseLong(p[1].substring(2), "tick time");
            if (tick.timeMs < lastTime && warnings.size() < 10) {
                warnings.add(in.name + ":" + in.number + ": t=" + tick.timeMs + " is before tick " + lastTimeTick + "'s t="
                             + lastTime + ": time goes backwards (two recordings joined?)");
            }
            lastTime = tick.timeMs;
            lastTimeTick = tick.number;
        }
    }

    private void finishEnd() throws BadInput, IOException {
        if (!in.text().equals("end")) throw in.error("'end' takes no argument");
        ended = true;
        sawEnd = true;
        if (nextDirective()) throw in.error("nothing may follow 'end'");
    }

    private Trace.Action action(String rest) throws BadInput {
        String[] p = rest.split(" ", -1);
        switch (p[0]) {
            case "init":
            case "reset":
                if (p.length != 1) throw in.error("'do " + p[0] + "' takes no argument");
                return new Trace.Action(Trace.Verb.of(p[0]), null, takeComments());
            case "param":
                if (p.length != 3) throw in.error("'do param' needs two numbers: TRIGGER_LIMIT GPU_HEAVY_LIMIT");
                return new Trace.Action(Trace.Verb.PARAM,
                                        new Limits(parseInt(p[1], "trigger limit", Integer.MIN_VALUE, Integer.MAX_VALUE),
                                                   parseInt(p[2], "gpu heavy limit", Integer.MIN_VALUE, Integer.MAX_VALUE)),
                                        takeComments());
            default:
                throw in.error("unknown action 'do " + rest + "' (init, reset or param T G)");
        }
    }

    /** A node, absent or link directive, with the body of a node read up to the next directive. */
    private Trace.Entry entry(String word, String rest) throws BadInput, IOException {
        int line = in.number;
        String path = rest;
        String target = null;
        if (word.equals("link")) {
            int sp = rest.indexOf(' ');
            if (sp < 0) throw in.error("link needs a node path and a target: link PATH TARGET");
            path = rest.substring(0, sp);
            target = rest.substring(sp + 1);
        }
        if (path.isEmpty()) throw in.error(word + " needs a node path");
        if (path.indexOf(' ') >= 0) throw in.error("unexpected text after the node path");
        if (!knownNodes.contains(path)) {
            throw in.error("unknown node " + path + " (not a node the library reads)");
        }
        if (target != null) {
            String why = HostLink.check(path, target);
            if (why != null) throw in.error(why);
        }
        List<String> comments = takeComments();
        if (word.equals("absent")) return new Trace.Entry(path, Trace.Kind.ABSENT, null, null, line, comments);
        if (word.equals("link")) return new Trace.Entry(path, Trace.Kind.LINK, null, target, line, comments);
        body.reset();
        while (nextLine()) {
            if (in.length == 0) continue;
            if (in.line[0] == '#') {
                // Kept for the directive that follows, where it stands in the file.
                pending.add(in.text());
                continue;
            }
            byte c = in.line[0];
            if (c != '|' && c != ':') {
                heldLine = true;
                break;
            }
            String err = Escape.decode(in.line, 1, in.length, body);
            if (err != null) throw in.error(err);
            if (c == '|') body.write('\n');
            if (body.size() > MAX_NODE) {
                throw in.error("the body of " + path + " is longer than " + MAX_NODE + " bytes: no node the library reads is");
            }
        }
        return new Trace.Entry(path, Trace.Kind.CONTENT, body.toByteArray(), null, line, comments);
    }

    // A node body ends at the first line that is not a body line; that line is
    // held back and handed to the next caller of nextDirective().
    private boolean heldLine;

    private boolean nextLine() throws BadInput, IOException {
        if (!in.next()) return false;
        for (int i = 0; i < in.length; i++) {
            int b = in.line[i] & 0xff;
            if (b == '\r' && i == in.length - 1) {
                throw in.error("carriage return at the end of the line: the file has CRLF line ends; convert them to LF");
            }
            if (b < 0x20 || b > 0x7e) {
                throw in.error(String.format("raw byte 0x%02x at column %d: write it as \\x%02x inside a node body",
                                             b, i + 1, b));
            }
        }
        return true;
    }

    /** Moves to the next directive line, skipping comments and blank lines; false at the end of the file. */
    private boolean nextDirective() throws BadInput, IOException {
        while (true) {
            if (heldLine) {
                heldLine = false;
            } else if (!nextLine()) {
                return false;
            }
            if (in.length == 0) continue;
            if (in.line[0] == '#') {
                pending.add(in.text());
                continue;
            }
            if (in.line[0] == '|' || in.line[0] == ':') {
                throw in.error("a body line ('" + (char) in.line[0] + "') outside a node: body lines follow a 'node PATH' line");
            }
            return true;
        }
    }

    // Comment lines not yet given to a directive: they belong to the next one.
    private final List<String> pending = new ArrayList<>();

    private List<String> takeComments() {
        if (pending.isEmpty()) return List.of();
        List<String> c = List.copyOf(pending);
        pending.clear();
        return c;
    }

    private boolean sawEnd;
    private long lastTime = -1;
    private int lastTimeTick;
    private final List<String> warnings = new ArrayList<>();

    /** Doubts about the trace found so far, and at its end the missing 'end' line; each names the file and line. */
    public List<String> warnings() {
        List<String> w = new ArrayList<>(warnings);
        if (ended && !sawEnd) {
            w.add(in.name + ":" + in.number + ": no 'end' line after the last tick: was the recording cut short?");
        }
        return w;
    }

    /** The comment lines after the last directive (before 'end' or the end of the file). */
    public List<String> trailingComments() {
        return takeComments();
    }

    private BadInput unknownDirective(String word) {
        return in.error("malformed line: unknown directive '" + word + "'");
    }

    private static String keyword(String line) {
        int sp = line.indexOf(' ');
        return sp < 0 ? line : line.substring(0, sp);
    }

    private static String rest(String line) {
        int sp = line.indexOf(' ');
        return sp < 0 ? "" : line.substring(sp + 1);
    }

    private int parseInt(String s, String what, int min, int max) throws BadInput {
        long v = parseLong(s, what);
        if (v < min || v > max) throw in.error(what + " out of range: " + s);
        return (int) v;
    }

    private long parseLong(String s, String what) throws BadInput {
        try {
            if (s.startsWith("+")) throw new NumberFormatException();
            return Long.parseLong(s);
        } catch (NumberFormatException e) {
            throw in.error(what + " is not a number: '" + s + "'");
        }
    }

    @Override
    public void close() throws IOException {
        in.close();
    }
}
