#!/bin/bash
# The weekly workflow of the README end to end under Slurm, each job running the small plan, storing its
# result file in one fleet database and running the drift gate:
#   slurm_weekly_test.sh CASE WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT [OTHER_PROGRAM OTHER_COUNT]
#
#   weeks   under the single-node Slurm (see single_node_slurm.sh): the weekly batch script three times in
#           a row for 2 tasks; then the fleet database must hold the three runs of this machine's worker in
#           date order, and each job's output must end with drift's verdict.
#   fleet   on a Slurm cluster of the simulated hosts h1..h3 (see slurm_cluster.sh): one job of the weekly
#           script per node, 2 tasks each, all released at once, so that their stores into the one
#           database on the shared folder overlap; every run must be stored exactly once, and history,
#           drift and html must see every node.
#           Then the memory program's weekly job twice on h3 (OTHER_PROGRAM, OTHER_COUNT), h3 slowed (a
#           CPU quota) for the second: that job fails on DRIFT, and a processors job on h3 after it
#           passes, as each job judges its own program.
#   requeued  under the single-node Slurm: a weekly job requeued (`scontrol requeue`, as Slurm does when
#           a node fails) while its first attempt runs (COUNT long enough to last); Slurm starts the
#           second attempt by itself (the fixture shortens its wait to 11 s), which runs in a folder of
#           its own, and the job must end with drift's verdict, its own run stored once, the first
#           attempt's half-written file not, and its output must hold the lines of both attempts.
#   slurmd_lost  on the Slurm cluster h1..h3: the slurmd of h2 killed while a weekly job runs there (its
#           processes held still until Slurm has requeued the job): the orphaned attempt runs on, and
#           must refuse to store, naming the requeue; the slurmd started again and h2 resumed, the
#           second attempt stores the job's one run; the output keeps both attempts.
#   launcher  under the single-node Slurm: both batch scripts with an mpirun that starts each task as a
#           run of its own (as a launcher of another MPI does), with one that starts too few tasks, and
#           the weekly script with the other MPI's own launcher where it is installed: the job must fail
#           with status 3, name the cause, and store nothing. Then each cause that stores nothing ends
#           the weekly job with status 2, the cause named: a read-only job folder, a full job folder, and
#           (Open MPI, as root) the launcher refusing to run as root.
#   drained on the Slurm cluster h1..h3 with a second partition of all nodes listed first, h2 drained,
#           and h3 refused by sbatch (a feature that only h1 has): contrib/slurm/lite_week submits the
#           job of h1 to the default partition, leaves h2 out and names h3, in node order, exits 1, and
#           submits the week's last job after h1's; the jobs, given no LITE_REPORT, find lite_report in
#           the program's build tree. Then a week of all three nodes into another database, h2 slowed
#           (a CPU quota): every node's job passes, and the week's last job alone fails, naming h2 LAG.

run_timeout=120
test_case=$1
weekly_script=$2
export LITE_REPORT=$3
program=$4
count=$5
# The fleet case's second program and its count (the memory program).
other_program=${6:-}
other_count=${7:-}
# Runs long enough that a node at a fifth of a CPU is slowed through them (its quota comes in 20 ms slices).
lag_count=$((count * 100))

case $test_case in
  weeks | requeued | launcher)
    # shellcheck source=tests/cluster/single_node_slurm.sh
    . "$(dirname "$0")/single_node_slurm.sh"
    ;;
  fleet | drained | slurmd_lost)
    # shellcheck source=tests/cluster/slurm_cluster.sh
    . "$(dirname "$0")/slurm_cluster.sh"
    ;;
  *)
    echo "usage: slurm_weekly_test.sh weeks|fleet|requeued|slurmd_lost|launcher|drained WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT" >&2
    exit 2
    ;;
esac

submit_weekly() {  # NAME SBATCH_OPTIONS... : the job's output in NAME.out and NAME.err; prints the job's id
  local name=$1
  shift
  submit_job "$@" -o "$name.out" -e "$name.err" "$weekly_script" fleet.db "$program" "$count" ||
    fail "sbatch refused the weekly script"
}

