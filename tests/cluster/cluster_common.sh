# shellcheck shell=bash
# Helpers shared by the cluster test scripts, sourced by them.
#
# A test exits 0 when it passed, 1 when it failed, and SKIP_CODE (the ctest
# SKIP_RETURN_CODE of these tests) when the machine cannot host it.

set -euo pipefail

SKIP_CODE=77
cleanup_steps=()

cluster_skip() {  # MESSAGE
  echo "SKIP: $*"
  exit "$SKIP_CODE"
}

fail() {  # MESSAGE
  echo "FAIL: $*" >&2
  exit 1
}

run_cleanup() {
  local index
  for ((index = ${#cleanup_steps[@]} - 1; index >= 0; index--)); do
    eval "${cleanup_steps[index]}" || true
  done
  cleanup_steps=()
}

cleanup_add() {  # COMMAND : run at exit, the last added first
  cleanup_steps+=("$*")
}

trap run_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# How to start ranks with the MPI of the build (LITE_MPI and LITE_MPI_LAUNCHER, set by ctest).
# shellcheck source=scripts/mpi_launcher.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/mpi_launcher.sh"

wait_until() {  # SECONDS CMD... : polls CMD every 0.2 s until it succeeds or SECONDS pass
  local polls
  for ((polls = $1 * 5; polls > 0; polls--)); do
    "${@:2}" && return 0
    sleep 0.2
  done
  return 1
}

interruptible() {  # CMD... : runs CMD so that a signal to this shell ends the test at once
  # A shell handles a signal only once its foreground command is done; waiting
  # for a background one lets the trap run, and the clean-up with it, right away.
  "$@" &
  wait "$!"
}

make_work_dir() {  # sets WORK_DIR to a fresh folder, removed at exit
  WORK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/lite-cluster.$$.XXXXXX")
  cleanup_add "rm -rf '$WORK_DIR'"
}

# Namespaces and folders carry the pid of the test shell that made them
# (lite<pid>-..., lite-cluster.<pid>.*), so that what a shell killed beyond any
# trap left behind can be told from what a running test still uses.
# shellcheck disable=SC2034 # used by the fixtures that source this file
FIXTURE_PREFIX="lite$$-"

remove_namespace() {  # NAME : ends whatever runs in it, then deletes it
  local pids
  [ -e "/run/netns/$1" ] || return 0
  pids=$(ip netns pids "$1" 2>/dev/null || true)
  # shellcheck disable=SC2086 # one pid a word
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  ip netns del "$1" 2>/dev/null || true
}

owner_gone() {  # NAME : the pid in a fixture's name is no longer running
  local owner=${1#*lite}
  owner=${owner#-cluster.}
  owner=${owner%%[!0-9]*}
  [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null
}

sweep_stale_fixtures() {
  local namespace dir
  for namespace in $(ip netns list 2>/dev/null | awk '/^lite[0-9]+-/ { print $1 }'); do
    if owner_gone "$namespace"; then remove_namespace "$namespace"; fi
  done
  for dir in "${TMPDIR:-/tmp}"/lite-cluster.*; do
    if [ -d "$dir" ] && owner_gone "${dir##*/}"; then rm -rf "$dir"; fi
  done
}

check_hello() {  # CONSOLE NAME0 NAME1 ... : the fixture's line for rank k names host NAMEk
  local console=$1 size=$(($# - 1)) rank=0 line expected
  shift
  [ "$(wc -l <"$console")" -eq "$size" ] || fail "expected $size lines in $console:"$'\n'"$(cat "$console")"
  while read -r line; do
    expected="rank $rank of $size on $1 cpus "
    [ "${line#"$expected"}" != "$line" ] || fail "line $((rank + 1)): expected '$expected...', got '$line'"
    rank=$((rank + 1))
    shift
  done <"$console"
}

check_report() {  # CHECKER KIND COUNT RUN_DIR NAME0 NAME1 ... : RUN_DIR holds console and the result file
  local checker=$1 kind=$2 count=$3 run_dir=$4
  shift 4
  local files=("$run_dir"/results_"$kind"_lite_mac_clusters*)
  if [ "${#files[@]}" -ne 1 ] || [ ! -f "${files[0]}" ]; then
    fail "expected one $kind result file in $run_dir, found: $(ls "$run_dir")"
  fi
  "$checker" "$kind" "$count" "$run_dir/console" "${files[0]}" "$@" ||
    fail "the $kind report differs from the expected one"
}
