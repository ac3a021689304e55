#!/bin/sh
# shellcheck disable=SC2015 # pass never fails
# A corpus sweep through a real batch system: a single-node Slurm cluster on
# this machine (controller and node daemon as plain processes, their
# configuration, state, spool, logs and ports in the test's own folder, ports
# picked free at start), the bundled corpus swept through it and compared
# byte for byte with the local sweep; one task cancelled part of the way
# through leaves its other pairs without a result and nothing half-written,
# and --resume finishes them; Ctrl-C cancels the array and leaves the folder
# resumable. The cluster is stopped afterwards however the test ends: jobs
# cancelled and their steps gone first, then the daemons, each by its pid.
# The daemons run as the user who runs the test (SlurmUser, SlurmdUser: root
# in CI), whose jobs then need no change of user; as root or not, a cluster
# that cannot start is a failure, with the daemons' logs.
. "$(dirname "$0")/lib.sh"
corpus=$repo/scenarios/corpus
c=$work/cluster
mkdir -p "$c/state" "$c/spool" "$c/log"
SLURM_CONF=$c/slurm.conf
export SLURM_CONF
node=zelmnode
ctld_pid=
slurmd_pid=

# listening PORT: whether a socket listens on PORT (hex in /proc/net/tcp*).
listening() {
    hex=$(printf '%04X' "$1")
    awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
        /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# free_port: a port in 20000-59999 that nothing listens on.
free_port() {
    while :; do
        p=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
        listening "$p" || { echo "$p"; return; }
    done
}

daemon_logs() {
    for f in "$c"/log/*; do
        [ -f "$f" ] || continue
        printf '=== %s\n' "$f"
        tail -n 40 "$f"
    done
}

# our_steps: the job steps still running on our node (slurmstepd's sockets in our spool).
our_steps() {
    find "$c/spool" -maxdepth 1 -name "${node}_*" 2>/dev/null | wc -l
}

# wait_for WHAT SECONDS COMMAND...: until COMMAND succeeds, at most SECONDS.
wait_for() {
    what=$1
    n=$(($2 * 10))
    shift 2
    while ! "$@"; do
        n=$((n - 1))
        if [ $n -le 0 ]; then
            fail "$what"
            return 1
        fi
        sleep 0.1
    done
}

no_jobs() { [ -z "$(squeue --noheader 2>/dev/null)" ] && [ "$(our_steps)" = 0 ]; }

stop_cluster() {
    if [ -n "$ctld_pid" ] && kill -0 "$ctld_pid" 2>/dev/null; then
        # A shutdown leaves running steps behind: cancel the jobs and wait for their steps first.
        scancel --user="$(id -un)" 2>/dev/null
        wait_for "the cluster's jobs and steps end" 60 no_jobs
    fi
    for p in $slurmd_pid $ctld_pid; do
        kill "$p" 2>/dev/null
    done
    for p in $slurmd_pid $ctld_pid; do
        i=0
        while kill -0 "$p" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
        kill -9 "$p" 2>/dev/null
    done
    ctld_pid=
    slurmd_pid=
}

# The test's verdict, after the cluster is gone: nothing of it may be left.
end() {
    stop_cluster
    for port in $ctld_port $slurmd_port; do
        listening "$port" && fail "port $port still listened on after the test"
    done
    left=$(grep -ls -- "[/]${c#/}/slurm.conf" /proc/[0-9]*/cmdline 2>/dev/null | wc -l)
    [ "$left" = 0 ] || fail "$left processes of the test cluster left"
    [ "$(our_steps)" = 0 ] || fail "job steps left in $c/spool"
    finish
}
trap end EXIT
trap 'exit 1' INT TERM HUP

ctld_port=$(free_port)
slurmd_port=$(free_port)
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done
user=$(id -un)
# The controller must find itself under the name it is given: the short host name.
host=$(uname -n | cut -d. -f1)
cpus=$(nproc)
[ "$cpus" -gt 4 ] && cpus=4
cat > "$SLURM_CONF" <<EOF
ClusterName=zelmtest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/none
CredType=cred/none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
MailProg=/bin/true
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
StateSaveLocation=$c/state
SlurmdSpoolDir=$c/spool
SlurmctldPidFile=$c/slurmctld.pid
SlurmdPidFile=$c/slurmd.pid
SlurmctldLogFile=$c/log/slurmctld.log
SlurmdLogFile=$c/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ReturnToService=2
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
KillWait=5
MinJobAge=300
NodeName=$node NodeHostname=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=zelm Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

slurmctld -D -f "$SLURM_CONF" > "$c/log/slurmctld.out" 2>&1 < /dev/null &
ctld_pid=$!
slurmd -D -N "$node" -f "$SLURM_CONF" > "$c/log/slurmd.out" 2>&1 < /dev/null &
slurmd_pid=$!
node_idle() { [ "$(sinfo --noheader --nodes="$node" --format=%t 2>/dev/null)" = idle ]; }
if ! wait_for "the test cluster starts (its node idle within 30 s)" 30 node_idle; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "the test runs as $user (uid $(id -u)), not root: where the daemons refuse to run as $user, run it as root"
    fi
    daemon_logs
    exit 1
fi

grid="--trigger-limit 2-5 --gpu-heavy-limit 4,5,7"
# shellcheck disable=SC2086 # the grid is words
sh "$zelm" sweep "$corpus" $grid --jobs 4 --out "$work/local" > "$work/local.out" 2>&1 \
    && pass || fail "the local sweep: $(cat "$work/local.out")"

