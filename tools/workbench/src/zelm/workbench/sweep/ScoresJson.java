package zelm.workbench.sweep;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import com.fasterxml.jackson.core.JsonGenerator;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.PropertyNamingStrategies;
import com.fasterxml.jackson.databind.SerializationFeature;

import zelm.workbench.trace.Limits;

/** scores.json: a corpus sweep's settings and pairs with their scores, for tools that read JSON. */
public final class ScoresJson {
    private ScoresJson() {}

    /**
     * Writes the sweep's document: TOOL (its version), the library and its
     * DEFAULTS, the grid, the workloads, settings and pairs.
     */
    public static void write(OutputStream o, String tool, String library, Limits defaults, List<Integer> triggers,
                             List<Integer> gpus,
                             List<Corpus.Workload> workloads, List<Limits> grid, List<Score.Setting> settings,
                             Score.Setting best, Score.Pair[][] scored, String[][] failures) throws IOException {
        Map<String, Object> doc = new LinkedHashMap<>();
        doc.put("tool", tool);
        doc.put("library", library);
        Map<String, Object> grid2 = new LinkedHashMap<>();
        grid2.put("trigger_limit", triggers);
        grid2.put("gpu_heavy_limit", gpus);
        doc.put("grid", grid2);
        doc.put("defaults", defaults);
        doc.put("best", new Limits(best.triggerLimit(), best.gpuHeavyLimit()));
        List<Map<String, Object>> wl = new ArrayList<>();
        for (Corpus.Workload w : workloads) {
            Map<String, Object> m = new LinkedHashMap<>();
            m.put("name", w.name);
            m.put("ticks", w.replay.ticks);
            m.put("labels", w.facts.labels.lines());
            wl.add(m);
        }
        doc.put("workloads", wl);
        doc.put("settings", settings);
        List<Map<String, Object>> ps = new ArrayList<>();
        for (int w = 0; w < workloads.size(); w++) {
            for (int s = 0; s < grid.size(); s++) {
                Map<String, Object> m = new LinkedHashMap<>();
                m.put("workload", workloads.get(w).name);
                m.put("trigger_limit", grid.get(s).triggerLimit());
                m.put("gpu_heavy_limit", grid.get(s).gpuHeavyLimit());
                m.put("failure", failures[w][s]);
                m.put("score", scored[w][s]);
                ps.add(m);
            }
        }
        doc.put("pairs", ps);
        ObjectMapper mapper = new ObjectMapper()
            .setPropertyNamingStrategy(PropertyNamingStrategies.SNAKE_CASE)
            .enable(SerializationFeature.INDENT_OUTPUT)
            .disable(JsonGenerator.Feature.AUTO_CLOSE_TARGET);
        mapper.writeValue(o, doc);
        o.write("\n".getBytes(StandardCharsets.US_ASCII));
    }
}
