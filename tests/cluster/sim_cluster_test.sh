#!/bin/bash
# scripts/sim-cluster, the simulated Slurm cluster by hand, as docs/cluster.md walks an admin through it:
#   sim_cluster_test.sh SIM_CLUSTER BATCH_SCRIPT PROGRAM COUNT
# `up 2` brings up h0 and the compute nodes h1 and h2; `exec` runs commands on a host (its own name, the
# cluster's Slurm); the batch script runs PROGRAM (a small plan, COUNT iterations) across both nodes from
# the current folder; `exec` gives each command the launcher of its own LITE_MPI; `restart h2` starts a new
# slurmd on h2 that Slurm takes up again; `down` leaves no keeper, no namespace and no state behind.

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

mkdir "$WORK_DIR/run" && cd "$WORK_DIR/run" || exit
"$sim_cluster" exec h0 sbatch --wait --nodes=2 --ntasks-per-node=1 -o console "$batch_script" "$program" "$count" \
  >/dev/null || fail "the batch job failed: $(cat console)"
grep -qx "Thread(s): 2" console || fail "the batch job's report does not count 2 processes: $(cat console)"
grep -q "^Thread:1 @h2 " console || fail "the batch job's worker did not run on h2: $(cat console)"

# Each exec takes the launcher of its own LITE_MPI, also after an exec with the other one.
for mpi in mpich openmpi mpich; do
  own=$(LITE_MPI=$mpi lite_mpi_own_launcher)
  command -v "$own" >/dev/null || continue
  # shellcheck disable=SC2016 # expanded on the host
  launcher=$(env -u LITE_MPI_LAUNCHER LITE_MPI=$mpi "$sim_cluster" exec h1 sh -c 'cat "$(command -v mpirun)"')
  grep -qF "$(command -v "$own")" <<<"$launcher" || fail "exec with LITE_MPI=$mpi has the launcher: $launcher"
done

old_slurmd=$(cat "$(sed -n 's/^slurm_dir=//p' "$TMPDIR/lite-sim-cluster.state")/slurmd-h2.pid")
"$sim_cluster" restart h2 >restart.out || fail "restart h2 failed: $(cat restart.out)"
new_slurmd=$(cat "$(sed -n 's/^slurm_dir=//p' "$TMPDIR/lite-sim-cluster.state")/slurmd-h2.pid")
[ "$new_slurmd" != "$old_slurmd" ] && ! kill -0 "$old_slurmd" 2>/dev/null ||
  fail "restart h2 left the old slurmd ($old_slurmd) or started none ($new_slurmd)"
h2_back() { [ "$("$sim_cluster" exec h0 sinfo -h -n h2 -o %t)" = idle ]; }
wait_until 30 h2_back || fail "h2 is not idle after its slurmd was started again: $(cat restart.out)"

"$sim_cluster" down >/dev/null || fail "down failed"
! kill -0 "$keeper" 2>/dev/null || fail "the keeper still runs after down"
! ip netns list | grep -q "^lite$keeper-" || fail "namespaces left after down: $(ip netns list)"
[ ! -e "$TMPDIR/lite-sim-cluster.state" ] || fail "the state file is left after down"
! "$sim_cluster" exec h0 true 2>/dev/null || fail "exec ran with no cluster up"
echo "PASS: sim-cluster"
