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

run_timeout=120
test_case=$1
weekly_script=$2
export LITE_REPORT=$3
program=$4
count=$5

case $test_case in
  weeks)
    # shellcheck source=tests/cluster/single_node_slurm.sh
    . "$(dirname "$0")/single_node_slurm.sh"
    ;;
  fleet)
    # shellcheck source=tests/cluster/slurm_cluster.sh
    . "$(dirname "$0")/slurm_cluster.sh"
    ;;
  *)
    echo "usage: slurm_weekly_test.sh weeks|fleet WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT" >&2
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
    fail "$name: the job did not store its result file once: $(cat "$name.out" "$name.err")"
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
  "$LITE_REPORT" drift fleet.db >verdict || fail "drift found a host among first runs: $(cat verdict)"
  grep -q "^0 of $((3 * ${#jobs[@]})) host and phase histories more than 10 % below their own median$" verdict ||
    fail "drift does not see every node: $(cat verdict)"
  "$LITE_REPORT" html fleet.db -o fleet.html || fail "html failed"
  for node in "${slurm_nodes[@]}"; do
    grep -qw "${node%%=*}" fleet.html || fail "the fleet page does not show ${node%%=*}"
  done
}

make_work_dir
if [ "$test_case" = weeks ]; then slurm_up "$WORK_DIR"; else cluster_up 3 "$WORK_DIR"; fi
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
"case_$test_case"
echo "PASS: $test_case"
