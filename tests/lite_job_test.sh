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

((failures == 0)) || exit 1
echo "PASS"