# NAME JOB [PROGRAM_NAME] : the job ended with drift's verdict; prints the run number it stored as
check_weekly_job() {
  local name=$1 job=$2 program_name=${3:-processors_lite} stored
  await_job "$job" "$run_timeout" "$name.out" "$name.err"
  # Drift's gate may find a host among runs this small and noisy: exit 1 is a verdict, not a failure.
  case $JOB_STATE in
    "COMPLETED 0:0" | "FAILED 1:0") ;;
    *) fail "$name: job $job ended as $JOB_STATE: $(cat "$name.err")" ;;
  esac
  stored=$(sed -n "s/^\[attempt [0-9]*\] stored as run \([0-9]*\): results_${program_name}_.* @ .*/\1/p" "$name.out")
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
  fleet_of_both_programs
}

submit_other() {  # NAME SBATCH_OPTIONS... : a weekly job of the other program; prints the job's id
  local name=$1
  shift
  submit_job "$@" -o "$name.out" -e "$name.err" "$weekly_script" fleet.db "$other_program" "$other_count" ||
    fail "sbatch refused the weekly script"
}

# The memory program's weekly job on h3 beside the processors runs above, then again with h3 at half a
# CPU (2 ranks: a quarter of a CPU each, against a core each before): that job fails on DRIFT of
# memory_lite; a processors job on h3 after it, at full speed again, judges processors_lite alone.
fleet_of_both_programs() {
  local job
  job=$(submit_other memory-h3 --nodes=1 --ntasks=2 --nodelist=h3)
  check_weekly_job memory-h3 "$job" memory_lite >/dev/null
  node_cpu_quota h3 50
  job=$(submit_other memory-h3-slow --nodes=1 --ntasks=2 --nodelist=h3)
  check_weekly_job memory-h3-slow "$job" memory_lite >/dev/null
  [ "$JOB_STATE" = "FAILED 1:0" ] || fail "the slowed memory job on h3 ended $JOB_STATE, not on drift: $(cat memory-h3-slow.out)"
  grep -q "DRIFT h3.*memory_lite" memory-h3-slow.out || fail "no DRIFT of h3's memory_lite: $(cat memory-h3-slow.out)"
  node_cpu_quota h3 max
  job=$(submit_weekly processors-h3 --nodes=1 --ntasks=2 --nodelist=h3)
  # Runs this small may drift by noise alone: the job's verdict must be on processors_lite's 3 phases.
  check_weekly_job processors-h3 "$job" >/dev/null
  grep -q "^\[attempt 0\] [0-3] of 3 host and phase histories more than 10 % below their own median$" \
    processors-h3.out || fail "the processors job on h3 judged more than its program's 3 phases: $(cat processors-h3.out)"
  ! grep -q memory_lite processors-h3.out || fail "the processors job judged memory_lite: $(cat processors-h3.out)"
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
  grep -qF "[attempt 1] stored as run 1: $(basename "$(compgen -G "lite_weekly-$job-1/results_*")" | head -n 1)" \
    requeued.out || fail "the job did not store its second attempt's file: $(cat requeued.out)"
  ! "$LITE_REPORT" show "lite_weekly-$job-0"/results_* >/dev/null 2>&1 ||
    fail "the first attempt's file passes for a whole report"
  check_both_attempts requeued "$job"
  grep -q "DUE TO JOB REQUEUE" requeued.err || fail "the output lost Slurm's word on the requeue: $(cat requeued.err)"
}

check_both_attempts() {  # NAME JOB : the job's output holds the lines of its first and second attempt
  local attempt
  for attempt in 0 1; do
    grep -q "^\[attempt $attempt\] lite_weekly: job $2, attempt $attempt, on " "$1.out" ||
      fail "$1: the output lost attempt $attempt's lines: $(cat "$1.out")"
  done
  grep -q "^\[attempt 0\] Thread(s): 2$" "$1.out" || fail "$1: the output lost the first attempt's run: $(cat "$1.out")"
}

job_requeued() {  # JOB : Slurm has requeued the job once
  [ "$(job_restarts "$1")" = 1 ]
}

