#!/bin/bash
# MPI runs under Slurm: slurm_test.sh FIXTURE CASE ARGS...
#
# FIXTURE is `node`, a single-node Slurm (see single_node_slurm.sh), or `cluster`, a Slurm cluster of
# the simulated hosts h1 and h2 (see slurm_cluster.sh). The tasks go to 3 tasks on the one node, or to
# 2 tasks on each of h1 and h2 (one on each for the shipped programs).
#
#   srun CHECKER KIND PROGRAM COUNT
#       a plan with small counts as tasks of srun, with the plugin of the build's MPI (--mpi=pmix for
#       Open MPI, --mpi=pmi2 for MPICH); the console and the result file are checked line by line.
#   sbatch CHECKER KIND BATCH_SCRIPT PROGRAM COUNT
#       the batch script submitted for 2 tasks (node) or 2 nodes of 2 tasks (cluster), running the plan
#       by mpirun inside the allocation; the job's output file is the console that is checked, the
#       result file lies in the job's working directory.
#   shipped CHECKER KIND BATCH_SCRIPT PROGRAM COUNT
#       (cluster) the batch script with the shipped program, one task on each of h1 and h2; COUNT is the
#       program's own iteration count, for the check only.
#   lost BATCH_SCRIPT PROGRAM COUNT WHAT LITE_REPORT
#       (cluster) part of h2 lost while the batch script's run of the plan (COUNT long enough to last)
#       runs on h1 and h2: WHAT is `ranks`, the job's ranks on h2 killed, or `node`, the whole host gone
#       (every process, slurmd among them, and its network). The job must end, Slurm must record it as
#       failed, and nothing may claim the results saved (neither the console nor a result file that
#       `lite_report show` takes for a report); the job's output must name h2 when the ranks
#       died, and Slurm must show h2 down when the host is gone.
#   shared_folder BATCH_SCRIPT PROGRAM COUNT LITE_REPORT
#       (cluster, h1..h3) two jobs of the batch script in one folder, both with their coordinator on h1
#       (one on h1 and h2, one on h1 and h3, sharing h1), released together and run anew until they start
#       in the same second and so name the same result file: one job keeps the file, whole and with its
#       own worker's lines, and says so; the other fails, says that the file exists and claims nothing.

run_timeout=120
fixture=$1
test_case=$2
shift 2

case $fixture in
  node)
    # shellcheck source=tests/cluster/single_node_slurm.sh
    . "$(dirname "$0")/single_node_slurm.sh"
    processor_name=$(hostname)  # every task runs on this machine, under its own name
    srun_layout=(-n 3) srun_hosts=("$processor_name" "$processor_name" "$processor_name")
    batch_layout=(-n 2) batch_hosts=("$processor_name" "$processor_name")
    ;;
  cluster)
    # shellcheck source=tests/cluster/slurm_cluster.sh
    . "$(dirname "$0")/slurm_cluster.sh"
    srun_layout=(--nodes=2 --ntasks-per-node=2) srun_hosts=(h1 h1 h2 h2)
    batch_layout=("${srun_layout[@]}") batch_hosts=("${srun_hosts[@]}")
    ;;
  *)
    echo "usage: slurm_test.sh node|cluster CASE ARGS..." >&2
    exit 2
    ;;
esac

case_srun() {
  local checker=$1 kind=$2 program=$3 count=$4
  local plugin
  plugin=$(lite_mpi_srun_plugin)
  interruptible slurm_exec timeout "$run_timeout" srun --mpi="$plugin" "${srun_layout[@]}" "$program" "$count" \
    </dev/null >console || fail "srun --mpi=$plugin of the $kind plan failed"
  check_report "$checker" "$kind" "$count" . "${srun_hosts[@]}"
}

run_batch_job() {  # SECONDS SBATCH_OPTIONS... -- BATCH_SCRIPT ARGS... : the job's output in console and errors
  local seconds=$1 options=() job
  shift
  while [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  shift
  job=$(submit_job "${options[@]}" -o console -e errors "$@") || fail "sbatch refused the batch script"
  await_job "$job" "$seconds" console errors
  [ "$JOB_STATE" = "COMPLETED 0:0" ] || fail "job $job ended as $JOB_STATE: $(cat errors)"
}

case_sbatch() {
  local checker=$1 kind=$2 batch_script=$3 program=$4 count=$5
  run_batch_job "$run_timeout" "${batch_layout[@]}" -- "$batch_script" "$program" "$count"
  check_report "$checker" "$kind" "$count" . "${batch_hosts[@]}"
}

case_shipped() {
  local checker=$1 kind=$2 batch_script=$3 program=$4 count=$5
  run_batch_job 1200 --nodes=2 --ntasks-per-node=1 -- "$batch_script" "$program"
  check_report "$checker" "$kind" "$count" . h1 h2
}

program_runs_on() {  # HOST PROGRAM
  host_pid_of "$1" "$(basename "$2" | cut -c 1-15)" >/dev/null
}

job_left_running() {  # JOB
  JOB_STATE=$(job_state "$1")
  [ -n "$JOB_STATE" ] && [ "${JOB_STATE%% *}" != RUNNING ]
}

milliseconds_since() {  # NANOSECONDS : from `date +%s%N`
  echo $((($(date +%s%N) - $1) / 1000000))
}

result_file_begun() {
  compgen -G 'results_*' >/dev/null
}

lose_h2() {  # WHAT PROGRAM : kills the job's ranks on h2, or the whole host (every process and its network)
  local pid killed=0
  case $1 in
    ranks)
      # Once one rank is killed the launcher may end its sibling first: a rank already gone counts as lost.
      for pid in $(ip netns pids "${HOSTS_PREFIX}h2"); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$(basename "$2" | cut -c 1-15)" ] || continue
        kill -KILL "$pid" 2>/dev/null || true
        killed=$((killed + 1))
      done
      [ "$killed" -gt 0 ] || fail "no rank of $2 found on h2"
      ;;
    node) remove_namespace "${HOSTS_PREFIX}h2" ;;
  esac
}

