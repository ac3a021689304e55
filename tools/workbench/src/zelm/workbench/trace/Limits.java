package zelm.workbench.trace;

/** The detector's two parameters, as changeParameter(trigger_limit, gpu_heavy_limit) sets them. */
public record Limits(int triggerLimit, int gpuHeavyLimit) {
    /** What the library starts with. */
    public static final Limits LIBRARY_DEFAULTS = new Limits(3, 5);

    /** What the library described by {@code d} starts with. */
    public static Limits defaults(Description d) {
        return new Limits(d.decision("defaults.trigger_limit"), d.decision("defaults.gpu_heavy_limit"));
    }

    /** These limits with either one replaced where it is given. */
    public Limits with(Integer trigger, Integer gpu) {
        return new Limits(trigger != null ? trigger : triggerLimit, gpu != null ? gpu : gpuHeavyLimit);
    }

    public String describe() {
        return "trigger_limit " + triggerLimit + ", gpu_heavy_limit " + gpuHeavyLimit;
    }
}
