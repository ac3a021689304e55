package zelm.workbench.trace;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

import com.fasterxml.jackson.core.JsonFactory;
import com.fasterxml.jackson.core.JsonParser;
import com.fasterxml.jackson.core.JsonProcessingException;
import com.fasterxml.jackson.core.JsonToken;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.ElfSection;

/**
 * What a library says of itself: its platform table, its platform kinds, the
 * node paths it may open, its trace counters and the fixed numbers of its
 * decision, as the JSON document of its section {@value #SECTION}. The
 * workbench takes all of these from the library it works with, so a library
 * with a new board or a new counter needs no change here.
 */
public final class Description {
    public static final String SECTION = ".zelm_describe";
    /** The document's "format" this reader understands. */
    public static final int FORMAT = 1;

    /** What a platform kind decides: the slot rule, the GPU nodes' scale and format, the GPU streak's rule. */
    public record Kind(String name, List<Integer> slotCpus, long gpuClockDivisor, String gpuLoadFormat,
                       String gpuStreak, int gpuSaturatedAt, Integer gpuIdleAt, String activeCores) {}

    /** A platform's CPU-heavy rule: more than {@code cores} active cores and a frequency above {@code freq} kHz. */
    public record CpuHeavy(int place, long cores, long freq) {}

    /** A platform's load-window floor in kHz. */
    public record WindowFloor(int place, long khz) {}

    /** A platform's heavy-task floor: the heavy task's CPU must be above {@code cpu}. */
    public record HeavyTaskFloor(int place, int cpu) {}

    /**
     * One row of the platform table: a board ({@code key} "board") or a chip
     * ("chip"); fields the row does not set are null.
     */
    public record Row(int index, String key, String name, String alias, String kind, String gpuLoadNode,
                      String gpuClockNode, Long gpuClockFloor, CpuHeavy cpuHeavy, WindowFloor windowFloor,
                      HeavyTaskFloor heavyTaskFloor, Integer lowCpufreqCpu, Boolean probesOnline) {
        public boolean isBoard() {
            return "board".equals(key);
        }

        public boolean isChip() {
            return "chip".equals(key);
        }

        /** The row is named so, by its name or its alias. */
        public boolean named(String s) {
            return name.equals(s) || s.equals(alias);
        }
    }

    /** One bit of a condition counter. */
    public record Bit(int bit, String name, String meaning) {}

    /** One named value of a counter whose values are steps (zelm.tick_end's), with a phrase that completes "the tick ...". */
    public record Value(int value, String name, String meaning) {}

    /**
     * One trace counter: its full name ("zelm.gpu_load"), unit, when it is published, meaning, bits, and named
     * values (empty for a counter of amounts).
     */
    public record Counter(String name, String unit, String when, String meaning, List<Bit> bits, List<Value> values) {
        /** Published with the constants, and standing until published again. */
        public boolean constant() {
            return "constants".equals(when);
        }
    }

    /** The fixed node paths the library may open (the GPU nodes are the platform rows'). */
    public record Nodes(String kernelMax, String online, String stat, String schedstat, String heavyTaskCpu,
                        List<String> cpufreq) {}

    private final String file;
    private final Nodes nodes;
    private final List<Kind> kinds;
    private final List<Row> platforms;
    private final List<Counter> counters;
    private final Map<String, Counter> byName = new LinkedHashMap<>();
    /** Every integer of the decision by its dotted path ("defaults.cpu_heavy.cores"). */
    private final Map<String, Long> numbers = new java.util.HashMap<>();

    /** The decision's numbers the workbench compares with or shows; a description without them is refused. */
    static final List<String> REQUIRED = List.of("full_load", "cpu_heavy_sum_above", "window_hit_at", "first_eval_above",
                                                 "hold_at", "defaults.trigger_limit", "defaults.gpu_heavy_limit");

    /**
     * The condition bits the summary reads, by counter: a library that lacks one would have
     * its ticks explained as failing a condition it never published, so its description is
     * refused instead.
     */
    static final Map<String, List<String>> REQUIRED_BITS = Map.of(
        "zelm.gpu_conditions", List.of("saturated", "clock_at_floor", "idle"),
        "zelm.cpu_conditions", List.of("core_full", "sum_above", "cores_above", "freq_above"),
        "zelm.window_conditions", List.of("sum_hit", "freq_at_floor"),
        "zelm.open_conditions", List.of("window_above", "streak_above"),
        "zelm.eval_conditions", List.of("first", "held"));

