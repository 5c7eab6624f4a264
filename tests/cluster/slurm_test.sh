#!/bin/bash
# MPI runs under a single-node Slurm (see single_node_slurm.sh): slurm_test.sh CASE ARGS...
#
#   srun CHECKER KIND PROGRAM COUNT
#       a plan with small counts as 3 tasks of srun, with the plugin of the
#       build's MPI (--mpi=pmix for Open MPI, --mpi=pmi2 for MPICH); the console
#       and the result file are checked line by line.
#   sbatch CHECKER KIND BATCH_SCRIPT PROGRAM COUNT
#       the batch script submitted for 2 tasks, running the plan by mpirun inside
#       the allocation; the job's output file is the console that is checked.

# shellcheck source=tests/cluster/single_node_slurm.sh
. "$(dirname "$0")/single_node_slurm.sh"

run_timeout=120
processor_name=$(hostname)  # every task runs on this machine, under its own name

case_srun() {
  local checker=$1 kind=$2 program=$3 count=$4
  local plugin
  plugin=$(lite_mpi_srun_plugin)
  interruptible slurm_exec timeout "$run_timeout" srun --mpi="$plugin" -n 3 "$program" "$count" </dev/null >console ||
    fail "srun --mpi=$plugin of the $kind plan failed"
  check_report "$checker" "$kind" "$count" . "$processor_name" "$processor_name" "$processor_name"
}

case_sbatch() {
  local checker=$1 kind=$2 batch_script=$3 program=$4 count=$5 job
  local root_variables
  mapfile -t root_variables < <(lite_mpi_root_variables)
  # sbatch hands its environment to the job, and so to the launcher in the batch script.
  job=$(slurm_exec env "${root_variables[@]}" sbatch --parsable -n 2 -o console -e errors "$batch_script" \
    "$program" "$count") ||
    fail "sbatch refused the batch script"
  wait_until "$run_timeout" job_ended "$job" ||
    fail "job $job did not end within $run_timeout s (last state: $JOB_STATE): $(cat console errors)"
  [ "$JOB_STATE" = "COMPLETED 0:0" ] || fail "job $job ended as $JOB_STATE: $(cat errors)"
  check_report "$checker" "$kind" "$count" . "$processor_name" "$processor_name"
}

test_case=$1
shift
make_work_dir
slurm_up "$WORK_DIR"
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
"case_$test_case" "$@"
echo "PASS: $test_case"
