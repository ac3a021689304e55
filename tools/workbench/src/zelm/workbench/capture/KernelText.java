package zelm.workbench.capture;

import java.io.IOException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.LineInput;

/**
 * Reads the kernel trace's text format, as atrace and the tracing directory's
 * "trace" file print it: one event a line, "TASK-TID (TGID) [CPU] FLAGS
 * SECONDS.MICROS: EVENT: TEXT", the thread group and the flags optional (they
 * depend on the kernel's trace options). The marker writes of atrace are the
 * "tracing_mark_write" events; of those only the counters named "zelm." are
 * kept. Every other event, and every other process's marker text, is passed
 * over; a line that is no event at all is refused, since a cut line looks so.
 */
final class KernelText {
    private KernelText() {}

    /** What atrace prints before the trace itself. */
    static final String ATRACE_HEAD = "TRACE:";

    private static final Pattern EVENT = Pattern.compile(
        "^\\s*(.*?)-(\\d+)\\s+(?:\\(\\s*(?:\\d+|-+)\\)\\s+)?\\[(\\d+)\\]\\s+(?:\\S{1,8}\\s+)?(\\d+)(?:\\.(\\d+))?:\\s+([^\\s:]+):\\s?(.*)$");
    /** The kernel's note that a CPU's buffer overflowed. */
    private static final Pattern LOST = Pattern.compile("^CPU:\\d+ \\[LOST \\d+ EVENTS\\]\\s*$");
    private static final Pattern COUNTER = Pattern.compile("^C\\|(\\d+)\\|(zelm\\.[^|]*)\\|(-?\\d{1,19})\\s*$");

    /** Whether the first line of a file looks like this format, or like systrace's HTML page that holds it. */
    static boolean looksLike(String first) {
        return first.startsWith(ATRACE_HEAD) || first.startsWith("# tracer:") || EVENT.matcher(first).matches() || html(first);
    }

    /** systrace's page: the trace's text stands in its script elements of class trace-data. */
    private static boolean html(String first) {
        String s = first.stripLeading().toLowerCase(java.util.Locale.ROOT);
        return s.startsWith("<!doctype html") || s.startsWith("<html");
    }

    private static final String DATA_OPEN = "<script class=\"trace-data\"";
    private static final String DATA_CLOSE = "</script>";

    /** The zelm counters of every process, in the order they stand; {@code warnings} gets what was lost. */
    static List<CounterEvent> read(Path file, String name, List<String> warnings) throws BadInput, IOException {
        List<CounterEvent> out = new ArrayList<>();
        // One string per counter name, however many lines name it: a long capture has millions.
        java.util.Map<String, String> names = new java.util.HashMap<>();
        long lost = 0;
        int firstLost = 0;
        try (LineInput in = new LineInput(file, name)) {
            boolean page = false;  // systrace's HTML: only the lines of its trace-data scripts are the trace
            boolean data = false;
            boolean json = false;  // a trace-data script that holds JSON (systrace's other data), passed over
            boolean fresh = false; // no line of the script read yet
            while (in.next()) {
                String line = in.text();
                // An adb that runs the command on a terminal ends each line with CR LF.
                if (line.endsWith("\r")) line = line.substring(0, line.length() - 1);
                if (in.number == 1 && html(line)) page = true;
                if (page) {
                    if (!data) {
                        int open = line.indexOf(DATA_OPEN);
                        if (open < 0) continue;
                        data = true;
                        fresh = true;
                        json = false;
                        line = line.substring(line.indexOf('>', open) + 1);
                    }
                    int close = line.indexOf(DATA_CLOSE);
                    if (close >= 0) {
                        data = false;
                        line = line.substring(0, close);
                    }
                    if (fresh && !line.isBlank()) {
                        fresh = false;
                        json = line.stripLeading().startsWith("{") || line.stripLeading().startsWith("[");
                    }
                    if (json) continue;
                }
                if (line.isBlank() || line.startsWith("#")) continue;
                if (in.number == 1 && line.startsWith(ATRACE_HEAD)) {
                    if (line.length() > ATRACE_HEAD.length()) throw compressed(in);
                    continue;
                }
                if (LOST.matcher(line).matches()) {
                    if (lost++ == 0) firstLost = in.number;
                    continue;
                }
                Matcher m = EVENT.matcher(line);
                if (!m.matches()) {
                    if (in.number == 2 && out.isEmpty() && hasBinary(in)) throw compressed(in);
                    throw in.error("not an event of the kernel trace's text format (TASK-PID [CPU] ... SECONDS: EVENT: ...):"
                                   + " a cut line? '" + shorten(line) + "'");
                }
                if (!m.group(6).equals("tracing_mark_write")) continue;
                String text = m.group(7);
                if (!text.startsWith("C|") || !text.contains("|zelm.")) continue;
                Matcher c = COUNTER.matcher(text);
                if (!c.matches()) {
                    throw in.error("a cut counter line: '" + shorten(text) + "' is not C|PID|zelm.NAME|VALUE");
                }
                long value;
                int pid;
                try {
                    value = Long.parseLong(c.group(3));
                    pid = Integer.parseInt(c.group(1));
                } catch (NumberFormatException e) {
                    throw in.error("a counter value or pid out of range: '" + shorten(text) + "'");
                }
                String counter = names.computeIfAbsent(c.group(2), k -> k);
                out.add(new CounterEvent(pid, counter, value, micros(m.group(4), m.group(5)), in.number));
            }
        }
        if (lost > 0) {
            warnings.add(name + ":" + firstLost + ": the kernel's buffer lost events " + lost
                         + " time(s) (CPU:N [LOST M EVENTS]); a tick that lost lines is refused, or shows where the counters part");
        }
        return out;
    }

    private static long micros(String seconds, String fraction) {
        long us = Long.parseLong(seconds) * 1_000_000L;
        if (fraction == null) return us;
        String f = (fraction + "000000").substring(0, 6);
        return us + Long.parseLong(f);
    }

    private static boolean hasBinary(LineInput in) {
        for (int i = 0; i < in.length; i++) {
            int c = in.line[i] & 0xff;
            if ((c < 0x20 && c != '\t') || c > 0x7e) return true;
        }
        return false;
    }

    private static BadInput compressed(LineInput in) {
        return in.error("compressed atrace output (atrace -z): take the capture without -z, or uncompress it first");
    }

    private static String shorten(String s) {
        return s.length() <= 120 ? s : s.substring(0, 117) + "...";
    }
}
