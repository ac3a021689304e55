#include "bench/bench_devices.h"

#include <sys/statfs.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "detect/detector_state.h"
#include "platform/platform_profile.h"
#include "sampling/library_state.h"
#include "sampling/sampling.h"
#include "tests/support/fixture_root.h"

namespace android::bench {

namespace {

constexpr char kKgslClock[] = "/sys/class/kgsl/kgsl-3d0/gpuclk";
constexpr char kKgslBusy[] = "/sys/class/kgsl/kgsl-3d0/gpubusy";
constexpr char kMaliClock[] = "/sys/devices/platform/13900000.mali/clock";
constexpr char kMaliLoad[] = "/sys/devices/platform/13900000.mali/utilization";
constexpr char kCpu2Freq[] = "/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq";
constexpr char kCpu4Freq[] = "/sys/devices/system/cpu/cpu4/cpufreq/scaling_cur_freq";
constexpr char kCpu7Freq[] = "/sys/devices/system/cpu/cpu7/cpufreq/scaling_cur_freq";
constexpr char kKernelMax[] = "/sys/devices/system/cpu/kernel_max";
constexpr char kOnline[] = "/sys/devices/system/cpu/online";
constexpr char kProcStat[] = "/proc/stat";
constexpr char kSchedstat[] = "/proc/schedstat";
constexpr char kHeavyTask[] = "/sys/class/ulk/ulk_heavy_cpu/heavy_task_cpu";
constexpr char kBuildProp[] = "/system/build.prop";
constexpr long kTmpfsMagic = 0x01021994;

// kgsl's gpubusy is "%7d %7d\n"; the gpuclk node reports Hz, the Mali nodes
// report a percentage and MHz.
const std::vector<bench_device> kDevices = {
    {"msm8998", "eight-CPU kgsl", "msm8998", "", "7\n", 8, kKgslClock, "710000000\n", kKgslBusy,
     "  81720  166667\n", kCpu4Freq, false, true, true},
    {"msm8976", "eight-CPU kgsl, online probe", "msm8976", "", "7\n", 8, kKgslClock,
     "550000000\n", kKgslBusy, " 131072  166666\n", kCpu7Freq, true, true, false},
    {"msm8996", "four-CPU kgsl", "msm8996", "", "3\n", 4, kKgslClock, "624000000\n", kKgslBusy,
     "  97152  166666\n", kCpu2Freq, false, true, true},
    {"zorvex3200", "chip family", "zorvex", "zorvex3200", "7\n", 8, kMaliClock, "455\n",
     kMaliLoad, "87\n", kCpu4Freq, false, false, true},
};

// A small deterministic generator, so every run lays the same bytes.
struct lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
};

std::string cpu_line(const std::string& name, lcg& g, unsigned scale) {
    // user nice system idle iowait irq softirq steal guest guest_nice, in
    // ticks of 10 ms after about a day of uptime
    const unsigned user = 180000 * scale + g.next() % 90000;
    const unsigned nice = 20000 * scale + g.next() % 9000;
    const unsigned system = 110000 * scale + g.next() % 50000;
    const unsigned idle = 6100000 * scale + g.next() % 400000;
    const unsigned iowait = 2500 * scale + g.next() % 1500;
    const unsigned irq = 18000 * scale + g.next() % 7000;
    const unsigned softirq = 7000 * scale + g.next() % 4000;
    return name + " " + std::to_string(user) + " " + std::to_string(nice) + " " +
           std::to_string(system) + " " + std::to_string(idle) + " " + std::to_string(iowait) +
           " " + std::to_string(irq) + " " + std::to_string(softirq) + " 0 0 0\n";
}

testing::fixture_root& fixture() {
    static std::unique_ptr<testing::fixture_root> root = [] {
        // fixture_root makes its directory under TMPDIR: put it in tmpfs, so
        // the benchmark times the library and the system calls, not a disk.
        struct stat st;
        if (const char* dir = getenv("ZELM_BENCH_TMPDIR"); dir != nullptr && dir[0] != '\0') {
            setenv("TMPDIR", dir, 1);
        } else if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) {
            setenv("TMPDIR", "/dev/shm", 1);
        }
        auto r = std::make_unique<testing::fixture_root>();
        setenv("ZELM_ROOT", r->path().c_str(), 1);
        return r;
    }();
    return *root;
}

}  // namespace

const std::vector<bench_device>& bench_devices() { return kDevices; }