    /**
     * The steps a tick ends at that a trace made from a capture ends its ticks at, by name: a library
     * that lacks one would have such ticks replayed as if they went on, so its description is refused.
     */
    static final List<String> REQUIRED_END_STEPS = List.of(Counters.END_NO_PLATFORM, Counters.END_GPU_CLOCK,
                                                           Counters.END_GPU_LOAD, Counters.END_CPU_FREQ);

    private Description(String file, Map<String, Object> decision, Nodes nodes, List<Kind> kinds, List<Row> platforms,
                        List<Counter> counters) {
        this.file = file;
        this.nodes = nodes;
        this.kinds = kinds;
        this.platforms = platforms;
        this.counters = counters;
        for (Counter c : counters) byName.put(c.name(), c);
        flatten(decision, "");
    }

    @SuppressWarnings("unchecked")
    private void flatten(Map<String, Object> m, String prefix) {
        for (Map.Entry<String, Object> e : m.entrySet()) {
            if (e.getValue() instanceof Long v) numbers.put(prefix + e.getKey(), v);
            else if (e.getValue() instanceof Map<?, ?> sub) flatten((Map<String, Object>) sub, prefix + e.getKey() + ".");
        }
    }

    /** The description of a library file; a library without one, or with a damaged one, is a BadInput naming it. */
    public static Description read(Path library) throws BadInput {
        String shown = library.toString();
        byte[] section;
        try {
            if (!Files.isRegularFile(library)) throw new BadInput(shown, 0, "library not found");
            section = ElfSection.read(library, SECTION);
        } catch (IOException e) {
            throw new BadInput(shown, 0, "unreadable: " + e.getMessage());
        }
        if (section == null) {
            throw new BadInput(shown, 0, "the library has no " + SECTION + " section: it does not describe its platforms"
                                         + " and counters (a library built before it did, or not this library)");
        }
        return parse(section, shown);
    }

    /** A description from the section's bytes (trailing NUL padding allowed); {@code shown} names its file. */
    public static Description parse(byte[] section, String shown) throws BadInput {
        int end = section.length;
        while (end > 0 && section[end - 1] == 0) end--;
        for (int i = 0; i < end; i++) {
            if (section[i] == 0) throw garbled(shown, "a NUL byte at offset " + i + " of the JSON document");
        }
        String text;
        try {
            text = StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
                .onUnmappableCharacter(CodingErrorAction.REPORT).decode(ByteBuffer.wrap(section, 0, end)).toString();
        } catch (CharacterCodingException e) {
            throw garbled(shown, "not UTF-8");
        }
        if (text.isBlank()) throw garbled(shown, "empty");
        Object doc;
        try (JsonParser p = JSON.createParser(text)) {
            p.enable(JsonParser.Feature.STRICT_DUPLICATE_DETECTION);
            if (p.nextToken() == null) throw garbled(shown, "empty");
            doc = value(p);
            if (p.nextToken() != null) throw garbled(shown, "text after the JSON document");
        } catch (JsonProcessingException e) {
            throw garbled(shown, "not valid JSON: " + e.getOriginalMessage());
        } catch (IOException e) {
            throw garbled(shown, e.getMessage());
        }
        Description d = new Shape(shown).description(doc);
        for (String key : REQUIRED) {
            if (d.decisionOrNull(key) == null) throw garbled(shown, "decision." + key + " is missing");
        }
        for (Map.Entry<String, List<String>> e : REQUIRED_BITS.entrySet()) {
            Counter c = d.counter(e.getKey());
            for (String bit : e.getValue()) {
                if (c == null || c.bits().stream().noneMatch(b -> b.name().equals(bit))) {
                    throw garbled(shown, "counter " + e.getKey() + " has no bit " + bit);
                }
            }
        }
        Counter tickEnd = d.counter(Counters.TICK_END);
        if (tickEnd == null) {
            throw new BadInput(shown, 0, "the library's description lists no counter " + Counters.TICK_END
                                         + ": a replay cannot tell its ticks apart");
        }
        checkEndSteps(tickEnd, shown);
        return d;
    }