case_slurmd_lost() {
  local job
  job=$(submit_weekly lost --nodes=1 --ntasks=2 --nodelist=h2)
  wait_until "$run_timeout" attempt_begun "$job" 0 ||
    fail "the first attempt did not begin its result file: $(cat lost.out lost.err)"
  slurmd_kill h2
  # The attempt's processes are held still until Slurm has set h2 down and requeued the job, so that the
  # run outlasts the requeue however fast it is; then they run on, as they do on a real node.
  signal_host STOP h2
  wait_until "$run_timeout" job_requeued "$job" || {
    signal_host CONT h2
    fail "Slurm did not requeue the job of the node that lost its slurmd: $(slurm_exec scontrol show job -o "$job")"
  }
  signal_host CONT h2
  wait_until "$run_timeout" grep -q "^\[attempt 0\] lite_weekly: .*: nothing is stored$" lost.err ||
    fail "the orphaned attempt did not refuse to store: $(cat lost.out lost.err)"
  grep -qx "\[attempt 0\] lite_weekly: Slurm requeued this attempt (0): the job's current attempt is 1: nothing is stored" \
    lost.err || fail "the orphaned attempt's refusal does not name the requeue: $(cat lost.err)"
  [ "$(history_entries)" = 0 ] || fail "the orphaned attempt stored its run"
  slurmd_restart h2 || fail "the slurmd of h2 did not start again"
  slurm_exec scontrol update NodeName=h2 State=RESUME || fail "h2 could not be resumed"
  [ "$(check_weekly_job lost "$job")" = 1 ] || fail "the second attempt did not store the job's run as run 1"
  [ "$(history_entries)" = 3 ] || fail "the history holds $(history_entries) entries, not the 3 phases of one run"
  check_both_attempts lost "$job"
}

singleton_launcher() {  # prints a folder whose mpirun starts every task of the job as a run of its own
  local folder=$WORK_DIR/singletons
  mkdir -p "$folder"
  # Like a launcher of another MPI: each copy of the program finds no launcher of its own MPI, counts
  # itself alone and says that it saved its results; the launcher reports success.
  cat >"$folder/mpirun" <<'LAUNCHER'
#!/bin/bash
[ "$1" != --version ] || exit 0
while [[ $1 == -* ]]; do shift 2; done
for ((task = 0; task < SLURM_NTASKS; task++)); do "$@" & done
wait
exit 0
LAUNCHER
  chmod 0755 "$folder/mpirun"
  echo "$folder"
}

# NAME LAUNCHER_FOLDER TASKS SCRIPT ARGS... : a job of SCRIPT for TASKS tasks whose mpirun is
# LAUNCHER_FOLDER's; the job must fail with status 3 and store nothing; prints its standard error.
check_launcher_refused() {
  local name=$1 folder=$2 tasks=$3 job job_environment
  shift 3
  mapfile -t job_environment < <(slurm_job_environment)
  job=$(slurm_exec env "${job_environment[@]}" PATH="$folder:$PATH" sbatch --parsable -n "$tasks" \
    -o "$name.out" -e "$name.err" "$@") || fail "sbatch refused the $name job"
  await_job "$job" "$run_timeout" "$name.out" "$name.err"
  echo "$name: the job ended as $JOB_STATE" >&2
  [ "$JOB_STATE" = "FAILED 3:0" ] || fail "$name: ended as $JOB_STATE, not by the launcher check: $(cat "$name.err")"
  [ "$(history_entries)" = 0 ] || fail "$name: the job stored a run"
  sed 's/^\[attempt [0-9]*\] //' "$name.err"
}