const bench_device* find_device(const std::string& name) {
    for (const bench_device& d : kDevices) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

const char* stat_source_name(stat_source source) {
    return source == STAT_HOST ? "host-proc-stat" : "fixture";
}

const std::string& bench_root() { return fixture().path(); }

bool bench_root_is_tmpfs() {
    struct statfs fs;
    return statfs(bench_root().c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kTmpfsMagic;
}

std::string rooted(const std::string& node) { return bench_root() + node; }

std::string device_proc_stat(int cpus) {
    lcg g{static_cast<uint64_t>(cpus) * 7919};
    std::string s = cpu_line("cpu ", g, static_cast<unsigned>(cpus));
    for (int cpu = 0; cpu < cpus; ++cpu) s += cpu_line("cpu" + std::to_string(cpu), g, 1);
    // One count per interrupt line the kernel knows (nr_irqs); most are zero.
    const int irqs = cpus == 8 ? 1024 : 640;
    std::string counts;
    uint64_t total = 0;
    for (int irq = 0; irq < irqs; ++irq) {
        const uint32_t r = g.next();
        uint32_t n = 0;
        if (r % 5 < 2) n = r % 100000 + (r % 3 == 0 ? 1000000 : 0);
        total += n;
        counts += " " + std::to_string(n);
    }
    s += "intr " + std::to_string(total) + counts + "\n";
    s += "ctxt 812437650\nbtime 1797955606\nprocesses 412873\nprocs_running 3\nprocs_blocked 0\n";
    s += "softirq 70182716 5 19020733 2207 3512046 0 0 6284391 18804323 1309 22557702\n";
    return s;
}

std::string device_schedstat(int cpus) {
    lcg g{static_cast<uint64_t>(cpus) * 104729};
    auto n = [&g](uint32_t mod) { return std::to_string(g.next() % mod); };
    std::string s = "version 15\ntimestamp 4316917443\n";
    const int cluster = cpus / 2;
    for (int cpu = 0; cpu < cpus; ++cpu) {
        s += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 " + n(1u << 31) + "9352 " +
             n(1u << 30) + "3117 " + n(4000000) + "\n";
        // Two domains: the CPU's cluster, then all CPUs.
        const unsigned all = (1u << cpus) - 1;
        const unsigned mine = cpu < cluster ? (1u << cluster) - 1 : all & ~((1u << cluster) - 1);
        for (int domain = 0; domain < 2; ++domain) {
            char mask[16];
            snprintf(mask, sizeof(mask), "%02x", domain == 0 ? mine : all);
            s += "domain" + std::to_string(domain) + " " + mask;
            for (int field = 0; field < 36; ++field) s += " " + (field % 4 == 3 ? "0" : n(90000));
            s += "\n";
        }
    }
    return s;
}

void lay_device(const bench_device& d, stat_source source) {
    testing::fixture_root& r = fixture();
    // Start from an empty tree so that no node of the previous device is left.
    r.remove("/sys");
    r.remove("/proc");
    r.remove("/system");

    std::string prop = "# laid by the benchmark\nro.board.platform=" + std::string(d.board) + "\n";
    if (d.chip[0] != '\0') prop += "ro.chipname=" + std::string(d.chip) + "\n";
    r.write(kBuildProp, prop);
    r.write(kKernelMax, d.kernel_max);
    r.write(d.gpu_clock_node, d.gpu_clock);
    r.write(d.gpu_load_node, d.gpu_load);
    for (int cpu = 0; cpu < 8; ++cpu) {
        r.write(cpufreq_node_table[cpu], std::to_string(cpu < 4 ? 1900800 : 2457600) + "\n");
    }
    r.write(kOnline, d.cpus == 8 ? "0-7\n" : "0-3\n");
    if (source == STAT_HOST) {
        r.symlink("/proc/stat", kProcStat);
    } else {
        r.write(kProcStat, device_proc_stat(d.cpus));
    }
    if (d.counts_schedstat) r.write(kSchedstat, device_schedstat(d.cpus));
    r.write(kHeavyTask, "6\n");

    reset_library_state();
    platform_identify();
    // No tick may report while it is timed.
    change_load_detect_parameter(INT32_MAX, INT32_MAX);
}

std::vector<std::string> tick_nodes(const bench_device& d) {
    std::vector<std::string> nodes = {d.gpu_clock_node, d.gpu_load_node};
    if (d.probes_online) nodes.push_back(kOnline);
    nodes.push_back(d.cpufreq_node);
    nodes.push_back(kProcStat);
    if (d.counts_schedstat) nodes.push_back(kSchedstat);
    if (d.reads_heavy_task) nodes.push_back(kHeavyTask);
    return nodes;
}

bool tick_completes() {
    const int32_t before = g_detector.history_pos;
    load_detect_task();
    return g_detector.history_pos != before;
}

}  // namespace android::bench
