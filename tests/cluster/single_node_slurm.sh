# shellcheck shell=bash
# A single-node Slurm for the cluster tests, sourced by a test script.
#
# slurm_up starts Slurm's daemons (see slurm_daemons.sh) on one node and waits until it is idle. Everything
# runs in a network namespace of this fixture's own, so the daemons' ports and traffic stay inside it and
# two fixtures never meet. The node is this machine under its own host name. Slurm is taken down again on
# every exit of the shell.

# shellcheck source=tests/cluster/cluster_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/cluster_common.sh"
# shellcheck source=tests/cluster/slurm_daemons.sh
. "$(dirname "${BASH_SOURCE[0]}")/slurm_daemons.sh"

SLURM_NETNS="${FIXTURE_PREFIX}slurm"
SLURM_NAMESPACES=("$SLURM_NETNS")
SLURM_CONTROL=$(hostname -s)
slurm_nodes=("$SLURM_CONTROL=127.0.0.1")

slurm_host_exec() {  # HOST CMD... : every host is this machine
  shift
  # nsenter, unlike `ip netns exec`, keeps the machine's /sys and so the cgroup
  # mounts that slurmd looks at.
  SLURM_CONF="$SLURM_DIR/slurm.conf" nsenter --net="/run/netns/$SLURM_NETNS" "$@"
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

slurm_up() {  # DIR : the fixture's files go to DIR; skips the test where Slurm cannot run
  SLURM_DIR=$1
  slurm_require "the single-node Slurm"
  local error
  sweep_stale_fixtures
  if ! error=$(make_slurm_namespace 2>&1); then
    cleanup_add slurm_down
    cluster_skip "network namespaces cannot be made here: $error"
  fi
  slurm_start 127.0.0.1
}