    /**
     * zelm.tick_end's values are indexed by the value itself, 0 is the complete tick (as every tick's
     * column is read), and the steps a captured trace ends ticks at are there by name.
     */
    private static void checkEndSteps(Counter end, String shown) throws BadInput {
        String where = "counter " + end.name();
        List<Value> values = end.values();
        if (values.isEmpty()) throw garbled(shown, where + " has no values");
        Value first = values.get(0);
        if (first.value() != Counters.COMPLETE || !first.name().equals(Counters.END_COMPLETE)) {
            throw garbled(shown, where + " has no value " + Counters.END_COMPLETE + " at " + Counters.COMPLETE);
        }
        Set<String> names = new LinkedHashSet<>();
        for (int i = 0; i < values.size(); i++) {
            if (values.get(i).value() != i) {
                throw garbled(shown, where + "'s values are not 0 to " + (values.size() - 1) + " in order: "
                                     + values.get(i).value() + " at place " + i);
            }
            if (!names.add(values.get(i).name())) throw garbled(shown, where + " names two values " + values.get(i).name());
        }
        for (String step : REQUIRED_END_STEPS) {
            if (values.stream().noneMatch(v -> v.name().equals(step))) throw garbled(shown, where + " has no value " + step);
        }
    }

    private static final JsonFactory JSON = new JsonFactory();

    private static BadInput garbled(String shown, String why) {
        return new BadInput(shown, 0, "the library's " + SECTION + " section is damaged: " + why);
    }

    /** A JSON value as maps (in key order), lists, Long, String, Boolean or null. */
    private static Object value(JsonParser p) throws IOException {
        JsonToken t = p.currentToken();
        switch (t) {
            case START_OBJECT: {
                Map<String, Object> m = new LinkedHashMap<>();
                while (p.nextToken() == JsonToken.FIELD_NAME) {
                    String key = p.currentName();
                    p.nextToken();
                    m.put(key, value(p));
                }
                return m;
            }
            case START_ARRAY: {
                List<Object> l = new ArrayList<>();
                while (p.nextToken() != JsonToken.END_ARRAY) l.add(value(p));
                return l;
            }
            case VALUE_NUMBER_INT:
                if (p.getNumberType() != JsonParser.NumberType.INT && p.getNumberType() != JsonParser.NumberType.LONG) {
                    throw new IOException("the number " + p.getText() + " is out of range");
                }
                return p.getLongValue();
            case VALUE_NUMBER_FLOAT: return p.getDecimalValue();
            case VALUE_STRING: return p.getText();
            case VALUE_TRUE: return Boolean.TRUE;
            case VALUE_FALSE: return Boolean.FALSE;
            case VALUE_NULL: return null;
            default: throw new IOException("unexpected " + t);
        }
    }

    /** Checks the document's shape while it turns it into the records, naming what is wrong where. */
    private static final class Shape {
        private final String shown;

        Shape(String shown) {
            this.shown = shown;
        }

