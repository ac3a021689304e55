package zelm.workbench.trace;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.IntUnaryOperator;

import zelm.workbench.files.BadInput;
import zelm.workbench.files.LineInput;

/**
 * The device a capture of the library's counters came from, as a trace: the
 * platform it names, and node contents that make the library read exactly
 * the inputs it published on each tick.
 */
public final class CapturedDevice {
    private CapturedDevice() {}

    /**
     * The platform of "BOARD", "BOARD/CHIP" or a chip name alone, as the library {@code d} describes it; {@code name}
     * and {@code what} say, in the message of a platform the workbench does not know,
     * where the name came from.
     */
    public static Platform platform(Description d, String given, String name, String what) throws BadInput {
        String board = given;
        String chip = "";
        int slash = given.indexOf('/');
        if (slash >= 0) {
            board = given.substring(0, slash);
            chip = given.substring(slash + 1);
        } else if (Platform.chipNames(d).contains(given) && !Platform.chipBoards(d).isEmpty()) {
            board = Platform.chipBoards(d).get(0);
            chip = given;
        }
        StringBuilder why = new StringBuilder();
        Platform p = Platform.of(d, board, chip, why);
        if (p == null) throw new BadInput(name, 0, what + ": " + why);
        return p;
    }

    /**
     * The labels of a capture, from the file beside it (FILE.labels): label
     * lines as a trace's header gives them ("label heavy from=20"), comment
     * and blank lines; none where there is no such file.
     */
    public static Labels labels(Path file, String name) throws BadInput, IOException {
        Labels l = new Labels();
        if (!Files.isRegularFile(file)) return l;
        try (LineInput in = new LineInput(file, name)) {
            while (in.next()) {
                String line = in.text().strip();
                if (line.isEmpty() || line.startsWith("#")) continue;
                if (!line.startsWith("label ")) throw in.error("not a label line (label heavy [from=S], label not-heavy, ...)");
                String why = l.add(line.substring(6).split(" ", -1));
                if (why != null) throw in.error(why);
            }
        }
        return l;
    }

    /** Jiffies a slot's /proc/stat counters grow by on each complete tick: a load of L % is L of them busy. */
    private static final long SLOT_JIFFIES = 100;
    /** The most digits a /proc/stat counter may have: the narrowest scan of a platform reads eight. */
    private static final long EIGHT_DIGITS = 99_999_999L;
    /** The widest value a node scanned with ten characters gives. */
    private static final long TEN_CHARACTERS = 9_999_999_999L;
    private static final long TEN_WITH_SIGN = -999_999_999L;

    static final String CPU_FREQ_CPU = "zelm.cpu_freq_cpu";

