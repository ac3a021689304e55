# The description as describe_tables prints the tables, one fact a line.
def d: if . == null then "-" else tostring end;
def load_format: {"busy_total": 1, "percent": 2}[.];
def streak: {"saturated_until_idle": 1, "consecutive": 2}[.];
def order: {"by_cpu": 1, "as_listed": 2}[.];
def cores: {"schedstat": 1, "schedstat_cpu0_7": 2, "loaded_slots": 3}[.];
.decision as $d
| "decision \($d.full_load) \($d.cpu_heavy_sum_above) \($d.window_hit_at) \($d.window_slots) \($d.history_slots) \($d.eval_interval) \($d.first_eval_counter) \($d.first_eval_above) \($d.hold_at)",
  ($d.defaults | "defaults \(.trigger_limit) \(.gpu_heavy_limit) \(.gpu_clock_floor) \(.cpu_heavy.cores) \(.cpu_heavy.freq) \(.window_floor) \(.heavy_task_floor | d)"),
  (.nodes | "nodes \(.kernel_max) \(.online) \(.stat) \(.schedstat) \(.heavy_task_cpu)", (.cpufreq[] | "cpufreq \(.)")),
  (.kinds[] | "kind \(.name) \(.slot_cpus | map(tostring) | join(",")) \(.slot_order | order) \(.gpu_clock_divisor) \(.gpu_load_format | load_format) \(.gpu_streak | streak) \(.gpu_saturated_at) \(.gpu_idle_at // 0) \(.active_cores | cores) \(.active_cores_cap)"),
  (.platforms[] | "row \(.index) \(.key) \(.name) \(.alias | d) \(.kind | d) \(.gpu_load_node | d) \(.gpu_clock_node | d) \(.gpu_clock_floor | d) \(if .cpu_heavy then "\(.cpu_heavy.place)/\(.cpu_heavy.cores)/\(.cpu_heavy.freq)" else "-" end) \(if .window_floor then "\(.window_floor.place)/\(.window_floor.khz)" else "-" end) \(if .heavy_task_floor then "\(.heavy_task_floor.place)/\(.heavy_task_floor.cpu)" else "-" end) \(.low_cpufreq_cpu | d) \(.probes_online | d)"),
  (.counters[] | "counter \(.name) \(.unit) \(.when)", (.name as $n | .bits[] | "bit \($n) \(.bit) \(.name)"), (.name as $n | .values[] | "value \($n) \(.value) \(.name) \(.meaning)"))
