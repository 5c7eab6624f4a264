# shellcheck shell=bash
# Simulated hosts for the cluster tests, sourced by a test script.
#
# hosts_up K brings up K hosts h1..hK and a launch host h0 on this one machine:
# one network namespace per host, each with `lo` and an `eth0` (h0 10.77.0.10,
# hN 10.77.0.N, /24), all joined by the bridge br0 in a switch namespace. Every
# namespace is named with a prefix of this fixture's own, so two fixtures never
# meet; netns_agent maps a host name or address to its namespace. The hosts are
# taken down again on every exit of the sourcing shell.
#
# hosts_mpirun runs the launcher on h0 with netns_agent as its remote shell: the
# launcher cannot reach the hosts' addresses from the machine's own namespace.

# shellcheck source=tests/cluster/cluster_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/cluster_common.sh"

HOSTS_AGENT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/netns_agent"
HOSTS_PREFIX=$FIXTURE_PREFIX
HOSTS_SUBNET=10.77.0
hosts_names=()

host_address() {  # NAME -> its address on the simulated network
  if [ "$1" = h0 ]; then echo "$HOSTS_SUBNET.10"; else echo "$HOSTS_SUBNET.${1#h}"; fi
}

host_exec() {  # NAME CMD... : runs CMD in the host's network namespace
  local name=$1
  shift
  ip netns exec "$HOSTS_PREFIX$name" "$@"
}

hosts_down() {
  local name
  # Whatever a test left running on a host dies with it.
  for name in "${hosts_names[@]}" hsw; do
    remove_namespace "$HOSTS_PREFIX$name"
  done
  hosts_names=()
}

add_host() {  # NAME : namespace, veth pair to the bridge, address
  local name=$1
  local namespace=$HOSTS_PREFIX$name
  ip netns add "$namespace" &&
    ip -n "$namespace" link set lo up &&
    ip -n "${HOSTS_PREFIX}hsw" link add "p-$name" type veth peer name eth0 netns "$namespace" &&
    ip -n "${HOSTS_PREFIX}hsw" link set "p-$name" master br0 up &&
    ip -n "$namespace" addr add "$(host_address "$name")/24" dev eth0 &&
    ip -n "$namespace" link set eth0 up
}

make_switch() {
  ip netns add "${HOSTS_PREFIX}hsw" &&
    ip -n "${HOSTS_PREFIX}hsw" link set lo up &&
    ip -n "${HOSTS_PREFIX}hsw" link add br0 type bridge &&
    ip -n "${HOSTS_PREFIX}hsw" link set br0 up
}

hosts_up() {  # K : h0 and h1..hK, K at most 9 (10.77.0.10 is h0's); skips where namespaces cannot be made
  local count=$1 index error
  [ "$(id -u)" = 0 ] || cluster_skip "simulated hosts need root (network namespaces)"
  if ! command -v ip >/dev/null || ! command -v unshare >/dev/null; then
    cluster_skip "simulated hosts need ip (iproute2) and unshare (util-linux)"
  fi
  sweep_stale_fixtures
  mapfile -t hosts_names < <(seq -f 'h%g' 0 "$count")
  cleanup_add hosts_down
  if ! error=$(make_switch 2>&1); then
    cluster_skip "network namespaces cannot be made here: $error"
  fi
  for index in $(seq 0 "$count"); do
    if ! error=$(add_host "h$index" 2>&1); then
      cluster_skip "simulated host h$index cannot be made here: $error"
    fi
  done
}

hosts_mpirun() {  # SECONDS REQUEST... -- PROGRAM [ARGS...] : the launcher on h0, ended after SECONDS at the latest
  local seconds=$1 requests=()
  shift
  while [ "$1" != -- ]; do
    requests+=("$1")
    shift
  done
  shift
  lite_mpi_command agent "$HOSTS_AGENT" launch-address "$(host_address h0)" "${requests[@]}"
  interruptible host_exec h0 env LITE_NETNS_PREFIX="$HOSTS_PREFIX" \
    timeout -k 5 "$seconds" "${LITE_MPI_COMMAND[@]}" "$@" </dev/null
}

host_pid_of() {  # NAME COMMAND : the first process of that command name on the host
  local pid
  for pid in $(ip netns pids "$HOSTS_PREFIX$1"); do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