    /**
     * Writes the trace whose replay makes the library read, on each tick, the
     * inputs it published on the same tick of the capture: the GPU's clock and
     * load (scaled and formatted as the platform's kind gives them), the
     * frequency (in every CPU's node), /proc/stat counters whose deltas give
     * each slot's load (growing on complete ticks only, as the library reads
     * them on those only; its first tick measures since zero), the online list
     * the probe reads the CPU from, /proc/schedstat with one line per active
     * CPU (absent for -1), the heavy task's CPU. A tick that ended early gets
     * the node that ends it at the same step: the GPU clock or load absent, the
     * frequency node empty; ticks before the first initialisation (no
     * platform) run before a "do init". The detector's parameters are set as
     * the capture's constants give them, at the start and where they change.
     * An input that no node content can make the library read is refused with
     * its tick and line ({@code lineOf}).
     */
    public static void write(CounterTable t, long[] timesMs, Platform p, String title, int intervalMs, Labels labels,
                             String name, IntUnaryOperator lineOf, TraceWriter w) throws BadInput, IOException {
        Values v = new Values(t, p, name, lineOf);
        Description.Nodes nodes = p.description.nodes();
        Counters counters = t.counters();
        int noPlatform = counters.endStep(Counters.END_NO_PLATFORM);
        int atClock = counters.endStep(Counters.END_GPU_CLOCK);
        int atLoad = counters.endStep(Counters.END_GPU_LOAD);
        int atFreq = counters.endStep(Counters.END_CPU_FREQ);
        int lastStep = counters.endSteps() - 1;
        int freqCpu = v.freqCpu();
        Trace.Header h = new Trace.Header();
        h.title = title;
        h.intervalMs = intervalMs;
        h.props.put("ro.board.platform", p.board);
        if (p.chipRow != null) h.props.put("ro.chipname", p.chip);
        if (labels != null) {
            h.labels.load = labels.load;
            h.labels.gpu = labels.gpu;
        }
        h.param = new Limits((int) t.get(1, Counters.TRIGGER_LIMIT), (int) t.get(1, Counters.GPU_HEAVY_LIMIT));
        int firstPlatformTick = 1;
        while (firstPlatformTick <= t.ticks() && t.get(firstPlatformTick, Counters.TICK_END) == noPlatform) firstPlatformTick++;
        h.initManual = firstPlatformTick > 1;
        // kernel_max 5 or more reads CPU 4's frequency, less the board's low CPU's.
        h.nodes.add(Trace.Entry.content(nodes.kernelMax(), ascii((v.probe || freqCpu == 4 ? "7" : "3") + "\n")));
        w.header(h);

        List<Integer> slots = p.kind.slotCpus();
        long[] idle = new long[slots.size()];
        long[] total = new long[slots.size()];
        int last = 0;  // the last complete tick, whose readings an ended tick's nodes keep
        for (int tick = 1; tick <= t.ticks(); tick++) {
            long end = t.get(tick, Counters.TICK_END);
            if (end == noPlatform && tick >= firstPlatformTick) throw v.refuse(tick, "ended with no platform after the platform was known");
            if (end < 0 || end > lastStep) throw v.refuse(tick, "zelm.tick_end " + end + " is no step a tick ends at");
            if (end == Counters.COMPLETE) {
                v.check(tick);
                for (int s = 0; s < slots.size(); s++) {
                    total[s] += SLOT_JIFFIES;
                    idle[s] += SLOT_JIFFIES - t.get(tick, Counters.coreLoad(s));
                    if (total[s] > EIGHT_DIGITS) throw v.refuse(tick, "too many complete ticks for /proc/stat counters of eight digits");
                }
                last = tick;
            }
            Trace.Tick out = new Trace.Tick();
            out.number = tick;
            out.timeMs = timesMs[tick - 1];
            List<Trace.Entry> e = out.entries;
            long clock = last > 0 ? t.get(last, Counters.GPU_CLOCK) : 0;
            long load = last > 0 ? t.get(last, Counters.GPU_LOAD) : 0;
            long freq = last > 0 ? t.get(last, Counters.CPU_FREQ) : 0;
            int cpu = last > 0 ? (int) t.get(last, CPU_FREQ_CPU) : freqCpu;
            if (end == atClock) e.add(Trace.Entry.absent(p.gpuClockNode));
            else e.add(Trace.Entry.content(p.gpuClockNode, ascii(clock * p.kind.gpuClockDivisor() + "\n")));
            if (end == atLoad) e.add(Trace.Entry.absent(p.gpuLoadNode));
            else e.add(Trace.Entry.content(p.gpuLoadNode, gpuLoad(p, load)));
            for (String node : nodes.cpufreq()) e.add(Trace.Entry.content(node, end == atFreq ? new byte[0] : ascii(freq + "\n")));
            e.add(Trace.Entry.content(nodes.online(), ascii(online(v.probe, cpu) + "\n")));
            e.add(Trace.Entry.content(nodes.stat(), procStat(slots, idle, total)));
            long active = last > 0 ? t.get(last, Counters.ACTIVE_CORES) : 8;
            if (v.countsSchedstat && active < 0) e.add(Trace.Entry.absent(nodes.schedstat()));
            else e.add(Trace.Entry.content(nodes.schedstat(), schedstat(v.countsSchedstat ? (int) active : 8, tick)));
            long heavy = last > 0 ? t.get(last, Counters.HEAVY_TASK_CPU) : 4;
            e.add(Trace.Entry.content(nodes.heavyTaskCpu(), ascii(heavy + "\n")));
            if (tick == firstPlatformTick && h.initManual) out.actions.add(Trace.Action.init());
            if (tick > 1 && (t.get(tick, Counters.TRIGGER_LIMIT) != t.get(tick - 1, Counters.TRIGGER_LIMIT)
                             || t.get(tick, Counters.GPU_HEAVY_LIMIT) != t.get(tick - 1, Counters.GPU_HEAVY_LIMIT))) {
                out.actions.add(Trace.Action.param(new Limits((int) t.get(tick, Counters.TRIGGER_LIMIT),
                                                              (int) t.get(tick, Counters.GPU_HEAVY_LIMIT))));
            }
            w.tick(out);
        }
        w.end(List.of());
    }

