package zelm.workbench.capture;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

import com.fasterxml.jackson.core.JsonFactory;
import com.fasterxml.jackson.core.JsonParseException;
import com.fasterxml.jackson.core.JsonParser;
import com.fasterxml.jackson.core.JsonToken;
import com.fasterxml.jackson.databind.JsonNode;
import com.fasterxml.jackson.databind.ObjectMapper;

import zelm.workbench.files.BadInput;
import zelm.workbench.trace.Counters;

/**
 * Reads the trace-event JSON the workbench writes as trace.json: counter
 * events ("ph":"C") named "zelm.", each with its value in args.value. That
 * file writes a counter only where its value changes or where the tick before
 * did not publish it, and zelm.tick_end on every tick, first among the tick's
 * counters. So a tick starts at each zelm.tick_end, and a counter of a
 * complete tick that is not written there held the value it had on the
 * complete tick before. The ticks come out as
 * the library's marker gives them: constants, then the tick's counters, its
 * zelm.tick_end last.
 */
final class TraceEventJson {
    private TraceEventJson() {}

    static boolean looksLike(String first) {
        String s = first.stripLeading();
        return s.startsWith("{") || s.startsWith("[");
    }

    private static final String TICK_END = Counters.TICK_END;

    static List<CounterEvent> read(Path file, String name, CounterKinds kinds) throws BadInput, IOException {
        List<CounterEvent> raw = new ArrayList<>();
        ObjectMapper mapper = new ObjectMapper();
        try (InputStream in = Files.newInputStream(file); JsonParser p = new JsonFactory(mapper).createParser(in)) {
            JsonToken first = p.nextToken();
            if (first == JsonToken.START_OBJECT) {
                boolean found = false;
                while (p.nextToken() == JsonToken.FIELD_NAME) {
                    String field = p.getCurrentName();
                    JsonToken v = p.nextToken();
                    if (field.equals("traceEvents") && v == JsonToken.START_ARRAY) {
                        events(p, mapper, name, raw);
                        found = true;
                    } else {
                        p.skipChildren();
                    }
                }
                if (!found) throw new BadInput(name, 1, "a JSON object without traceEvents: not a trace-event file");
            } else if (first == JsonToken.START_ARRAY) {
                events(p, mapper, name, raw);
            } else {
                throw new BadInput(name, 1, "not a trace-event JSON file (it starts with neither { nor [)");
            }
        } catch (JsonParseException e) {
            throw new BadInput(name, e.getLocation() != null ? e.getLocation().getLineNr() : 0,
                               "malformed JSON (cut short?): " + e.getOriginalMessage());
        }
        return ticks(raw, kinds, name);
    }

    private static void events(JsonParser p, ObjectMapper mapper, String name, List<CounterEvent> out) throws IOException, BadInput {
        int n = 0;
        while (p.nextToken() == JsonToken.START_OBJECT) {
            n++;
            int line = p.getTokenLocation().getLineNr();
            JsonNode e = mapper.readTree(p);
            JsonNode ph = e.get("ph");
            JsonNode counter = e.get("name");
            if (ph == null || !"C".equals(ph.asText()) || counter == null || !counter.asText().startsWith(Counters.PREFIX)) continue;
            JsonNode value = e.path("args").get("value");
            JsonNode ts = e.get("ts");
            JsonNode pid = e.get("pid");
            if (value == null || !value.canConvertToLong() || !value.isIntegralNumber() || ts == null || !ts.isNumber()
                || pid == null || !pid.canConvertToInt()) {
                throw new BadInput(name, line, "event " + n + " (" + counter.asText()
                                   + "): a counter event needs a whole args.value, a ts and a pid");
            }
            out.add(new CounterEvent(pid.asInt(), counter.asText(), value.asLong(), Math.round(ts.asDouble()), line));
        }
        if (p.currentToken() != JsonToken.END_ARRAY) {
            throw new BadInput(name, p.getTokenLocation().getLineNr(), "traceEvents holds something that is not an event");
        }
    }

    /** The events in the marker's order, each tick's unchanged counters written out again (see above). */
    private static List<CounterEvent> ticks(List<CounterEvent> raw, CounterKinds kinds, String name) throws BadInput {
        List<CounterEvent> out = new ArrayList<>();
        Map<Integer, Map<String, CounterEvent>> held = new HashMap<>();  // per pid: the last complete tick's counters
        Map<Integer, List<CounterEvent>> open = new HashMap<>();        // per pid: the tick being gathered
        for (CounterEvent e : raw) {
            List<CounterEvent> tick = open.get(e.pid());
            if (e.name().equals(TICK_END)) {
                if (tick != null) flush(tick, held.computeIfAbsent(e.pid(), k -> new HashMap<>()), kinds, out, name);
                tick = new ArrayList<>();
                open.put(e.pid(), tick);
            }
            if (tick == null) {
                out.add(e);  // before the first tick: left as it stands, for the reader to judge
                continue;
            }
            tick.add(e);
        }
        for (Map.Entry<Integer, List<CounterEvent>> e : open.entrySet()) {
            flush(e.getValue(), held.computeIfAbsent(e.getKey(), k -> new HashMap<>()), kinds, out, name);
        }
        return out;
    }

    private static void flush(List<CounterEvent> tick, Map<String, CounterEvent> held, CounterKinds kinds, List<CounterEvent> out,
                              String name) throws BadInput {
        CounterEvent end = tick.get(0);
        Map<String, CounterEvent> given = new java.util.LinkedHashMap<>();
        for (CounterEvent e : tick.subList(1, tick.size())) {
            // A file whose ticks cannot be told apart would read as fewer, longer ticks: refused instead.
            if (e.micros() != end.micros()) {
                throw new BadInput(name, e.line(), e.name() + " at ts " + e.micros() + " after a zelm.tick_end at ts "
                                   + end.micros() + " with no zelm.tick_end of its own: a trace-event file that does not "
                                   + "write zelm.tick_end on every tick cannot be split into ticks");
            }
            given.put(e.name(), e);
        }
        for (CounterEvent e : given.values()) if (kinds.constant(e.name())) out.add(e);
        if (end.value() == Counters.COMPLETE) {
            for (String n : kinds.everyComplete()) {
                CounterEvent e = given.get(n);
                if (e == null && held.containsKey(n)) {
                    CounterEvent h = held.get(n);
                    e = new CounterEvent(end.pid(), n, h.value(), end.micros(), end.line());
                }
                if (e != null) {
                    out.add(e);
                    held.put(n, e);
                }
            }
        }
        for (CounterEvent e : given.values()) {
            if (!kinds.constant(e.name()) && (end.value() != Counters.COMPLETE || !kinds.everyComplete().contains(e.name()))) out.add(e);
        }
        out.add(end);
    }
}
