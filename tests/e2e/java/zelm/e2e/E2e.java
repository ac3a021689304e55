package zelm.e2e;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** Shared pieces of the end-to-end scenarios: loading, the fixture root, checks. */
final class E2e {
    private E2e() {}

    static void loadLibrary() {
        System.load(System.getProperty("zelm.library"));
    }

    static Path root() {
        String root = System.getenv("ZELM_ROOT");
        if (root == null || root.isEmpty()) throw new IllegalStateException("ZELM_ROOT is not set");
        return Path.of(root);
    }

    /** Writes a node of the fixture root at its device path. */
    static void node(String devicePath, String content) throws IOException {
        Path p = root().resolve(devicePath.substring(1));
        Files.createDirectories(p.getParent());
        Files.write(p, content.getBytes(StandardCharsets.ISO_8859_1));
    }

    static void removeNode(String devicePath) throws IOException {
        Files.deleteIfExists(root().resolve(devicePath.substring(1)));
    }

    static String procStatLine(int cpu, long busy, long idle) {
        return "cpu" + cpu + " " + busy + " 0 0 " + idle + " 0 0 0 0 0 0\n";
    }

    /**
     * An eight-CPU kgsl device ("msm8998") whose GPU is saturated at 600 MHz and
     * whose upper cluster runs at 100% from the second tick on.
     */
    static void saturatedKgslDevice() throws IOException {
        node("/system/build.prop", "ro.board.platform=msm8998\n");
        node("/sys/devices/system/cpu/kernel_max", "7\n");
        node("/sys/class/kgsl/kgsl-3d0/gpuclk", "600000000\n");
        node("/sys/class/kgsl/kgsl-3d0/gpubusy", "  1000   1000\n");
        node("/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq", "2000000\n");
        StringBuilder sched = new StringBuilder("version 15\ntimestamp 1\n");
        for (int cpu = 0; cpu < 8; cpu++) sched.append("cpu").append(cpu).append(" 0 0 0 0 0 0 0 0 0\n");
        node("/proc/schedstat", sched.toString());
        node("/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu", "7\n");
        busyProcStat(1);
    }

    /** /proc/stat of a device whose CPUs have been fully busy for `tick` ticks of 100 jiffies. */
    static void busyProcStat(long tick) throws IOException {
        StringBuilder stat = new StringBuilder("cpu  0 0 0 0 0 0 0 0 0 0\n");
        for (int cpu = 0; cpu < 8; cpu++) stat.append(procStatLine(cpu, 100 * tick, 0));
        node("/proc/stat", stat.toString());
    }

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static <T> void checkEquals(T want, T got, String what) {
        if (!want.equals(got)) throw new AssertionError(what + ": want " + want + ", got " + got);
    }

    /** A monitor listener that records the reports it receives. */
    static final class Recorder implements com.android.server.zelm.LoadDetectMonitor.ReportListener {
        final List<Integer> reports = new ArrayList<>();

        @Override
        public void onReport(com.android.server.zelm.LoadDetectMonitor monitor, int state) {
            reports.add(state);
        }
    }

    static void pass(String scenario) {
        System.out.println("e2e " + scenario + ": passed");
    }
}