        Description description(Object doc) throws BadInput {
            Map<String, Object> top = map(doc, "the document");
            long format = number(top, "format", "the document");
            if (format != FORMAT) {
                throw new BadInput(shown, 0, "the library's " + SECTION + " section has format " + format
                                             + ", and this workbench reads format " + FORMAT);
            }
            Map<String, Object> decision = map(top.get("decision"), "decision");
            checkNumbers(decision, "decision");

            Map<String, Object> n = map(top.get("nodes"), "nodes");
            List<String> cpufreq = new ArrayList<>();
            for (Object o : list(n.get("cpufreq"), "nodes.cpufreq")) cpufreq.add(string(o, "an entry of nodes.cpufreq"));
            Nodes nodes = new Nodes(text(n, "kernel_max", "nodes"), text(n, "online", "nodes"), text(n, "stat", "nodes"),
                                    text(n, "schedstat", "nodes"), text(n, "heavy_task_cpu", "nodes"),
                                    Collections.unmodifiableList(cpufreq));

            List<Kind> kinds = new ArrayList<>();
            Set<String> kindNames = new LinkedHashSet<>();
            for (Object o : list(top.get("kinds"), "kinds")) {
                Map<String, Object> k = map(o, "an entry of kinds");
                String name = text(k, "name", "a kind");
                String where = "kind " + name;
                if (!kindNames.add(name)) throw wrong("kind " + name + " is listed twice");
                List<Integer> slots = new ArrayList<>();
                for (Object s : list(k.get("slot_cpus"), where + ".slot_cpus")) slots.add((int) integer(s, where + ".slot_cpus"));
                Object idle = k.get("gpu_idle_at");
                kinds.add(new Kind(name, Collections.unmodifiableList(slots), number(k, "gpu_clock_divisor", where),
                                   text(k, "gpu_load_format", where), text(k, "gpu_streak", where),
                                   (int) number(k, "gpu_saturated_at", where),
                                   idle == null ? null : (int) integer(idle, where + ".gpu_idle_at"),
                                   text(k, "active_cores", where)));
            }

            List<Row> rows = new ArrayList<>();
            for (Object o : list(top.get("platforms"), "platforms")) {
                Map<String, Object> r = map(o, "an entry of platforms");
                String where = "platforms[" + rows.size() + "]";
                long index = number(r, "index", where);
                if (index != rows.size()) throw wrong(where + " has index " + index);
                String key = text(r, "key", where);
                if (!key.equals("board") && !key.equals("chip")) throw wrong(where + " has key '" + key + "'");
                String kind = optionalText(r, "kind", where);
                if (kind != null && !kindNames.contains(kind)) throw wrong(where + " has kind '" + kind + "', not listed in kinds");
                rows.add(new Row(rows.size(), key, text(r, "name", where), optionalText(r, "alias", where), kind,
                                 optionalText(r, "gpu_load_node", where), optionalText(r, "gpu_clock_node", where),
                                 optionalNumber(r, "gpu_clock_floor", where), cpuHeavy(r.get("cpu_heavy"), where),
                                 windowFloor(r.get("window_floor"), where), heavyTaskFloor(r.get("heavy_task_floor"), where),
                                 optionalInt(r, "low_cpufreq_cpu", where), optionalBoolean(r, "probes_online", where)));
            }

            List<Counter> counters = new ArrayList<>();
            Set<String> counterNames = new LinkedHashSet<>();
            for (Object o : list(top.get("counters"), "counters")) {
                Map<String, Object> c = map(o, "an entry of counters");
                String name = text(c, "name", "a counter");
                String where = "counter " + name;
                if (!counterNames.add(name)) throw wrong("counter " + name + " is listed twice");
                List<Bit> bits = new ArrayList<>();
                Object b = c.get("bits");
                if (b != null) {
                    for (Object e : list(b, where + ".bits")) {
                        Map<String, Object> bit = map(e, "a bit of " + where);
                        long index = number(bit, "bit", where);
                        // A counter is a 64-bit signed value: bits 0 to 62 can be tested on any tick.
                        if (index < 0 || index > 62) throw wrong(where + " has a bit " + index + ", outside 0-62");
                        bits.add(new Bit((int) index, text(bit, "name", where + "'s bits"),
                                         text(bit, "meaning", where + "'s bits")));
                    }
                }
                List<Value> values = new ArrayList<>();
                Object vs = c.get("values");
                if (vs != null) {
                    for (Object e : list(vs, where + ".values")) {
                        Map<String, Object> value = map(e, "a value of " + where);
                        values.add(new Value((int) integer(value.get("value"), "a value of " + where),
                                             text(value, "name", where + "'s values"), text(value, "meaning", where + "'s values")));
                    }
                }
                counters.add(new Counter(name, text(c, "unit", where), text(c, "when", where), text(c, "meaning", where),
                                         Collections.unmodifiableList(bits), Collections.unmodifiableList(values)));
            }
            return new Description(shown, decision, nodes, Collections.unmodifiableList(kinds),
                                   Collections.unmodifiableList(rows), Collections.unmodifiableList(counters));
        }

        private CpuHeavy cpuHeavy(Object o, String where) throws BadInput {
            if (o == null) return null;
            Map<String, Object> m = map(o, where + ".cpu_heavy");
            return new CpuHeavy((int) number(m, "place", where + ".cpu_heavy"), number(m, "cores", where + ".cpu_heavy"),
                                number(m, "freq", where + ".cpu_heavy"));
        }

        private WindowFloor windowFloor(Object o, String where) throws BadInput {
            if (o == null) return null;
            Map<String, Object> m = map(o, where + ".window_floor");
            return new WindowFloor((int) number(m, "place", where + ".window_floor"), number(m, "khz", where + ".window_floor"));
        }

        private HeavyTaskFloor heavyTaskFloor(Object o, String where) throws BadInput {
            if (o == null) return null;
            Map<String, Object> m = map(o, where + ".heavy_task_floor");
            return new HeavyTaskFloor((int) number(m, "place", where + ".heavy_task_floor"),
                                      (int) number(m, "cpu", where + ".heavy_task_floor"));
        }

        /** Every value of the decision is an integer, null, or an object of them. */
        private void checkNumbers(Map<String, Object> m, String where) throws BadInput {
            for (Map.Entry<String, Object> e : m.entrySet()) {
                Object v = e.getValue();
                if (v instanceof Map<?, ?>) {
                    checkNumbers(map(v, where + "." + e.getKey()), where + "." + e.getKey());
                } else if (v != null && !(v instanceof Long)) {
                    throw wrong(where + "." + e.getKey() + " is not an integer");
                }
            }
        }

