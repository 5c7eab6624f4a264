#!/bin/bash
# scripts/sim-cluster, the simulated Slurm cluster by hand, as docs/cluster.md walks an admin through it:
#   sim_cluster_test.sh SIM_CLUSTER BATCH_SCRIPT PROGRAM COUNT
# `up 2` brings up h0 and the compute nodes h1 and h2; `exec` runs commands on a host (its own name, the
# cluster's Slurm); the batch script runs PROGRAM (a small plan, COUNT iterations) across both nodes from
# the current folder; `down` leaves no keeper, no namespace and no state behind.

# shellcheck source=tests/cluster/cluster_common.sh
. "$(dirname "$0")/cluster_common.sh"

sim_cluster=$1
batch_script=$2
program=$3
count=$4

[ "$(id -u)" = 0 ] || cluster_skip "the simulated cluster needs root (daemons and network namespaces)"
make_work_dir
# The command keeps its state in TMPDIR: a folder of the test's own, so that a cluster an admin brought up
# stays out of it. munged, which runs as its own user, reaches its files through it.
chmod 0755 "$WORK_DIR"
export TMPDIR=$WORK_DIR
cleanup_add "'$sim_cluster' down >/dev/null 2>&1"
if ! "$sim_cluster" up 2 >up.out 2>&1; then
  grep -q "SKIP: " "$TMPDIR/lite-sim-cluster.log" && cluster_skip "$(sed -n 's/^SKIP: //p' "$TMPDIR/lite-sim-cluster.log")"
  fail "up failed: $(cat up.out)"
fi
keeper=$(sed -n 's/^keeper=//p' "$TMPDIR/lite-sim-cluster.state")

[ "$("$sim_cluster" exec h1 hostname)" = h1 ] || fail "exec h1 does not run on h1"
nodes=$("$sim_cluster" exec h0 sinfo -h -N -o '%N %t' | tr '\n' ' ')
[ "$nodes" = "h1 idle h2 idle " ] || fail "sinfo on h0 shows '$nodes', not h1 and h2 idle"
! "$sim_cluster" up 2 >/dev/null 2>&1 || fail "a second up was not refused"

mkdir run && cd run
"$sim_cluster" exec h0 sbatch --wait --nodes=2 --ntasks-per-node=1 -o console "$batch_script" "$program" "$count" \
  >/dev/null || fail "the batch job failed: $(cat console)"
grep -qx "Thread(s): 2" console || fail "the batch job's report does not count 2 processes: $(cat console)"
grep -q "^Thread:1 @h2 " console || fail "the batch job's worker did not run on h2: $(cat console)"

"$sim_cluster" down >/dev/null || fail "down failed"
! kill -0 "$keeper" 2>/dev/null || fail "the keeper still runs after down"
! ip netns list | grep -q "^lite$keeper-" || fail "namespaces left after down: $(ip netns list)"
[ ! -e "$TMPDIR/lite-sim-cluster.state" ] || fail "the state file is left after down"
! "$sim_cluster" exec h0 true 2>/dev/null || fail "exec ran with no cluster up"
echo "PASS: sim-cluster"
