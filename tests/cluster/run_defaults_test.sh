#!/bin/bash
# The default run on this machine (scripts/run-defaults.sh): run_defaults_test.sh CASE ARGS...
#
#   binding DEFAULTS HELLO
#       cores + 1 ranks; ranks 0 to cores - 1 each bound to a core of their own,
#       the last one bound to one of those cores.
#   input DEFAULTS
#       what the launcher gets, seen by a stand-in launcher: standard input from
#       the terminal under a terminal, from /dev/null otherwise.
#   unknown_mpi DEFAULTS
#       with LITE_MPI naming no MPI the project knows, run_benchmark fails with
#       a message and starts nothing.
#   report DEFAULTS CHECKER KIND PROGRAM COUNT
#       a plan run to its end by run_benchmark while standard input is a pipe that
#       never ends, its report checked line by line.

# shellcheck source=tests/cluster/cluster_common.sh
. "$(dirname "$0")/cluster_common.sh"

core_cpu_lists() {  # one line per core: the CPUs of that core, comma-separated
  lscpu -p=cpu,core,socket | grep -v '^#' |
    awk -F, '{ key = $3 "/" $2; if (key in cpus) cpus[key] = cpus[key] "," $1; else cpus[key] = $1 }
             END { for (key in cpus) print cpus[key] }' | sort
}

case_binding() {
  local defaults=$1 hello=$2
  core_cpu_lists >core_lists
  local core_count
  core_count=$(wc -l <core_lists)
  # shellcheck source=scripts/run-defaults.sh
  (. "$defaults" && run_benchmark "$hello") >console || fail "run_benchmark failed"
  [ "$(wc -l <console)" -eq $((core_count + 1)) ] || fail "expected $((core_count + 1)) ranks:"$'\n'"$(cat console)"
  awk '{ print $8 }' console >bound
  local rank=0 list
  while read -r list; do
    grep -qx "$list" core_lists || fail "rank $rank is bound to CPUs $list, which are not one core"
    rank=$((rank + 1))
  done <bound
  [ "$(head -n "$core_count" bound | sort -u | wc -l)" -eq "$core_count" ] ||
    fail "ranks 0 to $((core_count - 1)) do not have a core each:"$'\n'"$(cat console)"
}

write_stand_in_launcher() {  # FILE : a launcher that records what it was given
  cat >"$1" <<'EOF'
#!/bin/bash
if [ -t 0 ]; then echo "input terminal"; else echo "input $(readlink /proc/self/fd/0)"; fi >"$LAUNCHER_RECORD"
EOF
  chmod +x "$1"
}

expect_record() {  # RECORD LINE : RECORD holds LINE
  grep -qxF "$2" "$1" || fail "expected '$2' in what the launcher was given:"$'\n'"$(cat "$1")"
}

case_input() {
  local defaults=$1
  write_stand_in_launcher "$PWD/stand_in"
  export LITE_MPI_LAUNCHER=$PWD/stand_in
  local run=". '$defaults' && run_benchmark ./program"
  LAUNCHER_RECORD=$PWD/piped bash -c "$run" < <(echo) || fail "run_benchmark failed without a terminal"
  LAUNCHER_RECORD=$PWD/terminal script -qec "bash -c \"$run\"" /dev/null </dev/null >/dev/null ||
    fail "run_benchmark failed under a terminal"
  expect_record piped "input /dev/null"
  expect_record terminal "input terminal"
}

case_unknown_mpi() {
  local defaults=$1
  write_stand_in_launcher "$PWD/stand_in"
  export LITE_MPI_LAUNCHER=$PWD/stand_in LAUNCHER_RECORD=$PWD/record
  # shellcheck disable=SC2016 # expanded by the inner shell
  if LITE_MPI=lam bash -c '. "$1" && run_benchmark ./program' run "$defaults" 2>errors </dev/null; then
    fail "run_benchmark succeeded with LITE_MPI=lam"
  fi
  grep -q "LITE_MPI must be openmpi or mpich, not 'lam'" errors || fail "no message naming LITE_MPI: $(cat errors)"
  [ ! -e record ] || fail "the launcher was started with LITE_MPI=lam"
}

case_report() {
  local defaults=$1 checker=$2 kind=$3 program=$4 count=$5
  local ranks=$(($(core_cpu_lists | wc -l) + 1)) names=() rank
  for ((rank = 0; rank < ranks; rank++)); do names+=("$(hostname)"); done
  # A pipe that is never written nor closed: a coordinator reading it would wait for ever.
  mkfifo never_ends
  exec 3<>never_ends
  # shellcheck disable=SC2016 # expanded by the inner shell
  timeout 120 bash -c '. "$1" && shift && run_benchmark "$@"' run "$defaults" "$program" "$count" <&3 >console ||
    fail "the $kind run did not end by itself"
  check_report "$checker" "$kind" "$count" . "${names[@]}"
}

test_case=$1
shift
make_work_dir
cd "$WORK_DIR" || exit
"case_$test_case" "$@"
echo "PASS: $test_case"