        @SuppressWarnings("unchecked")
        private Map<String, Object> map(Object o, String what) throws BadInput {
            if (!(o instanceof Map<?, ?>)) throw wrong(what + " is " + (o == null ? "missing" : "not an object"));
            return (Map<String, Object>) o;
        }

        @SuppressWarnings("unchecked")
        private List<Object> list(Object o, String what) throws BadInput {
            if (!(o instanceof List<?>)) throw wrong(what + " is " + (o == null ? "missing" : "not a list"));
            return (List<Object>) o;
        }

        private String string(Object o, String what) throws BadInput {
            if (!(o instanceof String)) throw wrong(what + " is not a string");
            return (String) o;
        }

        private long integer(Object o, String what) throws BadInput {
            if (!(o instanceof Long)) throw wrong(what + " is not an integer");
            long v = (Long) o;
            if (v < Integer.MIN_VALUE || v > Integer.MAX_VALUE) throw wrong(what + " is out of range");
            return v;
        }

        private String text(Map<String, Object> m, String key, String where) throws BadInput {
            Object o = m.get(key);
            if (o == null) throw wrong(where + " has no " + key);
            return string(o, where + "." + key);
        }

        private String optionalText(Map<String, Object> m, String key, String where) throws BadInput {
            Object o = m.get(key);
            return o == null ? null : string(o, where + "." + key);
        }

        private long number(Map<String, Object> m, String key, String where) throws BadInput {
            Object o = m.get(key);
            if (o == null) throw wrong(where + " has no " + key);
            if (!(o instanceof Long)) throw wrong(where + "." + key + " is not an integer");
            return (Long) o;
        }

        private Long optionalNumber(Map<String, Object> m, String key, String where) throws BadInput {
            return m.get(key) == null ? null : number(m, key, where);
        }

        private Integer optionalInt(Map<String, Object> m, String key, String where) throws BadInput {
            return m.get(key) == null ? null : (int) integer(m.get(key), where + "." + key);
        }

        private Boolean optionalBoolean(Map<String, Object> m, String key, String where) throws BadInput {
            Object o = m.get(key);
            if (o == null) return null;
            if (!(o instanceof Boolean)) throw wrong(where + "." + key + " is not true or false");
            return (Boolean) o;
        }

        private BadInput wrong(String why) {
            return garbled(shown, why);
        }
    }

    /** The library file this description was read from. */
    public String file() {
        return file;
    }

    /** The platform table's rows, in the table's order (a row's index is its place in this list). */
    public List<Row> platforms() {
        return platforms;
    }

    /** The board row of a board platform name, or null. */
    public Row boardRow(String board) {
        for (Row r : platforms) if (r.isBoard() && r.named(board)) return r;
        return null;
    }

    /** The chip row of a chip name or alias, or null. */
    public Row chipRow(String chip) {
        for (Row r : platforms) if (r.isChip() && r.named(chip)) return r;
        return null;
    }

    /** A platform kind by name, or null. */
    public Kind kind(String name) {
        for (Kind k : kinds) if (k.name().equals(name)) return k;
        return null;
    }

    public List<Kind> kinds() {
        return kinds;
    }

    /** The counters, in the order the library publishes them. */
    public List<Counter> counters() {
        return counters;
    }

    /** A counter by its full name ("zelm.gpu_load"), or null. */
    public Counter counter(String name) {
        return byName.get(name);
    }

    /**
     * A fixed number of the decision, by key ("window_hit_at"; a default by its
     * path: "defaults.trigger_limit", "defaults.cpu_heavy.cores"). A key the
     * library does not give, or gives as null, is an IllegalArgumentException.
     */
    public int decision(String key) {
        Long v = decisionOrNull(key);
        if (v == null) throw new IllegalArgumentException(file + ": the library's description gives no decision." + key);
        if (v < Integer.MIN_VALUE || v > Integer.MAX_VALUE) {
            throw new IllegalArgumentException(file + ": decision." + key + " " + v + " is out of range");
        }
        return (int) (long) v;
    }

    /** As {@link #decision}, null where the library gives none or null. */
    public Long decisionOrNull(String key) {
        return numbers.get(key);
    }

    public Nodes nodes() {
        return nodes;
    }
}