    private static byte[] gpuLoad(Platform p, long load) {
        if (p.kind.gpuLoadFormat().equals(SyntheticDevice.BUSY_TOTAL)) return ascii(String.format("%7d %7d\n", load * 10_000, 1_000_000));
        return ascii(load + "\n");
    }

    /** The online list whose bytes the probe reads {@code cpu} from (byte 2, and byte 4 after a 3). */
    private static String online(boolean probe, int cpu) {
        if (!probe) return "0-7";
        if (cpu < 3) return "0-" + cpu;
        return cpu == 7 ? "0-3,7" : "0-3," + cpu + "-7";
    }

    /** /proc/stat with a line for each CPU up to the highest slot's, in order; the slots' counters as given. */
    private static byte[] procStat(List<Integer> slots, long[] idle, long[] total) {
        int cpus = 4;
        for (int c : slots) cpus = Math.max(cpus, c + 1);
        long[] busy = new long[cpus];
        long[] idleOf = new long[cpus];
        for (int c = 0; c < cpus; c++) {
            busy[c] = 1000 + 37L * c;
            idleOf[c] = 50_000 + 211L * c;
        }
        for (int s = 0; s < slots.size(); s++) {
            busy[slots.get(s)] = total[s] - idle[s];
            idleOf[slots.get(s)] = idle[s];
        }
        long sumBusy = 0;
        long sumIdle = 0;
        for (int c = 0; c < cpus; c++) {
            sumBusy += busy[c];
            sumIdle += idleOf[c];
        }
        StringBuilder sb = new StringBuilder(512);
        sb.append("cpu  ").append(sumBusy).append(" 0 0 ").append(sumIdle).append(" 0 0 0 0 0 0\n");
        for (int c = 0; c < cpus; c++) {
            sb.append("cpu").append(c).append(' ').append(busy[c]).append(" 0 0 ").append(idleOf[c]).append(" 0 0 0 0 0 0\n");
        }
        sb.append("intr 0\nctxt 0\nbtime 1700000000\nprocesses 1\nprocs_running 1\nprocs_blocked 0\n");
        return ascii(sb.toString());
    }

    /** Lines the count reads as CPUs: one a CPU, each short enough to be one piece of its reads. */
    private static byte[] schedstat(int active, int tick) {
        StringBuilder sb = new StringBuilder("version 15\ntimestamp ").append(4_294_937_296L + tick).append('\n');
        for (int c = 0; c < active; c++) sb.append("cpu").append(c).append(" 0 0 0 0 0 0 0 0 0\n");
        return ascii(sb.toString());
    }

    private static byte[] ascii(String s) {
        return s.getBytes(StandardCharsets.US_ASCII);
    }

    /** The checks of a capture's inputs against what node contents can give. */
    private static final class Values {
        final CounterTable t;
        final Platform p;
        final String name;
        final IntUnaryOperator lineOf;
        final boolean probe;
        final boolean countsSchedstat;
        final int activeCap;

        Values(CounterTable t, Platform p, String name, IntUnaryOperator lineOf) {
            this.t = t;
            this.p = p;
            this.name = name;
            this.lineOf = lineOf;
            this.probe = Boolean.TRUE.equals(p.boardRow.probesOnline());
            String counted = p.kind.activeCores();
            this.countsSchedstat = counted.startsWith("schedstat");
            // The count stops at the kind's CPUs: four where every cpu word counts, eight for cpu0 to cpu7.
            this.activeCap = counted.equals("schedstat") ? p.kind.slotCpus().size() : 8;
        }

        BadInput refuse(int tick, String why) {
            return new BadInput(name, lineOf.applyAsInt(tick), "tick " + tick + ": " + why);
        }

