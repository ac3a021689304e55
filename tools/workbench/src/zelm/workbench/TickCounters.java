package zelm.workbench;

import java.io.BufferedReader;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The library's trace counters of a replay (docs/trace-counters.md), tick by
 * tick: the lines "C|PID|NAME|VALUE" of its trace marker, cut after each
 * zelm.tick_end, which every tick publishes last. What comes before a tick
 * (the constants of init and changeParameter) belongs to it.
 */
final class TickCounters {
    static final String TICK_END = "zelm.tick_end";

    private final List<Map<String, Long>> ticks = new ArrayList<>();

    /** The counters of tick N (from 1), or an empty map past the last. */
    Map<String, Long> tick(int n) {
        return n >= 1 && n <= ticks.size() ? ticks.get(n - 1) : Map.of();
    }

    int ticks() {
        return ticks.size();
    }

    static TickCounters read(Path marker) throws IOException {
        TickCounters c = new TickCounters();
        if (!Files.exists(marker)) return c;
        try (BufferedReader in = Files.newBufferedReader(marker, StandardCharsets.ISO_8859_1)) {
            Map<String, Long> current = new LinkedHashMap<>();
            String line;
            while ((line = in.readLine()) != null) {
                String[] f = line.split("\\|", -1);
                if (f.length != 4 || !f[0].equals("C")) continue;
                long v;
                try {
                    v = Long.parseLong(f[3]);
                } catch (NumberFormatException e) {
                    continue;
                }
                current.put(f[2], v);
                if (f[2].equals(TICK_END)) {
                    c.ticks.add(current);
                    current = new LinkedHashMap<>();
                }
            }
        }
        return c;
    }

    /** The names whose values differ between two ticks' counters (one side's missing name included), in order. */
    static List<String> differing(Map<String, Long> a, Map<String, Long> b) {
        List<String> out = new ArrayList<>();
        for (Map.Entry<String, Long> e : a.entrySet()) if (!e.getValue().equals(b.get(e.getKey()))) out.add(e.getKey());
        for (String k : b.keySet()) if (!a.containsKey(k)) out.add(k);
        return out;
    }
}
