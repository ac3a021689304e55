package zelm.workbench.trace;

/**
 * What a workload should make the detector do, as a person knows it: heavy or
 * not (LOAD_HEAVY), GPU-heavy or not (GPU_HEAVY), each optionally from a
 * second on. A sweep over a corpus scores each setting against them. An
 * aspect left unlabelled is not judged.
 */
public final class Labels {
    /** One aspect: whether it should be reported, and from when on (ms since the first tick). */
    public record Aspect(boolean heavy, long fromMs) {}

    public Aspect load;  // LOAD_HEAVY; null: not labelled
    public Aspect gpu;   // GPU_HEAVY; null: not labelled

    public boolean isEmpty() {
        return load == null && gpu == null;
    }

    /**
     * Takes one label line's words after "label" (heavy [from=S], not-heavy,
     * gpu-heavy [from=S], not-gpu-heavy); the result is null, or what is
     * wrong with the line.
     */
    String add(String[] words) {
        if (words.length < 1 || words.length > 2) return usage();
        String kind = words[0];
        boolean isGpu = kind.equals("gpu-heavy") || kind.equals("not-gpu-heavy");
        boolean heavy = kind.equals("heavy") || kind.equals("gpu-heavy");
        if (!isGpu && !heavy && !kind.equals("not-heavy")) return "unknown label '" + kind + "': " + usage();
        long from = 0;
        if (words.length == 2) {
            if (!heavy) return "'" + kind + "' takes no from=: a workload that should not be reported is judged throughout";
            if (!words[1].startsWith("from=")) return usage();
            from = seconds(words[1].substring(5));
            if (from < 0) return "from= takes seconds since the first tick (e.g. from=12 or from=2.5), not '"
                                 + words[1].substring(5) + "'";
        }
        if ((isGpu ? gpu : load) != null) {
            return "a second label of " + (isGpu ? "the GPU (gpu-heavy or not-gpu-heavy)" : "the load (heavy or not-heavy)");
        }
        Aspect a = new Aspect(heavy, from);
        if (isGpu) gpu = a;
        else load = a;
        return null;
    }

    private static String usage() {
        return "label heavy [from=SECONDS], label not-heavy, label gpu-heavy [from=SECONDS] or label not-gpu-heavy";
    }

    /** Whole or decimal seconds (at most three decimals) as ms, or -1. */
    private static long seconds(String s) {
        if (!s.matches("[0-9]{1,9}(\\.[0-9]{1,3})?")) return -1;
        int dot = s.indexOf('.');
        long whole = Long.parseLong(dot < 0 ? s : s.substring(0, dot));
        long ms = 0;
        if (dot >= 0) ms = Long.parseLong((s.substring(dot + 1) + "00").substring(0, 3));
        return whole * 1000 + ms;
    }

    /** The label lines, in the order written: load, then GPU. */
    public java.util.List<String> lines() {
        java.util.List<String> out = new java.util.ArrayList<>();
        if (load != null) out.add(line(load, "heavy", "not-heavy"));
        if (gpu != null) out.add(line(gpu, "gpu-heavy", "not-gpu-heavy"));
        return out;
    }

    private static String line(Aspect a, String yes, String no) {
        if (!a.heavy()) return "label " + no;
        return a.fromMs() == 0 ? "label " + yes : "label " + yes + " from=" + describe(a.fromMs());
    }

    static String describe(long ms) {
        return ms % 1000 == 0 ? Long.toString(ms / 1000) : String.format(java.util.Locale.ROOT, "%d.%03d", ms / 1000, ms % 1000)
            .replaceAll("0+$", "");
    }

    /** How a person would say it: "heavy from 10 s, not GPU-heavy". */
    String describe() {
        java.util.List<String> parts = new java.util.ArrayList<>();
        if (load != null) parts.add(load.heavy() ? "heavy" + from(load) : "not heavy");
        if (gpu != null) parts.add(gpu.heavy() ? "GPU-heavy" + from(gpu) : "not GPU-heavy");
        return parts.isEmpty() ? "unlabelled" : String.join(", ", parts);
    }

    private static String from(Aspect a) {
        return a.fromMs() == 0 ? "" : " from " + describe(a.fromMs()) + " s";
    }
}
