#!/bin/bash
# MPI runs across simulated hosts (see simulated_hosts.sh): hosts_test.sh CASE ARGS...
#
#   hello HELLO
#       the fixture itself: launched by --host and by --hostfile, every rank shows
#       its own host's name; bound to cores, every rank of a host has a core of
#       its own.
#   plan CHECKER KIND PROGRAM COUNT
#       a plan with small counts: the coordinator and one worker on h1, two workers
#       on h2; the console and the result file are checked line by line.
#   shipped CHECKER KIND PROGRAM COUNT
#       the shipped program, the coordinator alone on h1 and one worker on h2;
#       COUNT is the program's own iteration count, for the check only.
#   kill HELLO
#       a worker killed on h2 while the job runs ends the job with a failure, in
#       seconds and without a hang.

# shellcheck source=tests/cluster/simulated_hosts.sh
. "$(dirname "$0")/simulated_hosts.sh"

run_timeout=120

write_hostfile() {  # FILE HOST:SLOTS... : one line per host, by address
  local file=$1 entry
  shift
  : >"$file"
  for entry in "$@"; do
    lite_mpi_hostfile_line "$(host_address "${entry%%:*}")" "${entry##*:}" >>"$file"
  done
}

check_own_core() {  # CONSOLE : every rank bound to one CPU, none shared on a host
  local rank host list
  local -A taken=()
  while read -r _ rank _ _ _ host _ list; do
    [[ $list =~ ^[0-9]+$ ]] || fail "rank $rank on $host is not bound to one CPU: $list"
    [ -z "${taken[$host/$list]:-}" ] || fail "ranks ${taken[$host/$list]} and $rank share CPU $list on $host"
    taken[$host/$list]=$rank
  done <"$1"
}

case_hello() {
  local hello=$1
  hosts_mpirun 60 hosts h1:2,h2:2 ranks 4 -- "$hello" >by_host || fail "the run on named hosts failed"
  check_hello by_host h1 h1 h2 h2
  # The coordinator alone on the first host, as contrib/hostfile.example places it.
  write_hostfile hostfile h1:1 h2:2
  hosts_mpirun 60 hostfile hostfile ranks 3 bind-cores -- "$hello" >by_hostfile ||
    fail "the run on a hostfile failed"
  check_hello by_hostfile h1 h2 h2
  check_own_core by_hostfile
}

case_plan() {
  local checker=$1 kind=$2 program=$3 count=$4
  write_hostfile hostfile h1:2 h2:2
  hosts_mpirun "$run_timeout" hostfile hostfile ranks 4 -- "$program" "$count" >console ||
    fail "$kind plan run failed"
  check_report "$checker" "$kind" "$count" . h1 h1 h2 h2
}

case_shipped() {
  local checker=$1 kind=$2 program=$3 count=$4
  write_hostfile hostfile h1:1 h2:1
  hosts_mpirun "$run_timeout" hostfile hostfile ranks 2 -- "$program" >console ||
    fail "shipped $kind run failed"
  check_report "$checker" "$kind" "$count" . h1 h2
}

has_lines() {  # FILE COUNT
  [ "$(wc -l <"$1")" -ge "$2" ]
}

case_kill() {
  local hello=$1 hold_seconds=60 victim status started elapsed
  hosts_mpirun "$run_timeout" hosts h1:2,h2:2 ranks 4 -- "$hello" "$hold_seconds" >console 2>errors &
  local job=$!
  wait_until 30 has_lines console 4 || fail "the job did not start: $(cat errors)"
  victim=$(host_pid_of h2 "$(basename "$hello")") || fail "no rank found on h2"
  started=$(date +%s%N)
  kill -KILL "$victim"
  status=0
  wait "$job" || status=$?
  elapsed=$((($(date +%s%N) - started) / 1000000))
  echo "job ended $elapsed ms after the kill, exit status $status"
  [ "$status" -ne 0 ] || fail "the job ended with exit status 0 after a rank was killed"
  # Ending before the other ranks stop holding shows that the kill ended the job.
  [ "$elapsed" -lt $((hold_seconds * 1000)) ] || fail "the job ran on until its ranks stopped holding"
  # The launcher's own lines, past the ranks' "rank ... on HOST" lines, name the host; each launcher says it
  # its own way and in its own stream (Open MPI "on node h2" on standard error, MPICH "RUNNING AT h2" on
  # standard output).
  grep -hv '^rank ' console errors | grep -qw h2 ||
    fail "the launcher did not name the host where the rank died: $(cat console errors)"
}

test_case=$1
shift
hosts_up 2
make_work_dir
cd "$WORK_DIR" || exit
"case_$test_case" "$@"
echo "PASS: $test_case"
