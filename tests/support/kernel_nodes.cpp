/*
 * Builds the text of /proc/stat and /proc/schedstat in two kinds: short ones from values the
 * caller gives, and device-sized ones filled by a generator seeded from the CPU count alone. The
 * elapsed run is added on top of the drawn values and never alters what is drawn, so calls with
 * the same CPU count differ just by their runs. Each draw depends on those before it, so adding,
 * dropping or reordering one changes the later bytes.
 */
#include "tests/support/kernel_nodes.h"

#include <cstdio>

namespace android::testing {

std::string nodes::cpufreq_node(int cpu) {
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_cur_freq";
}

std::string proc_stat_line(const std::string& name, const uint64_t (&counters)[10]) {
    std::string s = name;
    for (uint64_t c : counters) s += " " + std::to_string(c);
    return s + "\n";
}

std::string proc_stat_cpu_line(int cpu, uint64_t user, uint64_t idle) {
    // CPU 4 with user 100 and idle 300 gives "cpu4 100 0 0 300 0 0 0 0 0 0".
    return proc_stat_line("cpu" + std::to_string(cpu), {user, 0, 0, idle, 0, 0, 0, 0, 0, 0});
}

std::string proc_stat(const std::string& cpu_lines) {
    return "cpu  4000 0 0 4000 0 0 0 0 0 0\n" + cpu_lines +
           "intr 12345 0 0 0\nctxt 999\nbtime 1700000000\nprocesses 42\n";
}

std::string schedstat(int cpus, int offline) {
    std::string s = "version 15\ntimestamp 4295103421\n";
    for (int cpu = 0; cpu < cpus; ++cpu) {
        // An offline CPU loses both its lines; the default of -1 matches no CPU.
        if (cpu == offline) continue;
        s += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 1592470372473 186343233553 89402\n";
        s += "domain0 0" + std::to_string(cpu) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    }
    return s;
}

namespace {

// A small deterministic generator, so every run lays the same bytes.
struct lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the top 31 bits, since the low bits of such a generator repeat with short periods.
        return static_cast<uint32_t>(state >> 33);
    }
};

std::string device_cpu_line(const std::string& name, lcg& g, unsigned scale, uint64_t busy_run,
                            uint64_t idle_run) {
    // user nice system idle iowait irq softirq steal guest guest_nice, in
    // ticks of 10 ms after about a day of uptime, then the run since
    const uint64_t user = 180000 * scale + g.next() % 90000 + busy_run;
    const unsigned nice = 20000 * scale + g.next() % 9000;
    const unsigned system = 110000 * scale + g.next() % 50000;
    const uint64_t idle = 6100000 * scale + g.next() % 400000 + idle_run;
    const unsigned iowait = 2500 * scale + g.next() % 1500;
    const unsigned irq = 18000 * scale + g.next() % 7000;
    const unsigned softirq = 7000 * scale + g.next() % 4000;
    return name + " " + std::to_string(user) + " " + std::to_string(nice) + " " +
           std::to_string(system) + " " + std::to_string(idle) + " " + std::to_string(iowait) +
           " " + std::to_string(irq) + " " + std::to_string(softirq) + " 0 0 0\n";
}

// Of the run, the jiffies CPU `cpu` spent busy.
uint64_t busy_jiffies(const cpu_time_run& run, int cpu) {
    // Capped at 100 so that busy never exceeds the run and the callers' unsigned idle subtraction
    // can't wrap.
    const unsigned percent = run.busy_percent[cpu] < 100 ? run.busy_percent[cpu] : 100;
    // Multiplies before dividing and rounds down: 250 jiffies at 33 percent give 8250 / 100 = 82.
    return run.jiffies * percent / 100;
}

}  // namespace

std::string device_proc_stat(int cpus, const cpu_time_run& since) {
    lcg g{static_cast<uint64_t>(cpus) * 7919};
    uint64_t busy_all = 0;
    // busy_percent has eight entries, so cpus may be at most 8.
    for (int cpu = 0; cpu < cpus; ++cpu) busy_all += busy_jiffies(since, cpu);
    const uint64_t idle_all = since.jiffies * static_cast<uint64_t>(cpus) - busy_all;
    // The summary line draws its own values at cpus times the scale, so it isn't the sum of the
    // CPU lines; only its growth is. The space in the name gives the two spaces after "cpu".
    std::string s = device_cpu_line("cpu ", g, static_cast<unsigned>(cpus), busy_all, idle_all);
    for (int cpu = 0; cpu < cpus; ++cpu) {
        const uint64_t busy = busy_jiffies(since, cpu);
        s += device_cpu_line("cpu" + std::to_string(cpu), g, 1, busy, since.jiffies - busy);
    }
    // One count per interrupt line the kernel knows (nr_irqs); most are zero.
    const int irqs = cpus == 8 ? 1024 : 640;
    std::string counts;
    uint64_t total = 0;
    for (int irq = 0; irq < irqs; ++irq) {
        const uint32_t r = g.next();
        uint32_t n = 0;
        // About two in five interrupts get a count, and some of those a million more: r = 15 gives
        // 1000015, r = 7 gives 0.
        if (r % 5 < 2) n = r % 100000 + (r % 3 == 0 ? 1000000 : 0);
        total += n;
        counts += " " + std::to_string(n);
    }
    s += "intr " + std::to_string(total) + counts + "\n";
    s += "ctxt 812437650\nbtime 1797955606\nprocesses 412873\nprocs_running 3\nprocs_blocked 0\n";
    s += "softirq 70182716 5 19020733 2207 3512046 0 0 6284391 18804323 1309 22557702\n";
    return s;
}

std::string device_schedstat(int cpus, const cpu_time_run& since) {
    lcg g{static_cast<uint64_t>(cpus) * 104729};
    auto n = [&g](uint32_t mod) { return std::to_string(g.next() % mod); };
    std::string s = "version 15\ntimestamp 4316917443\n";
    const int cluster = cpus / 2;
    for (int cpu = 0; cpu < cpus; ++cpu) {
        // Time running and waiting (ns), and time slices run; drawn from the
        // generator last field first, the order these bytes have always had.
        const uint64_t busy = busy_jiffies(since, cpu);
        const uint64_t slices = g.next() % 4000000 + busy;
        const uint64_t waiting = (g.next() % (1u << 30)) * 10000ull + 3117;
        // A jiffy is 10 ms, so each busy one adds 10000000 ns.
        const uint64_t running = (g.next() % (1u << 31)) * 10000ull + 9352 + busy * 10000000;
        s += "cpu" + std::to_string(cpu) + " 0 0 0 0 0 0 " + std::to_string(running) + " " +
             std::to_string(waiting) + " " + std::to_string(slices) + "\n";
        // Two domains: the CPU's cluster, then all CPUs.
        const unsigned all = (1u << cpus) - 1;
        // With 8 CPUs the cluster size is 4: CPUs 0 to 3 get 0f, CPUs 4 to 7 get f0, and all is
        // ff.
        const unsigned mine = cpu < cluster ? (1u << cluster) - 1 : all & ~((1u << cluster) - 1);
        for (int domain = 0; domain < 2; ++domain) {
            char mask[16];
            snprintf(mask, sizeof(mask), "%02x", domain == 0 ? mine : all);
            s += "domain" + std::to_string(domain) + " " + mask;
            // Every fourth field is a fixed 0 and takes no draw, so a domain line uses 27 draws
            // for its 36 fields.
            for (int field = 0; field < 36; ++field) s += " " + (field % 4 == 3 ? "0" : n(90000));
            s += "\n";
        }
    }
    return s;
}

}  // namespace android::testing
