#!/bin/bash
# The weekly workflow of the README end to end under Slurm, each job running the small plan, storing its
# result file in one fleet database and running the drift gate:
#   slurm_weekly_test.sh CASE WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT
#
#   weeks   under the single-node Slurm (see single_node_slurm.sh): the weekly batch script three times in
#           a row for 2 tasks; then the fleet database must hold the three runs of this machine's worker in
#           date order, and each job's output must end with drift's verdict.
#   fleet   on a Slurm cluster of the simulated hosts h1..h3 (see slurm_cluster.sh): one job of the weekly
#           script per node, 2 tasks each, all released at once, so that their stores into the one
#           database on the shared folder overlap; every run must be stored exactly once, and history,
#           drift and html must see every node.
#   requeued  under the single-node Slurm: a weekly job requeued (`scontrol requeue`, as Slurm does when
#           a node fails) while its first attempt runs (COUNT long enough to last); Slurm starts the
#           second attempt by itself (the fixture shortens its wait to 11 s), which runs in a folder of
#           its own, and the job must end with drift's verdict, its own run stored once, the first
#           attempt's half-written file not.
#   launcher  under the single-node Slurm: both batch scripts with an mpirun that starts each task as a
#           run of its own (as a launcher of another MPI does), and the weekly script with the other
#           MPI's own launcher where it is installed: the job must fail, name the likely cause when the
#           runs reported themselves, and store nothing.
#   drained on the Slurm cluster h1..h3 with a second partition of all nodes and h2 drained:
#           contrib/slurm/lite_week submits one job per usable node, h1 and h3 once each, and leaves h2
#           out with a word on standard error; the jobs, given no LITE_REPORT, find lite_report in the
#           program's build tree.

run_timeout=120
test_case=$1
weekly_script=$2
export LITE_REPORT=$3
program=$4
count=$5

case $test_case in
  weeks | requeued | launcher)
    # shellcheck source=tests/cluster/single_node_slurm.sh
    . "$(dirname "$0")/single_node_slurm.sh"
    ;;
  fleet | drained)
    # shellcheck source=tests/cluster/slurm_cluster.sh
    . "$(dirname "$0")/slurm_cluster.sh"
    ;;
  *)
    echo "usage: slurm_weekly_test.sh weeks|fleet|requeued|launcher|drained WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT" >&2
    exit 2
    ;;
esac

submit_weekly() {  # NAME SBATCH_OPTIONS... : the job's output in NAME.out and NAME.err; prints the job's id
  local name=$1
  shift
  submit_job "$@" -o "$name.out" -e "$name.err" "$weekly_script" fleet.db "$program" "$count" ||
    fail "sbatch refused the weekly script"
}

check_weekly_job() {  # NAME JOB : the job ended with drift's verdict; prints the run number it stored as
  local name=$1 job=$2 stored
  await_job "$job" "$run_timeout" "$name.out" "$name.err"
  # Drift's gate may find a host among runs this small and noisy: exit 1 is a verdict, not a failure.
  case $JOB_STATE in
    "COMPLETED 0:0" | "FAILED 1:0") ;;
    *) fail "$name: job $job ended as $JOB_STATE: $(cat "$name.err")" ;;
  esac
  stored=$(sed -n 's/^stored as run \([0-9]*\): results_processors_lite_mac_clusters @ .*/\1/p' "$name.out")
  [ "$(wc -w <<<"$stored")" = 1 ] ||
    fail "$name: the job ($JOB_STATE) did not store its result file once: $(cat "$name.out" "$name.err")"
  grep -q " host and phase histories more than 10 % below their own median$" "$name.out" ||
    fail "$name: no verdict of drift in the job's output: $(cat "$name.out")"
  echo "$stored"
}

