#!/bin/bash
# The choices of contrib/slurm/lite_job.sh that need no Slurm: the task count from Slurm's variables and
# the binding from the first node's tasks and cores, with a stand-in lscpu for the node:
#   lite_job_test.sh LITE_JOB_SH
set -euo pipefail
lite_job=$1
stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
failures=0

# CORES THREADS_PER_CORE : lscpu -p=CORE,SOCKET of a node of one socket
node_of() {
  # shellcheck disable=SC2016 # expanded by the stand-in
  printf '#!/bin/sh\necho "# The following is the parsable format"\nfor core in $(seq 0 %d); do for thread in $(seq 1 %d); do echo "$core,0"; done; done\n' \
    "$(($1 - 1))" "$2" >"$stand_ins/lscpu"
  chmod 0755 "$stand_ins/lscpu"
}

check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  fi
}

# shellcheck source=contrib/slurm/lite_job.sh
. "$lite_job"
PATH=$stand_ins:$PATH

# SLURM_NTASKS  SLURM_TASKS_PER_NODE  tasks
while read -r ntasks per_node expected; do
  [ "$ntasks" = - ] && ntasks=
  check "tasks of NTASKS='$ntasks' TASKS_PER_NODE=$per_node" "$expected" \
    "$(SLURM_NTASKS=$ntasks SLURM_TASKS_PER_NODE=$per_node lite_job_tasks)"
done <<'TABLE'
6     2(x3)      6
-     2(x3)      6
-     2(x3),1    7
-     4,3,1      8
-     1          1
TABLE

# cores  threads a core  SLURM_TASKS_PER_NODE  binding
while read -r cores threads per_node expected; do
  node_of "$cores" "$threads"
  SLURM_TASKS_PER_NODE=$per_node lite_job_binding
  check "binding of $per_node tasks on $cores cores of $threads threads" "$expected" "${LITE_JOB_BINDING[*]}"
done <<'TABLE'
2  1  2(x3)    --map-by core --bind-to core
2  1  1        --map-by core --bind-to core
8  2  8(x2)    --map-by core --bind-to core
8  2  16(x2)   --map-by hwthread --bind-to hwthread
8  2  9,16     --map-by hwthread --bind-to hwthread
8  2  8,16     --map-by core --bind-to core
TABLE

# The launcher checks: the program's MPI from its libraries (a stand-in ldd) against the launcher's from
# its version (a stand-in mpirun); then the report's process counts against Slurm's task count. Each
# check runs in a subshell, as it ends the job with its status.
touch "$stand_ins/program"
chmod 0755 "$stand_ins/program"
# library that ldd shows  what mpirun --version says  status  message
while IFS='|' read -r library version expected_status expected_message; do
  printf '#!/bin/sh\necho "\t%s => /usr/lib/%s (0x0)"\n' "$library" "$library" >"$stand_ins/ldd"
  printf '#!/bin/sh\necho "%s"\n' "$version" >"$stand_ins/mpirun"
  chmod 0755 "$stand_ins/ldd" "$stand_ins/mpirun"
  status=0
  message=$( (lite_job_check_launcher_mpi "$stand_ins/program") 2>&1) || status=$?
  check "status with $library under '$version'" "$expected_status" "$status"
  check "message with $library under '$version'" "$expected_message" "${message%% (*}"
done <<'TABLE'
libmpi.so.40|mpirun.openmpi (OpenRTE) 4.1.4|0|
libmpi.so.40|mpirun (Open MPI) 5.0.3|0|
libmpich.so.12|HYDRA build details:|0|
libmpi.so.40|HYDRA build details:|3|lite_job: the program is built with MPI openmpi, the launcher on PATH is MPI mpich
libmpich.so.12|mpirun.openmpi (OpenRTE) 4.1.4|3|lite_job: the program is built with MPI mpich, the launcher on PATH is MPI openmpi
libmpich.so.12|a site's own wrapper|0|
libc.so.6|HYDRA build details:|0|
TABLE

# Thread(s) lines of the console  SLURM_NTASKS  status  the message's first line
while IFS='|' read -r counts ntasks expected_status expected_message; do
  # shellcheck disable=SC2086 # one line a count
  printf 'Thread(s): %s\n' $counts >"$stand_ins/console"
  status=0
  message=$( (SLURM_NTASKS=$ntasks lite_job_check_launcher "$stand_ins/console" 0) 2>&1) || status=$?
  check "status of reports '$counts' for $ntasks tasks" "$expected_status" "$status"
  check "message of reports '$counts' for $ntasks tasks" "$expected_message" "$(head -n 1 <<<"$message")"
done <<'TABLE'
3|3|0|
2|3|3|lite_job: the launcher started 2 of 3 tasks: the run does not cover what Slurm
1 1 1|3|3|lite_job: Slurm started 3 tasks, but the run reported Thread(s): 1 1 1 :
512|600|0|
TABLE

# The node's zone: TZ | the first line of etc/timezone | where etc/localtime links to | the zone (- none)
zone_etc=$stand_ins/etc
while IFS='|' read -r tz timezone_file localtime_link expected; do
  rm -rf "$zone_etc"
  mkdir -p "$zone_etc"
  [ "$timezone_file" = - ] || echo "$timezone_file" >"$zone_etc/timezone"
  [ "$localtime_link" = - ] || ln -s "$localtime_link" "$zone_etc/localtime"
  [ "$expected" = - ] && expected=
  if [ "$tz" = - ]; then
    check "zone without TZ, timezone $timezone_file, localtime $localtime_link" "$expected" \
      "$(unset TZ; lite_job_time_zone "$zone_etc")"
  else
    check "zone of TZ=$tz, timezone $timezone_file, localtime $localtime_link" "$expected" \
      "$(TZ=$tz lite_job_time_zone "$zone_etc")"
  fi
done <<'TABLE'
:Asia/Tokyo|Europe/Berlin|-|Asia/Tokyo
Asia/Tokyo|-|-|Asia/Tokyo
CET-1CEST,M3.5.0,M10.5.0/3|America/Chicago|-|America/Chicago
../../../etc/passwd|-|/usr/share/zoneinfo/Asia/Kolkata|Asia/Kolkata
-|-|/usr/share/zoneinfo/Asia/Kolkata|Asia/Kolkata
-|Nowhere/City|/etc/elsewhere|-
-|-|-|-
TABLE

((failures == 0)) || exit 1
echo "PASS"
