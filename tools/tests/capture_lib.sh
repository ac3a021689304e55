# Shared by the capture tests: captures made from host replays.
# shellcheck shell=sh

# to_capture MARKER [FORMAT [SKIP [OTHER]]] > CAPTURE
# Writes the library's marker lines (a replay's copy, "C|PID|zelm.NAME|VALUE")
# as the kernel trace's text format prints them: a header, then one
# tracing_mark_write event a line with a task, thread id, thread group (FORMAT
# tgid; FORMAT plain leaves it out, as kernels without the option do), CPU,
# flags and a timestamp, one tick a second. Other processes' marker lines and
# other events stand between and inside the ticks. SKIP "A-B" leaves ticks A
# to B out, as tracing switched off would (their constants stay, as the
# library republishes them with the next traced tick); OTHER 1 adds a second
# process that publishes zelm counters of its own.
to_capture() {
    awk -v fmt="${2:-tgid}" -v skip="${3:-}" -v other="${4:-0}" '
    function stamp(us) { return sprintf("%d.%06d", int(us / 1000000), us % 1000000) }
    function event(task, tid, tgid, cpu, flags, text) {
        now += 3
        if (fmt == "tgid") printf "%16s-%-5d (%5s) [%03d] %s %s: %s\n", task, tid, tgid, cpu, flags, stamp(now), text
        else printf "%16s-%-5d [%03d] %s %s: %s\n", task, tid, cpu, flags, stamp(now), text
    }
    function others() {
        event("surfaceflinger", 612, 612, 1, "...1", "tracing_mark_write: B|612|onMessageReceived")
        event("<idle>", 0, "-----", 3, "d..2", "cpu_idle: state=4294967295 cpu_id=3")
        event("surfaceflinger", 612, 612, 1, "...1", "tracing_mark_write: C|612|VSYNC-sf|" (tick % 2))
        event("Binder:1376_2", 1391, 1376, 2, "...1", "tracing_mark_write: B|1376|binder transaction")
        event("RenderThread", 2211, 2190, 4, "d..3", "sched_switch: prev_comm=RenderThread prev_pid=2211 prev_prio=110 prev_state=S ==> next_comm=swapper/4 next_pid=0 next_prio=120")
        event("Binder:1376_2", 1391, 1376, 2, "...1", "tracing_mark_write: E|1376")
        event("surfaceflinger", 612, 612, 1, "...1", "tracing_mark_write: E|612")
        if (other) event("zelm-other", 4322, 4321, 6, "...1", "tracing_mark_write: C|4321|zelm.gpu_load|" tick)
    }
    BEGIN {
        if (skip != "") { split(skip, r, "-"); from = r[1] + 0; to = r[2] + 0 }
        print "# tracer: nop"
        print "#"
        print "# entries-in-buffer/entries-written: 48213/48213   #P:8"
        print "#"
        print "#                                      _-----=> irqs-off"
        print "#                                     / _----=> need-resched"
        print "#                                    | / _---=> hardirq/softirq"
        print "#                                    || / _--=> preempt-depth"
        print "#                                    ||| /     delay"
        print "#           TASK-PID    TGID   CPU#  ||||    TIMESTAMP  FUNCTION"
        print "#              | |        |      |   ||||       |         |"
        tick = 1
        now = 3215000000
        others()
    }
    {
        split($0, f, "|")
        pid = f[2]
        constant = f[3] ~ /floor|limit|heavy_freq|heavy_cores|_row$/
        off = tick >= from && tick <= to && skip != ""
        if (!off || constant) {
            event("LoadDetectMonit", pid + 23, pid, 5, "...1", "tracing_mark_write: " $0)
            if (++n % 9 == 0) event("kworker/u16:3", 1190, 1190, 5, "d..2", "sched_wakeup: comm=kworker/5:1 pid=88 prio=120 target_cpu=005")
        }
        if (f[3] == "zelm.tick_end") {
            tick++
            now = 3215000000 + (tick - 1) * 1000000 + (tick % 7) * 50
            others()
        }
    }' "$1"
}

# The scenario's platform, as --platform takes it.
scenario_platform() {
    sed -n 's/^platform  *\([^ #]*\)\( \([^ #]*\)\)\{0,1\}.*/\1 \3/p' "$1" | awk '{ print $2 == "" ? $1 : $1 "/" $2 }'
}

# Every column of ticks.csv but t_ms.
untimed() {
    cut -d, -f1,3- "$1"
}

# A summary's reports, reasons, windows, ended ticks and misses: all but its first two lines
# and what only a capture says.
reasons() {
    sed -e '1,2d' -e '/^  captured: /d' -e '/^  library log: /d' "$1"
}