        /** The CPU whose frequency node the library reads on every complete tick (fixed by kernel_max off the probing boards). */
        int freqCpu() throws BadInput {
            int cpu = -1;
            Integer low = p.boardRow.lowCpufreqCpu();
            for (int tick = 1; tick <= t.ticks(); tick++) {
                if (!t.complete(tick)) continue;
                int c = (int) t.get(tick, CPU_FREQ_CPU);
                if (probe) {
                    if (c == 3 || c < 0 || c > 7) {
                        throw refuse(tick, "zelm.cpu_freq_cpu " + c + ": no online list makes the probe of " + p.board
                                     + " choose it (it gives 0-2 or 4-7)");
                    }
                    continue;
                }
                if (c != 4 && (low == null || c != low)) {
                    throw refuse(tick, "zelm.cpu_freq_cpu " + c + ": " + p.describe() + " reads CPU 4's frequency or CPU "
                                 + low + "'s, no other");
                }
                if (cpu >= 0 && c != cpu) {
                    throw refuse(tick, "zelm.cpu_freq_cpu " + c + " after " + cpu + ": on " + p.describe()
                                 + " kernel_max, read once at initialisation, fixes it");
                }
                cpu = c;
            }
            return cpu < 0 ? 4 : cpu;
        }

        void check(int tick) throws BadInput {
            long max = 0;
            long sum = 0;
            int loaded = 0;
            int slots = p.kind.slotCpus().size();
            for (int s = 0; s < slots; s++) {
                long l = t.get(tick, Counters.coreLoad(s));
                if (l < 0 || l > 100) throw refuse(tick, Counters.coreLoad(s) + " " + l + ": a slot's load is 0 to 100");
                max = Math.max(max, l);
                sum += l;
                if (l >= 1) loaded++;
            }
            if (t.get(tick, Counters.MAX_LOAD) != max || t.get(tick, Counters.SUM_LOAD) != sum) {
                throw refuse(tick, "zelm.max_load " + t.get(tick, Counters.MAX_LOAD) + " and zelm.sum_load "
                             + t.get(tick, Counters.SUM_LOAD) + " are not the maximum and sum of the slots' loads (" + max + ", " + sum + ")");
            }
            long active = t.get(tick, Counters.ACTIVE_CORES);
            if (!countsSchedstat && active != loaded) {
                throw refuse(tick, "zelm.active_cores " + active + ": on " + p.describe() + " it is the slots loaded 1 % or more ("
                             + loaded + ")");
            }
            if (countsSchedstat && (active < -1 || active > activeCap)) {
                throw refuse(tick, "zelm.active_cores " + active + ": /proc/schedstat counts -1 to " + activeCap + " CPUs on "
                             + p.describe());
            }
            long clock = t.get(tick, Counters.GPU_CLOCK);
            long divisor = p.kind.gpuClockDivisor();
            boolean clockFits = clock != -1 && Math.abs(clock) <= TEN_CHARACTERS / divisor
                                && clock * divisor >= TEN_WITH_SIGN && clock * divisor <= TEN_CHARACTERS;
            if (!clockFits) throw refuse(tick, "zelm.gpu_clock " + clock + ": the clock node's ten characters cannot give it");
            long load = t.get(tick, Counters.GPU_LOAD);
            boolean busyTotal = p.kind.gpuLoadFormat().equals(SyntheticDevice.BUSY_TOTAL);
            if (busyTotal ? load < 0 || load > 100 : load < TEN_WITH_SIGN || load > TEN_CHARACTERS || load == 333) {
                throw refuse(tick, "zelm.gpu_load " + load + ": the load node cannot give it");
            }
            long freq = t.get(tick, Counters.CPU_FREQ);
            if (freq < TEN_WITH_SIGN || freq > TEN_CHARACTERS || freq == -1) {
                throw refuse(tick, "zelm.cpu_freq " + freq + ": the frequency node's ten characters cannot give it");
            }
            long heavy = t.get(tick, Counters.HEAVY_TASK_CPU);
            if (t.get(tick, Counters.HEAVY_TASK_FLOOR) == 0 && heavy != 4) {
                throw refuse(tick, "zelm.heavy_task_cpu " + heavy + ": where the heavy-task floor is 0 the node is not read (4)");
            }
            if (heavy < Integer.MIN_VALUE || heavy > Integer.MAX_VALUE) throw refuse(tick, "zelm.heavy_task_cpu " + heavy + " is no int");
        }
    }
}
