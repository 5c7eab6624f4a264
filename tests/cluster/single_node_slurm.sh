# shellcheck shell=bash
# A single-node Slurm for the cluster tests, sourced by a test script.
#
# slurm_up starts munged (as user munge), slurmctld and slurmd with a slurm.conf
# of their own, all files under the test's work folder, and waits until the one
# node is idle. Everything runs in a network namespace of this fixture's own, so
# the daemons' ports and traffic stay inside it and two fixtures never meet.
# The node is this machine under its own host name, with 4 CPUs declared so that
# 3 tasks fit on 2 cores. Slurm is taken down again on every exit of the shell.
#
# slurm_exec runs a command inside the namespace with SLURM_CONF set, so srun,
# sbatch, sinfo and scontrol find this instance; job_ended tells when a batch
# job has ended, and how.

# shellcheck source=tests/cluster/cluster_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/cluster_common.sh"

SLURM_NETNS="${FIXTURE_PREFIX}slurm"
SLURM_NODE=$(hostname -s)
slurm_daemons=()

slurm_exec() {  # CMD... : runs CMD next to this fixture's daemons
  # nsenter, unlike `ip netns exec`, keeps the machine's /sys and so the cgroup
  # mounts that slurmd looks at.
  SLURM_CONF="$SLURM_DIR/slurm.conf" nsenter --net="/run/netns/$SLURM_NETNS" "$@"
}

write_slurm_conf() {
  cat >"$SLURM_DIR/slurm.conf" <<EOF
ClusterName=lite
SlurmctldHost=$SLURM_NODE(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$SLURM_DIR/munge/socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
MpiDefault=$(lite_mpi_srun_plugin)
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MailProg=/bin/true
StateSaveLocation=$SLURM_DIR/state
SlurmdSpoolDir=$SLURM_DIR/spool
SlurmctldPidFile=$SLURM_DIR/slurmctld.pid
SlurmdPidFile=$SLURM_DIR/slurmd.pid
SlurmctldLogFile=$SLURM_DIR/slurmctld.log
SlurmdLogFile=$SLURM_DIR/slurmd.log
NodeName=$SLURM_NODE NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=lite Nodes=$SLURM_NODE Default=YES MaxTime=INFINITE State=UP
EOF
}

start_in_background() {  # NAME CMD... : a daemon in the foreground, as a child of this shell
  local name=$1
  shift
  slurm_exec "$@" >"$SLURM_DIR/$name.out" 2>&1 &
  slurm_daemons+=($!)
}

start_munged() {
  local munge_dir=$SLURM_DIR/munge
  mkdir -p "$munge_dir"
  head -c 1024 /dev/urandom >"$munge_dir/key"
  chmod 0600 "$munge_dir/key"
  chown -R munge: "$munge_dir"
  start_in_background munged setpriv --reuid=munge --regid=munge --init-groups munged --foreground \
    --key-file="$munge_dir/key" --socket="$munge_dir/socket" --pid-file="$munge_dir/pid" \
    --log-file="$munge_dir/log" --seed-file="$munge_dir/seed"
  wait_until 10 test -S "$munge_dir/socket"
}

make_slurm_namespace() {
  # The daemons resolve their addresses with AI_ADDRCONFIG, which finds nothing in
  # a namespace with only a loopback: a veth pair gives it one address of its own.
  ip netns add "$SLURM_NETNS" &&
    ip -n "$SLURM_NETNS" link set lo up &&
    ip -n "$SLURM_NETNS" link add eth0 type veth peer name eth1 &&
    ip -n "$SLURM_NETNS" addr add 10.77.0.100/24 dev eth0 &&
    ip -n "$SLURM_NETNS" link set eth0 up &&
    ip -n "$SLURM_NETNS" link set eth1 up
}

namespace_empty() {
  [ -z "$(ip netns pids "$SLURM_NETNS" 2>/dev/null)" ]
}

signal_namespace() {  # SIGNAL : every process left in the namespace
  local pids
  pids=$(ip netns pids "$SLURM_NETNS" 2>/dev/null || true)
  # shellcheck disable=SC2086 # one pid a word
  [ -z "$pids" ] || kill "-$1" $pids 2>/dev/null || true
}

slurm_down() {
  [ -e "/run/netns/$SLURM_NETNS" ] || return 0
  slurm_exec timeout 10 scontrol shutdown >/dev/null 2>&1 || true
  # munged, and whatever a test left behind, only stop when told; all of them live
  # in the namespace, so none outlives it.
  signal_namespace TERM
  wait_until 10 namespace_empty || true
  remove_namespace "$SLURM_NETNS"
  wait "${slurm_daemons[@]}" 2>/dev/null || true
  slurm_daemons=()
}

node_idle() {
  [ "$(slurm_exec timeout 5 sinfo -h -n "$SLURM_NODE" -o %T 2>/dev/null)" = idle ]
}

show_slurm_logs() {
  tail -n 20 "$SLURM_DIR"/*.log "$SLURM_DIR"/*.out "$SLURM_DIR/munge/log" 2>/dev/null || true
}

slurm_up() {  # DIR : the fixture's files go to DIR; skips the test where Slurm cannot run
  SLURM_DIR=$1
  [ "$(id -u)" = 0 ] || cluster_skip "the single-node Slurm needs root (daemons and a network namespace)"
  local tool
  for tool in munged slurmctld slurmd srun sbatch ip nsenter setpriv; do
    command -v "$tool" >/dev/null || cluster_skip "the single-node Slurm needs $tool (packages munge, slurm-wlm)"
  done
  id munge >/dev/null 2>&1 || cluster_skip "the single-node Slurm needs the user munge (package munge)"
  local error
  sweep_stale_fixtures
  cleanup_add slurm_down
  if ! error=$(make_slurm_namespace 2>&1); then
    cluster_skip "network namespaces cannot be made here: $error"
  fi
  chmod 0755 "$SLURM_DIR"
  mkdir -p "$SLURM_DIR/state" "$SLURM_DIR/spool"
  write_slurm_conf
  start_munged || { show_slurm_logs; fail "munged did not start"; }
  start_in_background slurmctld slurmctld -D -i
  start_in_background slurmd slurmd -D
  wait_until 30 node_idle || { show_slurm_logs; fail "the Slurm node did not become idle"; }
}

job_state() {  # JOB : Slurm's state of the job and its exit code, as "STATE EXIT"
  slurm_exec timeout 5 scontrol show job -o "$1" 2>/dev/null |
    sed -n 's/.*JobState=\([A-Z_]*\) .*ExitCode=\([0-9:]*\).*/\1 \2/p'
}

job_ended() {  # JOB : sets JOB_STATE
  JOB_STATE=$(job_state "$1")
  case $JOB_STATE in
    PENDING* | RUNNING* | CONFIGURING* | COMPLETING* | "") return 1 ;;
  esac
}
