# shellcheck shell=bash
# Slurm's daemons for the cluster tests, sourced by a Slurm fixture after cluster_common.sh.
#
# slurm_start starts munged (as user munge), slurmctld on the control host and one slurmd per compute
# node with a slurm.conf of their own, all files under the fixture's folder SLURM_DIR (spool, pid and log
# files one per node, by %n), and waits until every node is idle. slurm_down takes it all down again; it
# runs on every exit of the shell.
#
# The fixture that sources this file sets SLURM_DIR, SLURM_CONTROL (the control host's name),
# SLURM_NETNS (its network namespace), SLURM_NAMESPACES (every namespace a daemon runs in) and the array
# slurm_nodes, and defines slurm_host_exec HOST CMD..., which runs
# CMD on that host with SLURM_CONF set.
#
# slurm_exec runs a command on the control host, so srun, sbatch, sinfo and scontrol find this instance;
# submit_job submits a batch job, await_job waits until it has ended and tells how.

slurm_daemons=()
slurm_nodes=()  # NAME=ADDRESS of each compute node, set by the fixture
# Lines of slurm.conf for partitions listed before the default one (lite, of all nodes), set by a test.
slurm_partitions_before=()
# How long a node may not answer before slurmctld sets it down, and so ends the jobs it held: Slurm's own
# default. A fixture that loses nodes on purpose shortens it.
slurmd_timeout=300
# A job's credential lifetime in seconds, Slurm's own default. slurmd refuses a job whose credential was
# made no later than (in whole seconds) the job's last kill, so Slurm holds a requeued job back this long
# (its begin time: this plus 1 s) before it starts it again. A fixture that requeues jobs shortens it,
# rather than bring the begin time forward: a second attempt started in the second of the first one's
# kill fails to launch ("Job credential revoked") and ends FAILED 1:0.
slurm_cred_expire=120

slurm_exec() {  # CMD... : runs CMD next to this fixture's slurmctld
  slurm_host_exec "$SLURM_CONTROL" "$@"
}

slurm_require() {  # WHAT : skips the test where the machine cannot run Slurm's daemons
  [ "$(id -u)" = 0 ] || cluster_skip "$1 needs root (daemons and network namespaces)"
  local tool
  for tool in munged slurmctld slurmd srun sbatch ip nsenter setpriv unshare; do
    command -v "$tool" >/dev/null || cluster_skip "$1 needs $tool (packages munge, slurm-wlm, iproute2, util-linux)"
  done
  id munge >/dev/null 2>&1 || cluster_skip "$1 needs the user munge (package munge)"
}

