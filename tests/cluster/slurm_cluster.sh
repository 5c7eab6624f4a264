# shellcheck shell=bash
# A Slurm cluster of simulated hosts for the cluster tests, sourced by a test script.
#
# cluster_up K DIR brings up the simulated hosts h0 and h1..hK (see simulated_hosts.sh) and Slurm's
# daemons on them (see slurm_daemons.sh): slurmctld on h0, one slurmd on each of h1..hK, the compute
# nodes hN known to slurm.conf by name and address, and one munged for all. Every daemon, and every job
# step it starts, runs in its host's network namespace under the host's name (a UTS namespace of its
# own) with a hosts file of the cluster's names (a mount namespace of its own, so the machine's
# /etc/hosts stays as it is). The fixture's files live in DIR, which all hosts share as a cluster's
# nodes share a network file system; each host reads slurm.conf from a folder of its own, beside an
# mpi.conf that gives the host's job steps a temporary folder of their own (srun's PMIx plugin names its
# folders by job and step only, and the hosts of one machine share its /tmp). Everything is taken down
# again on every exit of the shell.

# shellcheck source=tests/cluster/simulated_hosts.sh
. "$(dirname "${BASH_SOURCE[0]}")/simulated_hosts.sh"
# shellcheck source=tests/cluster/slurm_daemons.sh
. "$(dirname "${BASH_SOURCE[0]}")/slurm_daemons.sh"

SLURM_CONTROL=h0
# A job that held a lost node ends only once slurmctld has set the node down.
slurmd_timeout=10
SLURM_NETNS=${HOSTS_PREFIX}h0

slurm_host_exec() {  # HOST CMD... : runs CMD on the simulated host
  local host=$1
  shift
  # nsenter, unlike `ip netns exec`, keeps the machine's /sys and so the cgroup mounts that slurmd looks
  # at. The hosts file is mounted over /etc/hosts only inside the command's own mount namespace, and
  # without a record in the machine's /run/mount (-n).
  # shellcheck disable=SC2016 # expanded by the inner shell
  SLURM_CONF="$SLURM_DIR/etc-$host/slurm.conf" nsenter --net="/run/netns/$HOSTS_PREFIX$host" \
    unshare --uts --mount --propagation private \
    sh -c 'hostname "$0" && mount -n --bind "$1" /etc/hosts && shift && exec "$@"' \
    "$host" "$SLURM_DIR/hosts" "$@"
}

write_host_conf() {  # NAME : the host's folder for slurm.conf, and its own temporary folder
  local host_conf=$SLURM_DIR/etc-$1
  mkdir -p "$host_conf" "$SLURM_DIR/tmp-$1"
  ln -s ../slurm.conf "$host_conf/slurm.conf"
  echo "PMIxCliTmpDirBase=$SLURM_DIR/tmp-$1" >"$host_conf/mpi.conf"
}

write_hosts_file() {  # NAME... : the cluster's hosts by name, and the loopback's own names
  local name
  {
    printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n'
    for name in "$@"; do
      printf '%s\t%s\n' "$(host_address "$name")" "$name"
    done
  } >"$SLURM_DIR/hosts"
  chmod 0644 "$SLURM_DIR/hosts"
}

cluster_up() {  # K DIR : h0 and the compute nodes h1..hK; skips the test where the cluster cannot run
  local count=$1 name
  SLURM_DIR=$2
  slurm_require "the simulated Slurm cluster"
  hosts_up "$count"
  SLURM_NAMESPACES=()
  slurm_nodes=()
  for name in "${hosts_names[@]}"; do
    SLURM_NAMESPACES+=("$HOSTS_PREFIX$name")
    write_host_conf "$name"
    [ "$name" = h0 ] || slurm_nodes+=("$name=$(host_address "$name")")
  done
  write_hosts_file "${hosts_names[@]}"
  slurm_start "$(host_address h0)"
}

# NODE PERCENT : the node's slurmd, and so every job it starts from then on, limited to PERCENT of one
# CPU through a cgroup of the cpu controller (cgroup v2's cpu.max at the root, or v1's CFS quota): a node
# of another speed. PERCENT "max" lifts the limit. Skips the test where no cpu controller can be written.
node_cpu_quota() {
  local node=$1 percent=$2 pid parent group
  pid=$(slurmd_pid "$node") || fail "no slurmd runs on $node"
  if grep -qw cpu /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
    parent=/sys/fs/cgroup
  elif [ -w /sys/fs/cgroup/cpu/cgroup.procs ]; then
    parent=/sys/fs/cgroup/cpu
  else
    cluster_skip "no cpu controller of cgroups to slow a node with"
  fi
  group=$parent/$HOSTS_PREFIX$node
  if [ ! -d "$group" ]; then
    [ "$parent" != /sys/fs/cgroup ] || echo +cpu >"$parent/cgroup.subtree_control" ||
      cluster_skip "the cpu controller cannot be enabled for cgroups"
    mkdir "$group" || cluster_skip "no cgroup can be made in $parent"
    # Its processes moved back out before the group goes (slurm_down, which ends them, runs later).
    cleanup_add "xargs -r -n 1 <'$group/cgroup.procs' sh -c 'echo \$0 >$parent/cgroup.procs'; rmdir '$group'"
  fi
  if [ -e "$group/cpu.max" ]; then
    if [ "$percent" = max ]; then echo "max 100000"; else echo "$((percent * 1000)) 100000"; fi >"$group/cpu.max"
  else
    echo 100000 >"$group/cpu.cfs_period_us"
    if [ "$percent" = max ]; then echo -1; else echo "$((percent * 1000))"; fi >"$group/cpu.cfs_quota_us"
  fi
  echo "$pid" >"$group/cgroup.procs"
}

signal_host() {  # SIGNAL HOST : every process on the simulated host
  local pids
  pids=$(ip netns pids "$HOSTS_PREFIX$2")
  # shellcheck disable=SC2086 # one pid a word
  [ -z "$pids" ] || kill "-$1" $pids
}