case_weeks() {
  local week job history runs
  for week in 1 2 3; do
    job=$(submit_weekly "week$week" -n 2)
    [ "$(check_weekly_job "week$week" "$job")" = "$week" ] || fail "week $week was not stored as run $week"
  done
  # The worker (rank 1) ran on this machine: three runs a phase, the later ones against the earlier median.
  history=$("$LITE_REPORT" history fleet.db --host "$(hostname)" --phase float_streaming) ||
    fail "history failed"
  runs=$(grep -c "^    [0-9-]* [0-9:]*  run [123]  " <<<"$history")
  [ "$runs" = 3 ] || fail "history shows $runs runs, not 3: $history"
  grep -q "  run 3  .* against the median .* of 2 earlier runs$" <<<"$history" ||
    fail "the third run is not set against the two before it: $history"
}

job_output_time() {  # NAME : when the job last wrote its output (drift's verdict, right after the store)
  stat -c %.3Y "$1.out"
}

case_fleet() {
  local node index jobs=() runs=() history times
  # Held until all are in, then released at once: the same plan on idle nodes, so the stores come together.
  for node in "${slurm_nodes[@]}"; do
    jobs+=("$(submit_weekly "${node%%=*}" --hold --nodes=1 --ntasks=2 --nodelist="${node%%=*}")")
  done
  slurm_exec scontrol release "$(IFS=,; echo "${jobs[*]}")" || fail "the held jobs could not be released"
  for index in "${!jobs[@]}"; do
    runs+=("$(check_weekly_job "${slurm_nodes[index]%%=*}" "${jobs[index]}")")
  done
  [ "$(printf '%s\n' "${runs[@]}" | sort -n | tr '\n' ' ')" = "$(seq -s ' ' 1 "${#jobs[@]}") " ] ||
    fail "the ${#jobs[@]} jobs were stored as runs ${runs[*]}, not each once"
  times=$(for node in "${slurm_nodes[@]}"; do job_output_time "${node%%=*}"; done)
  echo "the ${#jobs[@]} jobs stored runs ${runs[*]}; their outputs' last writes lay" \
    "$(awk 'NR == 1 || $1 < first { first = $1 } $1 > last { last = $1 } END { printf "%d", (last - first) * 1000 }' \
      <<<"$times") ms apart"
  for node in "${slurm_nodes[@]}"; do
    history=$("$LITE_REPORT" history fleet.db --host "${node%%=*}" --phase float_streaming) ||
      fail "history failed"
    [ "$(grep -c "^    [0-9-]* [0-9:]*  run [0-9]*  " <<<"$history")" = 1 ] ||
      fail "history of ${node%%=*} does not show its one run: $history"
  done
  # First runs have no median of their own to drift from; runs this small may still lag their peers.
  "$LITE_REPORT" drift fleet.db >verdict || [ $? = 1 ] || fail "drift failed: $(cat verdict)"
  grep -q "^0 of $((3 * ${#jobs[@]})) host and phase histories more than 10 % below their own median$" verdict ||
    fail "drift found a host among first runs, or does not see every node: $(cat verdict)"
  "$LITE_REPORT" html fleet.db -o fleet.html || fail "html failed"
  for node in "${slurm_nodes[@]}"; do
    # The host's cell in the page's tables (a bare word would also match the page's own <h1> tag).
    grep -qF "</span>${node%%=*}</td>" fleet.html || fail "the fleet page does not show ${node%%=*}"
  done
}

history_entries() {  # prints the entries of the fleet database's history: one a run, host and phase
  [ -e fleet.db ] || {
    echo 0
    return
  }
  "$LITE_REPORT" history fleet.db | grep -c "^    [0-9-]* [0-9:]*  run [0-9]*  " || true
}

job_restarts() {  # JOB : prints how many times Slurm has started the job again
  slurm_exec timeout 5 scontrol show job -o "$1" | sed -n 's/.* Restarts=\([0-9]*\) .*/\1/p'
}

attempt_begun() {  # JOB ATTEMPT : the attempt's run has begun its result file
  compgen -G "lite_weekly-$1-$2/results_*" >/dev/null
}

case_requeued() {
  local job stored
  job=$(submit_weekly requeued -n 2)
  wait_until "$run_timeout" attempt_begun "$job" 0 ||
    fail "the first attempt did not begin its result file: $(cat requeued.out requeued.err)"
  slurm_exec scontrol requeue "$job" || fail "the job could not be requeued"
  # Slurm starts the second attempt by itself once the requeued job's begin time has come (the
  # credential lifetime and a second after the requeue); the job's end is awaited once that attempt runs,
  # as right after the requeue its state can look final for a moment.
  wait_until "$run_timeout" attempt_begun "$job" 1 || {
    show_slurm_logs
    fail "the second attempt did not begin its result file ($(slurm_exec scontrol show job -o "$job")):" \
      "$(cat requeued.out requeued.err)"
  }
  [ "$(job_restarts "$job")" = 1 ] || fail "the job was started $(job_restarts "$job") times again, not once"
  stored=$(check_weekly_job requeued "$job")
  [ "$stored" = 1 ] || fail "the requeued job stored its run as run $stored, not as run 1"
  [ "$(history_entries)" = 3 ] || fail "the history holds $(history_entries) entries, not the 3 phases of one run of one host"
  compgen -G "lite_weekly-$job-1/results_*" >/dev/null || fail "the second attempt had no folder of its own"
  grep -q "^stored as run 1: $(basename "$(compgen -G "lite_weekly-$job-1/results_*")" | head -n 1)" \
    requeued.out || fail "the job did not store its second attempt's file: $(cat requeued.out)"
  ! "$LITE_REPORT" show "lite_weekly-$job-0"/results_* >/dev/null 2>&1 ||
    fail "the first attempt's file passes for a whole report"
}

singleton_launcher() {  # prints a folder whose mpirun starts every task of the job as a run of its own
  local folder=$WORK_DIR/singletons
  mkdir -p "$folder"
  # Like a launcher of another MPI: each copy of the program finds no launcher of its own MPI, counts
  # itself alone and says that it saved its results; the launcher reports success.
  cat >"$folder/mpirun" <<'LAUNCHER'
#!/bin/bash
while [[ $1 == -* ]]; do shift 2; done
for ((task = 0; task < SLURM_NTASKS; task++)); do "$@" & done
wait
exit 0
LAUNCHER
  chmod 0755 "$folder/mpirun"
  echo "$folder"
}

# NAME LAUNCHER_FOLDER SCRIPT ARGS... : a job of SCRIPT for 2 tasks whose mpirun is LAUNCHER_FOLDER's; the
# job must fail and store nothing; where the runs reported themselves, with status 3 and the cause named.
check_launcher_refused() {
  local name=$1 folder=$2 job job_environment
  shift 2
  mapfile -t job_environment < <(slurm_job_environment)
  job=$(slurm_exec env "${job_environment[@]}" PATH="$folder:$PATH" sbatch --parsable -n 2 \
    -o "$name.out" -e "$name.err" "$@") || fail "sbatch refused the $name job"
  await_job "$job" "$run_timeout" "$name.out" "$name.err"
  echo "$name: the job ended as $JOB_STATE"
  case $JOB_STATE in COMPLETED*) fail "$name: the job completed: $(cat "$name.out" "$name.err")" ;; esac
  [ "$(history_entries)" = 0 ] || fail "$name: the job stored a run of separate runs"
  grep -q "^Thread(s): " "$name.out" || return 0
  [ "$JOB_STATE" = "FAILED 3:0" ] || fail "$name: ended as $JOB_STATE, not by the launcher check"
  grep -q "^lite_job: Slurm started 2 tasks, but the run reported Thread(s): 1 1 :" "$name.err" ||
    fail "$name: the job does not say how many tasks the run counted: $(cat "$name.err")"
  grep -q "belongs to another MPI" "$name.err" || fail "$name: the job does not name the likely cause"
}

case_launcher() {
  local singletons other_mpi other
  singletons=$(singleton_launcher)
  check_launcher_refused weekly_singletons "$singletons" "$weekly_script" fleet.db "$program" "$count"
  grep -q "^Thread(s): 1$" weekly_singletons.out || fail "the singletons did not run: $(cat weekly_singletons.err)"
  check_launcher_refused benchmark_singletons "$singletons" "$(dirname "$weekly_script")/lite_benchmark.sbatch" \
    "$program" "$count"
  grep -q "^Thread(s): 1$" benchmark_singletons.out || fail "the singletons did not run"
  if [ "$(lite_mpi_flavour)" = openmpi ]; then other_mpi=mpich; else other_mpi=openmpi; fi
  # Only the other MPI's own name: where it is not installed, the plain name is this MPI's launcher.
  other=$(LITE_MPI=$other_mpi lite_mpi_own_launcher)
  if ! command -v "$other" >/dev/null; then
    echo "the other MPI's launcher ($other) is not installed: its case is left out"
    return
  fi
  mkdir "$WORK_DIR/other"
  # With what that launcher needs as root, so that it starts the tasks rather than refusing.
  {
    echo '#!/bin/sh'
    LITE_MPI=$other_mpi lite_mpi_root_variables | sed 's/^/export /'
    printf 'exec %q "$@"\n' "$(command -v "$other")"
  } >"$WORK_DIR/other/mpirun"
  chmod 0755 "$WORK_DIR/other/mpirun"
  check_launcher_refused weekly_other_mpi "$WORK_DIR/other" "$weekly_script" fleet.db "$program" "$count"
}

case_drained() {
  local jobs job node week_errors
  slurm_exec scontrol create PartitionName=second Nodes="$(IFS=,; echo "${slurm_nodes[*]%%=*}")" State=UP ||
    fail "the second partition could not be made"
  slurm_exec scontrol update NodeName=h2 State=DRAIN Reason=weekly-test || fail "h2 could not be drained"
  mapfile -t job_environment < <(slurm_job_environment)
  # Without LITE_REPORT the jobs find lite_report in the build tree of the program.
  jobs=$(slurm_exec env -u LITE_REPORT "${job_environment[@]}" "$(dirname "$weekly_script")/lite_week" --ntasks=2 \
    -o '%x-%N.out' -e '%x-%N.err' -- fleet.db "$program" "$count" 2>week.err) ||
    fail "lite_week failed: $(cat week.err)"
  week_errors=$(cat week.err)
  [ "$week_errors" = "lite_week: h2 is drain, left out" ] || fail "lite_week did not name h2 alone: $week_errors"
  [ "$(wc -l <<<"$jobs")" = 2 ] || fail "lite_week submitted $(wc -l <<<"$jobs") jobs, not 2: $jobs"
  for job in $jobs; do
    node=$(slurm_exec scontrol show job -o "$job" | sed -n 's/.* ReqNodeList=\([^ ]*\) .*/\1/p')
    check_weekly_job "lite_weekly-$node" "$job" >/dev/null
    # Each job judges the hosts of its own run only: its node's three phases, whatever the other stored.
    grep -q "^[0-9]* of 3 host and phase histories more than 10 % below their own median$" \
      "lite_weekly-$node.out" || fail "the job on $node judged more than its own host: $(cat "lite_weekly-$node.out")"
    echo "$node"
  done | sort | tr '\n' ' ' >nodes
  [ "$(cat nodes)" = "h1 h3 " ] || fail "the week's jobs ran on $(cat nodes), not on h1 and h3 once each"
  "$LITE_REPORT" drift fleet.db >verdict || true
  grep -q "^0 of 6 host and phase histories more than 10 % below their own median$" verdict ||
    fail "the database does not hold one run of h1 and h3 each: $(cat verdict)"
}

make_work_dir
case $test_case in
  requeued)
    # Slurm holds a requeued job back for the credential lifetime and a second: 10 s plus 1, not 2 minutes.
    slurm_cred_expire=10
    slurm_up "$WORK_DIR"
    ;;
  weeks | launcher) slurm_up "$WORK_DIR" ;;
  *) cluster_up 3 "$WORK_DIR" ;;
esac
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
"case_$test_case"
echo "PASS: $test_case"