write_slurm_conf() {  # CONTROL_ADDRESS
  local node names=()
  {
    cat <<EOF
ClusterName=lite
SlurmctldHost=$SLURM_CONTROL($1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$SLURM_DIR/munge/socket,cred_expire=$slurm_cred_expire
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
# Cores alone are consumed, so that jobs that ask for it share a node (memory would go whole to each job).
SelectTypeParameters=CR_Core
MpiDefault=$(lite_mpi_srun_plugin)
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
SlurmdTimeout=$slurmd_timeout
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MailProg=/bin/true
StateSaveLocation=$SLURM_DIR/state
SlurmdSpoolDir=$SLURM_DIR/spool-%n
SlurmctldPidFile=$SLURM_DIR/slurmctld.pid
SlurmdPidFile=$SLURM_DIR/slurmd-%n.pid
SlurmctldLogFile=$SLURM_DIR/slurmctld.log
SlurmdLogFile=$SLURM_DIR/slurmd-%n.log
EOF
    # 4 CPUs a node, so that 3 tasks fit on a machine of 2 cores.
    for node in "${slurm_nodes[@]}"; do
      echo "NodeName=${node%%=*} NodeAddr=${node#*=} CPUs=4 State=UNKNOWN"
      names+=("${node%%=*}")
    done
    [ ${#slurm_partitions_before[@]} = 0 ] || printf '%s\n' "${slurm_partitions_before[@]}"
    echo "PartitionName=lite Nodes=$(IFS=,; echo "${names[*]}") Default=YES MaxTime=INFINITE State=UP"
  } >"$SLURM_DIR/slurm.conf"
}

start_in_background() {  # NAME CMD... : a daemon in the foreground, as a child of this shell
  local name=$1
  shift
  "$@" >"$SLURM_DIR/$name.out" 2>&1 &
  slurm_daemons+=($!)
}

start_munged() {
  local munge_dir=$SLURM_DIR/munge
  mkdir -p "$munge_dir"
  head -c 1024 /dev/urandom >"$munge_dir/key"
  chmod 0600 "$munge_dir/key"
  chown -R munge: "$munge_dir"
  start_in_background munged slurm_exec setpriv --reuid=munge --regid=munge --init-groups munged --foreground \
    --key-file="$munge_dir/key" --socket="$munge_dir/socket" --pid-file="$munge_dir/pid" \
    --log-file="$munge_dir/log" --seed-file="$munge_dir/seed"
  wait_until 10 test -S "$munge_dir/socket"
}

namespaces_empty() {
  local namespace
  for namespace in "${SLURM_NAMESPACES[@]}"; do
    [ -z "$(ip netns pids "$namespace" 2>/dev/null)" ] || return 1
  done
}

signal_namespaces() {  # SIGNAL : every process left in the fixture's namespaces
  local namespace pids
  for namespace in "${SLURM_NAMESPACES[@]}"; do
    pids=$(ip netns pids "$namespace" 2>/dev/null || true)
    # shellcheck disable=SC2086 # one pid a word
    [ -z "$pids" ] || kill "-$1" $pids 2>/dev/null || true
  done
}

slurm_down() {
  local namespace
  [ -e "/run/netns/$SLURM_NETNS" ] || return 0
  slurm_exec timeout 10 scontrol shutdown >/dev/null 2>&1 || true
  # munged, and whatever a test left behind, only stop when told; all of them live
  # in the namespaces, so none outlives them.
  signal_namespaces TERM
  wait_until 10 namespaces_empty || true
  for namespace in "${SLURM_NAMESPACES[@]}"; do
    remove_namespace "$namespace"
  done
  wait "${slurm_daemons[@]}" 2>/dev/null || true
  slurm_daemons=()
}

nodes_idle() {
  local node
  for node in "${slurm_nodes[@]}"; do
    [ "$(slurm_exec timeout 5 sinfo -h -n "${node%%=*}" -o %T 2>/dev/null)" = idle ] || return 1
  done
}

show_slurm_logs() {
  tail -n 20 "$SLURM_DIR"/*.log "$SLURM_DIR"/*.out "$SLURM_DIR/munge/log" 2>/dev/null || true
}

slurm_start() {  # CONTROL_ADDRESS : the daemons, once the fixture's namespaces are up
  local node
  cleanup_add slurm_down
  chmod 0755 "$SLURM_DIR"
  mkdir -p "$SLURM_DIR/state"
  write_slurm_conf "$1"
  start_munged || { show_slurm_logs; fail "munged did not start"; }
  start_in_background slurmctld slurm_exec slurmctld -D -i
  for node in "${slurm_nodes[@]}"; do
    mkdir -p "$SLURM_DIR/spool-${node%%=*}"
    start_in_background "slurmd-${node%%=*}" slurm_host_exec "${node%%=*}" slurmd -D -N "${node%%=*}"
  done
  wait_until 30 nodes_idle || { show_slurm_logs; fail "the Slurm nodes did not become idle"; }
}

launcher_as_mpirun() {  # prints a folder whose mpirun starts the launcher of the MPI of LITE_MPI
  # The batch scripts start their ranks with the mpirun found first on PATH, as on a machine with the one
  # MPI; where both are installed, the plain mpirun may belong to the other one. MPICH's launcher finds
  # its helper programs beside its own path, so mpirun runs it by that path rather than linking to it.
  # One folder per MPI, so that a command given with the other LITE_MPI gets the other launcher.
  local folder
  folder=$SLURM_DIR/launcher-$(lite_mpi_flavour) || return
  if [ ! -e "$folder/mpirun" ]; then
    mkdir -p "$folder"
    printf '#!/bin/sh\nexec %q "$@"\n' "$(command -v "$(lite_mpi_launcher)")" >"$folder/mpirun.new"
    chmod 0755 "$folder/mpirun.new"
    mv "$folder/mpirun.new" "$folder/mpirun"
  fi
  echo "$folder"
}

slurmd_pid() {  # NODE : prints the pid of the node's slurmd, from its pid file, where it still runs
  local pid
  pid=$(cat "$SLURM_DIR/slurmd-$1.pid" 2>/dev/null) && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

slurmd_kill() {  # NODE : kills the node's slurmd alone, as a node loses it: its jobs' processes run on
  local pid
  pid=$(slurmd_pid "$1") || return 0
  kill -KILL "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
}

slurmd_restart() {  # NODE : the node's slurmd killed (where it runs) and started again, in the background
  slurmd_kill "$1"
  slurm_host_exec "$1" slurmd -N "$1" || return
  wait_until 10 slurmd_pid "$1" >/dev/null
}

slurm_job_environment() {  # prints NAME=VALUE a line: what a batch job needs to start the build's MPI
  lite_mpi_root_variables
  echo "PATH=$(launcher_as_mpirun):$PATH"
}

submit_job() {  # SBATCH_ARGS... : submits a batch job for the build's MPI; prints the job's id
  local job_environment
  mapfile -t job_environment < <(slurm_job_environment)
  # sbatch hands its environment to the job, and so to the launcher in the batch script.
  slurm_exec env "${job_environment[@]}" sbatch --parsable "$@"
}

await_job() {  # JOB SECONDS [FILE...] : waits until the job has ended, sets JOB_STATE; fails, showing the
  # files (the job's output), when it does not end
  wait_until "$2" job_ended "$1" ||
    fail "job $1 did not end within $2 s (last state: $JOB_STATE): $(cat "${@:3}" 2>/dev/null)"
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