# same_outputs DIR: DIR holds the local sweep's outputs, byte for byte.
same_outputs() {
    for f in scores.csv pairs.csv scores.json heatmap.png; do
        cmp -s "$work/local/$f" "$1/$f" && pass || fail "$1/$f differs from the local sweep's"
    done
}

# 1. The whole corpus through the cluster: one job array, the same outputs.
# shellcheck disable=SC2086
if sh "$zelm" sweep "$corpus" $grid --slurm "$work/shared" --out "$work/cluster-out" \
        > "$work/cluster.out" 2> "$work/cluster.err"; then
    pass
else
    fail "the sweep through the cluster: $(cat "$work/cluster.err")"
    daemon_logs
fi
same_outputs "$work/cluster-out"
grep -q '^zelm: submitted job [0-9]*: 8 tasks over 96 pairs$' "$work/cluster.err" && pass \
    || fail "submission message: $(cat "$work/cluster.err")"
grep -q '^sweep of 8 workloads (700 ticks) x 12 settings: 96 replays in job [0-9]*, 8 tasks' "$work/cluster.out" && pass \
    || fail "head line: $(head -n 1 "$work/cluster.out")"
[ "$(find "$work/shared/results" -type f | wc -l)" = 96 ] && pass || fail "results: $(find "$work/shared/results" -type f | wc -l)"
grep -q 'task 0: done, 0 failed' "$work/shared/logs/task-0.log" && pass || fail "task 0's log: $(cat "$work/shared/logs/task-0.log")"

# 2. One task stopped part of the way through (it stalls after 5 of its 12
# pairs) and cancelled with scancel: the others finish, its 7 unfinished
# pairs have no result and nothing half-written lies in results/; the sweep
# says which and fails; --resume replays only those, and the outputs match.
s2=$work/shared2
# shellcheck disable=SC2086
ZELM_WORKBENCH_SELFTEST_TASK_STALL=3:5 sh "$zelm" sweep "$corpus" $grid --slurm "$s2" --out "$work/cancelled-out" \
    > "$work/cancel.out" 2> "$work/cancel.err" &
tool=$!
stalled() { grep -qs 'stalled on request' "$s2/logs/task-3.log"; }
others_done() { [ "$(find "$s2/results" -type f -name '[0-9]*' | wc -l)" -ge 89 ]; }
if wait_for "task 3 stalls" 120 stalled && wait_for "the other tasks finish" 120 others_done; then
    job=$(sed -n 's/^zelm: submitted job \([0-9]*\):.*/\1/p' "$work/cancel.err")
    scancel "${job}_3" && pass || fail "scancel ${job}_3"
fi
wait "$tool"
status=$?
[ "$status" = 1 ] && pass || fail "a sweep with a cancelled task ends with 1, not $status: $(cat "$work/cancel.err")"
[ "$(find "$s2/results" -type f -name '[0-9]*' | wc -l)" = 89 ] && pass || fail "results after the cancel: $(ls "$s2/results")"
[ -z "$(find "$s2/results" -name '.*')" ] && pass || fail "half-written results: $(find "$s2/results" -name '.*')"
for pair in 36 37 38 39 40; do
    [ -f "$s2/results/$pair" ] || fail "task 3's finished pair $pair has no result"
done
for pair in 41 42 43 44 45 46 47; do
    [ -f "$s2/results/$pair" ] && fail "task 3's unfinished pair $pair has a result"
done
grep -q "^zelm: FAILED .* no result: task 3 did not write one; log: $s2/logs/task-3.log$" "$work/cancel.err" && pass \
    || fail "the unfinished pairs named with their task's log: $(cat "$work/cancel.err")"
grep -q "^zelm: 7 pairs have no result; zelm sweep --resume $s2 replays them$" "$work/cancel.err" && pass \
    || fail "the resume hint: $(cat "$work/cancel.err")"
if sh "$zelm" sweep --resume "$s2" --out "$work/resumed" > "$work/resume.out" 2> "$work/resume.err"; then
    pass
else
    fail "--resume: $(cat "$work/resume.err")"
fi
grep -q '^zelm: submitted job [0-9]*: 1 tasks over 96 pairs$' "$work/resume.err" && pass \
    || fail "--resume submits the one unfinished task: $(cat "$work/resume.err")"
same_outputs "$work/resumed"

# 3. Ctrl-C while the array runs: the tool cancels it (scancel), says how to
# go on, and a resumed sweep scores the same.
s3=$work/shared3
# shellcheck disable=SC2086
ZELM_WORKBENCH_SELFTEST_TASK_STALL=0:2 env --default-signal=INT sh "$zelm" sweep "$corpus" $grid --slurm "$s3" \
    --array-throttle 2 > "$work/int.out" 2> "$work/int.err" &
tool=$!
stalled3() { grep -qs 'stalled on request' "$s3/logs/task-0.log"; }
wait_for "task 0 of the third sweep stalls" 120 stalled3 && kill -INT "$tool"
wait "$tool"
status=$?
[ "$status" = 130 ] && pass || fail "Ctrl-C ends the following tool with 130, not $status: $(cat "$work/int.err")"
grep -q "^zelm: cancelled job [0-9]*; $s3 keeps the results so far: zelm sweep --resume $s3 replays the rest$" \
    "$work/int.err" && pass || fail "the cancel message: $(cat "$work/int.err")"
wait_for "the cancelled array leaves the queue" 60 no_jobs
if sh "$zelm" sweep --resume "$s3" --out "$work/resumed3" > "$work/resume3.out" 2> "$work/resume3.err"; then
    pass
else
    fail "--resume after Ctrl-C: $(cat "$work/resume3.err")"
fi
same_outputs "$work/resumed3"