launcher_wrapper() {  # NAME MPI OPTION... : prints a folder whose mpirun runs MPI's own launcher with OPTIONS first
  local folder=$WORK_DIR/$1 mpi=$2
  shift 2
  mkdir "$folder"
  # With what that launcher needs as root, so that it starts the tasks rather than refusing.
  {
    echo '#!/bin/sh'
    LITE_MPI=$mpi lite_mpi_root_variables | sed 's/^/export /'
    printf 'exec %q' "$(command -v "$(LITE_MPI=$mpi LITE_MPI_LAUNCHER='' lite_mpi_launcher)")"
    [ $# = 0 ] || printf ' %q' "$@"
    printf ' "$@"\n'
  } >"$folder/mpirun"
  chmod 0755 "$folder/mpirun"
  echo "$folder"
}

case_launcher() {
  local singletons other_mpi other errors script
  singletons=$(singleton_launcher)
  for script in "$weekly_script" "$(dirname "$weekly_script")/lite_benchmark.sbatch"; do
    if [ "$script" = "$weekly_script" ]; then
      errors=$(check_launcher_refused singletons "$singletons" 2 "$script" fleet.db "$program" "$count")
    else
      errors=$(check_launcher_refused benchmark_singletons "$singletons" 2 "$script" "$program" "$count")
    fi
    grep -q "^lite_job: Slurm started 2 tasks, but the run reported Thread(s): 1 1 :" <<<"$errors" ||
      fail "$script: the job does not say how many tasks the run counted: $errors"
    grep -q "belongs to another MPI" <<<"$errors" || fail "$script: the job does not name the likely cause: $errors"
  done
  # The build's own launcher told to start 2 ranks where Slurm started 3.
  LITE_MPI_OPTIONS=()
  lite_mpi_options ranks 2
  errors=$(check_launcher_refused too_few "$(launcher_wrapper too_few "$(lite_mpi_flavour)" "${LITE_MPI_OPTIONS[@]}")" 3 \
    "$weekly_script" fleet.db "$program" "$count")
  grep -q "^lite_job: the launcher started 2 of 3 tasks: " <<<"$errors" || fail "too few tasks, not named: $errors"
  if [ "$(lite_mpi_flavour)" = openmpi ]; then other_mpi=mpich; else other_mpi=openmpi; fi
  # Only the other MPI's own name: where it is not installed, the plain name is this MPI's launcher.
  other=$(LITE_MPI=$other_mpi lite_mpi_own_launcher)
  if ! command -v "$other" >/dev/null; then
    echo "the other MPI's launcher ($other) is not installed: its case is left out"
  else
    errors=$(check_launcher_refused other_mpi "$(launcher_wrapper other "$other_mpi")" 2 \
      "$weekly_script" fleet.db "$program" "$count")
    grep -q "^lite_job: the program is built with MPI $(lite_mpi_flavour), the launcher on PATH is MPI $other_mpi " \
      <<<"$errors" || fail "the other MPI's launcher, not named before the run: $errors"
    ! grep -q "^Thread(s)" other_mpi.out || fail "the program was started under the other MPI's launcher"
  fi
  nothing_stored_causes
}

# NAME FOLDER [without-root-variables] : a weekly job run in FOLDER (its output in the run folder), where
# asked without what Open MPI's launcher needs as root, must end with status 2, store nothing, and say so;
# prints its standard error and output.
check_nothing_stored() {
  local name=$1 folder=$2 job job_environment root_variables variable unset_root=()
  mapfile -t job_environment < <(slurm_job_environment)
  if [ "${3:-}" = without-root-variables ]; then
    mapfile -t root_variables < <(lite_mpi_root_variables)
    mapfile -t job_environment < <(printf '%s\n' "${job_environment[@]}" |
      grep -v -x -F -f <(printf '%s\n' "${root_variables[@]}"))
    for variable in "${root_variables[@]}"; do unset_root+=(-u "${variable%%=*}"); done
  fi
  job=$(slurm_exec env "${unset_root[@]}" "${job_environment[@]}" sbatch --parsable -n 2 --chdir="$folder" \
    -o "$PWD/$name.out" -e "$PWD/$name.err" "$weekly_script" "$PWD/fleet.db" "$program" "$count") ||
    fail "sbatch refused the $name job"
  await_job "$job" "$run_timeout" "$name.out" "$name.err"
  echo "$name: the job ended as $JOB_STATE" >&2
  [ "$JOB_STATE" = "FAILED 2:0" ] || fail "$name: ended as $JOB_STATE, not 2 for nothing stored: $(cat "$name.err")"
  [ "$(history_entries)" = 0 ] || fail "$name: the job stored a run"
  grep -q "^\[attempt 0\] lite_weekly: .*: nothing is stored$" "$name.err" ||
    fail "$name: the job does not say that it stored nothing: $(cat "$name.err")"
  cat "$name.err" "$name.out"
}

# The causes that store nothing: status 2, the cause named. The folders are mounted before the job runs;
# the single-node Slurm's jobs see the machine's mounts.
nothing_stored_causes() {
  local output
  mkdir "$WORK_DIR/readonly" "$WORK_DIR/full"
  mount --bind -o ro "$WORK_DIR/readonly" "$WORK_DIR/readonly" || cluster_skip "no read-only mount can be made"
  cleanup_add "umount '$WORK_DIR/readonly'"
  output=$(check_nothing_stored readonly "$WORK_DIR/readonly")
  grep -q "lite_weekly: the attempt's folder .* cannot be made: nothing is stored" <<<"$output" &&
    grep -q "Read-only file system" <<<"$output" || fail "a read-only job folder, not named: $output"
  mount -t tmpfs -o size=256k tmpfs "$WORK_DIR/full" || cluster_skip "no small file system can be mounted"
  cleanup_add "umount '$WORK_DIR/full'"
  # Full but for the folders' entries: the run cannot write its result file.
  dd if=/dev/zero of="$WORK_DIR/full/filler" bs=4k 2>/dev/null || true
  output=$(check_nothing_stored full "$WORK_DIR/full")
  grep -q "No space left on device" <<<"$output" || fail "a full job folder, not named: $output"
  if [ "$(lite_mpi_flavour)" = openmpi ] && [ "$(id -u)" = 0 ]; then
    output=$(check_nothing_stored as_root "$PWD" without-root-variables)
    grep -q "lite_weekly: the run ended with status [1-9][0-9]* (the lines above say why): nothing is stored" \
      <<<"$output" && grep -q "run as root" <<<"$output" || fail "Open MPI's refusal to run as root, not named: $output"
  fi
}

case_drained() {
  local ids status=0 errors node_job lag_job lag_ids node_jobs=() job node
  # h2 drained; h3 without the feature the week asks for, so that sbatch refuses its job.
  slurm_exec scontrol update NodeName=h2 State=DRAIN Reason=weekly-test || fail "h2 could not be drained"
  slurm_exec scontrol update NodeName=h1 AvailableFeatures=weekly ActiveFeatures=weekly ||
    fail "h1 could not be given a feature"
  mapfile -t job_environment < <(slurm_job_environment)
  # Without LITE_REPORT the jobs find lite_report in the build tree of the program.
  ids=$(slurm_exec env -u LITE_REPORT "${job_environment[@]}" "$(dirname "$weekly_script")/lite_week" --ntasks=2 \
    --constraint=weekly -o '%x-%j.out' -e '%x-%j.err' -- fleet.db "$program" "$count" 2>week.err) || status=$?
  errors=$(cat week.err)
  [ "$status" = 1 ] || fail "lite_week exited $status, not 1 with a node refused: $errors"
  [ "$(grep '^lite_week: ' week.err)" = "lite_week: h2 is drain, left out
lite_week: sbatch refused the job of h3 (status 1), the other nodes are submitted" ] ||
    fail "lite_week did not name h2 and h3, in node order: $errors"
  [ "$(wc -l <<<"$ids")" = 2 ] || fail "lite_week printed $(wc -l <<<"$ids") ids, not h1's and the last job's: $ids"
  node_job=$(head -n 1 <<<"$ids")
  lag_job=$(tail -n 1 <<<"$ids")
  [ "$(job_field "$node_job" Partition)" = lite ] ||
    fail "h1's job went to partition $(job_field "$node_job" Partition), not the default one"
  [ "$(job_field "$node_job" ReqNodeList)" = h1 ] || fail "the week's job ran on $(job_field "$node_job" ReqNodeList)"
  [[ $(job_field "$lag_job" Dependency) == "afterany:$node_job"* ]] ||
    fail "the week's last job waits on '$(job_field "$lag_job" Dependency)', not on h1's job"
  check_weekly_job "lite_weekly-$node_job" "$node_job" >/dev/null
  await_job "$lag_job" "$run_timeout" "lite_week_lag-$lag_job.out" "lite_week_lag-$lag_job.err"
  [ "$JOB_STATE" = "COMPLETED 0:0" ] || fail "the week's last job ended $JOB_STATE: $(cat "lite_week_lag-$lag_job".*)"

  # A week of all three nodes into a database of its own, h2 at a fifth of a CPU.
  slurm_exec scontrol update NodeName=h2 State=RESUME || fail "h2 could not be resumed"
  node_cpu_quota h2 20
  wait_until 30 node_idle h2 || fail "h2 is $(slurm_exec sinfo -h -n h2 -o %t), not idle, once resumed"
  lag_ids=$(slurm_exec env "${job_environment[@]}" "$(dirname "$weekly_script")/lite_week" --ntasks=2 \
    -o '%x-%j.out' -e '%x-%j.err' -- lag.db "$program" "$lag_count" 2>lag_week.err) ||
    fail "lite_week failed: $(cat lag_week.err)"
  [ "$(wc -l <<<"$lag_ids")" = 4 ] ||
    fail "lite_week printed $(wc -l <<<"$lag_ids") ids, not 3 nodes' and the last: $lag_ids $(cat lag_week.err)"
  mapfile -t node_jobs < <(head -n 3 <<<"$lag_ids")
  lag_job=$(tail -n 1 <<<"$lag_ids")
  for job in "${node_jobs[@]}"; do
    await_job "$job" "$run_timeout" "lite_weekly-$job.out" "lite_weekly-$job.err"
    node=$(job_field "$job" ReqNodeList)
    [ "$JOB_STATE" = "COMPLETED 0:0" ] || fail "the job of $node ended $JOB_STATE: $(cat "lite_weekly-$job".*)"
    ! grep -q "LAG" "lite_weekly-$job.out" || fail "the job of $node judged lag: $(cat "lite_weekly-$job.out")"
  done
  await_job "$lag_job" "$run_timeout" "lite_week_lag-$lag_job.out" "lite_week_lag-$lag_job.err"
  [ "$JOB_STATE" = "FAILED 1:0" ] || fail "the week's last job ended $JOB_STATE, not on h2's lag: $(cat "lite_week_lag-$lag_job.out")"
  # h1 and h3 share this machine's cores with each other and with h2, each phase at its own moment: either
  # may fall below the week's median by chance (seen at -44 % in one phase under CI's load), so only h2,
  # held to a fifth of a CPU, is asked for by name.
  grep -q "LAG h2" "lite_week_lag-$lag_job.out" || fail "the week's last job does not name h2: $(cat "lite_week_lag-$lag_job.out")"
}

node_idle() {  # NODE
  [ "$(slurm_exec timeout 5 sinfo -h -n "$1" -o %t)" = idle ]
}

job_field() {  # JOB FIELD : prints the field of Slurm's record of the job
  slurm_exec timeout 5 scontrol show job -o "$1" | sed -n "s/.* $2=\([^ ]*\).*/\1/p"
}

make_work_dir
case $test_case in
  requeued)
    # Slurm holds a requeued job back for the credential lifetime and a second: 10 s plus 1, not 2 minutes.
    slurm_cred_expire=10
    slurm_up "$WORK_DIR"
    ;;
  slurmd_lost)
    slurm_cred_expire=10
    cluster_up 3 "$WORK_DIR"
    ;;
  weeks | launcher) slurm_up "$WORK_DIR" ;;
  drained)
    # A partition of all nodes listed before the default one, whose time limit the weekly job exceeds.
    slurm_partitions_before=("PartitionName=short Nodes=h1,h2,h3 MaxTime=1 State=UP")
    cluster_up 3 "$WORK_DIR"
    ;;
  *) cluster_up 3 "$WORK_DIR" ;;
esac
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
"case_$test_case"
echo "PASS: $test_case"