case_lost() {
  local batch_script=$1 program=$2 count=$3 what=$4 lite_report=$5 job started run_ended=
  job=$(submit_job "${batch_layout[@]}" -o console -e errors "$batch_script" "$program" "$count") ||
    fail "sbatch refused the batch script"
  wait_until 60 program_runs_on h2 "$program" || fail "the job's ranks did not start on h2: $(cat console errors)"
  wait_until 60 result_file_begun || fail "the coordinator did not begin its result file: $(cat console errors)"
  started=$(date +%s%N)
  lose_h2 "$what" "$program"
  # The batch script ends when the launcher gives up on h2; Slurm ends a job that held a lost node once it
  # has set the node down.
  wait_until "$run_timeout" job_left_running "$job" && run_ended=$(milliseconds_since "$started")
  await_job "$job" "$run_timeout" console errors
  echo "$what of h2 lost: the batch script ended after ${run_ended:-?} ms, the job after" \
    "$(milliseconds_since "$started") ms, as $JOB_STATE"
  case $JOB_STATE in
    FAILED* | NODE_FAIL*) ;;
    *) fail "job $job ended as $JOB_STATE after h2 was lost" ;;
  esac
  ! grep -q "Results have been saved" console || fail "the console claims the results saved: $(cat console)"
  # The result file the coordinator began is left half written: it must not pass for a report.
  ! "$lite_report" show results_* >/dev/null 2>&1 || fail "the result file of the failed run passes for a report"
  if [ "$what" = ranks ]; then
    # Past the report's own "Thread:N @HOST" lines, the launcher's lines name the host.
    grep -hv '^Thread:' console errors | grep -qw h2 ||
      fail "the job's output does not name h2: $(cat console errors)"
  else
    [ "$(slurm_exec timeout 5 sinfo -h -n h2 -o %T)" = "down*" ] ||
      fail "Slurm does not show h2 down: $(slurm_exec timeout 5 sinfo -N)"
  fi
}

attempts_at_one_second=5

# FOLDER : two jobs whose coordinators share h1, one with its worker on h2 and one on h3, held and released
# together; their outputs in FOLDER/h2.out and FOLDER/h3.out; sets JOB_STATES to their ends.
run_two_jobs_in() {
  local folder=$1 batch_script=$2 program=$3 count=$4 worker jobs=()
  mkdir "$folder"
  for worker in h2 h3; do
    jobs+=("$(submit_job --hold --oversubscribe --nodes=2 --ntasks-per-node=1 --nodelist="h1,$worker" \
      --chdir="$folder" -o "$folder/$worker.out" -e "$folder/$worker.err" "$batch_script" "$program" "$count")") ||
      fail "sbatch refused the batch script"
  done
  slurm_exec scontrol release "$(IFS=,; echo "${jobs[*]}")" || fail "the held jobs could not be released"
  JOB_STATES=()
  for worker in 0 1; do
    await_job "${jobs[worker]}" "$run_timeout" "$folder"/*.out "$folder"/*.err
    JOB_STATES+=("$JOB_STATE")
  done
}

case_shared_folder() {
  local batch_script=$1 program=$2 count=$3 lite_report=$4 attempt folder files kept refused
  for ((attempt = 1; attempt <= attempts_at_one_second; attempt++)); do
    folder=$PWD/attempt$attempt
    run_two_jobs_in "$folder" "$batch_script" "$program" "$count"
    files=("$folder"/results_*)
    [ "${#files[@]}" = 1 ] || continue  # started in two different seconds
    kept=$(grep -lxF "Results have been saved in a file and you can find it at: ${files[0]%%$'\n'*}" \
      "$folder"/*.out | xargs -r -n 1 basename | sed 's/\.out$//')
    [ "$(wc -w <<<"$kept")" = 1 ] || fail "not one job claims the file: $(cat "$folder"/*.out)"
    if [ "$kept" = h2 ]; then refused=h3; else refused=h2; fi
    echo "attempt $attempt: the job with its worker on $kept kept the file; the jobs ended as ${JOB_STATES[*]}"
    [[ " ${JOB_STATES[*]} " == *" COMPLETED 0:0 "* ]] || fail "no job completed: ${JOB_STATES[*]}"
    [[ " ${JOB_STATES[*]} " == *" FAILED "* ]] || fail "the refused job did not fail: ${JOB_STATES[*]}"
    ! grep -q "Results have been saved" "$folder/$refused.out" || fail "the refused job claims its results saved"
    grep -q ': cannot create the result file ".*": File exists$' "$folder/$refused.err" ||
      fail "the refused job does not say that the file exists: $(cat "$folder/$refused.err")"
    grep -q "^Thread:1 @$kept " "${files[0]}" || fail "the file lacks the report of the job that claims it"
    ! grep -q "@$refused " "${files[0]}" || fail "the file holds lines of the refused job: $(cat "${files[0]}")"
    "$lite_report" show "${files[0]}" >/dev/null || fail "the kept file does not pass for a whole report"
    return
  done
  fail "no two jobs started in the same second in $attempts_at_one_second attempts"
}

make_work_dir
if [ "$fixture" = node ]; then
  slurm_up "$WORK_DIR"
elif [ "$test_case" = shared_folder ]; then
  cluster_up 3 "$WORK_DIR"
else
  cluster_up 2 "$WORK_DIR"
fi
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
"case_$test_case" "$@"
echo "PASS: $test_case"
