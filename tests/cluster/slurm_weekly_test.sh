#!/bin/bash
# The weekly workflow of the README end to end under the single-node Slurm (see single_node_slurm.sh):
#   slurm_weekly_test.sh WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT
# submits the weekly batch script three times in a row for 2 tasks, each job running the small plan,
# storing its result file and running the drift gate; then the fleet database must hold the three runs of
# this machine's worker in date order, and each job's output must end with drift's verdict.

# shellcheck source=tests/cluster/single_node_slurm.sh
. "$(dirname "$0")/single_node_slurm.sh"

run_timeout=120
weekly_script=$1
export LITE_REPORT=$2
program=$3
count=$4

make_work_dir
slurm_up "$WORK_DIR"
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
mapfile -t root_variables < <(lite_mpi_root_variables)
for week in 1 2 3; do
  # sbatch hands its environment to the job, and so to the launcher in the batch script.
  job=$(slurm_exec env "${root_variables[@]}" sbatch --parsable -n 2 -o "week$week.out" -e "week$week.err" "$weekly_script" fleet.db \
    "$program" "$count") || fail "sbatch refused the weekly script"
  wait_until "$run_timeout" job_ended "$job" ||
    fail "job $job did not end within $run_timeout s (last state: $JOB_STATE)"
  # Drift's gate may find a host among runs this small and noisy: exit 1 is a verdict, not a failure.
  case $JOB_STATE in
    "COMPLETED 0:0" | "FAILED 1:0") ;;
    *) fail "week $week: job $job ended as $JOB_STATE: $(cat "week$week.err")" ;;
  esac
  grep -q "^stored as run $week: results_processors_lite_mac_clusters @ " "week$week.out" ||
    fail "week $week: the job did not store its result file: $(cat "week$week.out" "week$week.err")"
  grep -q " of 3 host and phase histories more than 10 % below their own median$" "week$week.out" ||
    fail "week $week: no verdict of drift in the job's output: $(cat "week$week.out")"
done

# The worker (rank 1) ran on this machine: three runs a phase, the later ones against the earlier median.
history=$("$LITE_REPORT" history fleet.db --host "$(hostname)" --phase float_streaming) ||
  fail "history failed"
runs=$(grep -c "^    [0-9-]* [0-9:]*  run [123]  " <<<"$history")
[ "$runs" = 3 ] || fail "history shows $runs runs, not 3: $history"
grep -q "  run 3  .* against the median .* of 2 earlier runs$" <<<"$history" ||
  fail "the third run is not set against the two before it: $history"
echo "PASS: weekly workflow"
