# shellcheck shell=bash
# What the batch scripts beside this file share, sourced by them inside a Slurm job: the binding of the
# ranks, the benchmark's run with the launcher check, and where lite_report lies. The launcher options
# are spelled so that both Open MPI's mpirun and MPICH's mpiexec take them.

# Prints how many tasks Slurm started: SLURM_NTASKS, or the sum of SLURM_TASKS_PER_NODE ("2(x3),1" is 7)
# where the job was submitted without a task count.
lite_job_tasks() {
  if [ -n "${SLURM_NTASKS:-}" ]; then
    echo "$SLURM_NTASKS"
    return
  fi
  local sum=0 group
  for group in ${SLURM_TASKS_PER_NODE//,/ }; do
    if [[ $group =~ ^([0-9]+)\(x([0-9]+)\)$ ]]; then
      sum=$((sum + BASH_REMATCH[1] * BASH_REMATCH[2]))
    else
      sum=$((sum + group))
    fi
  done
  echo "$sum"
}

# Sets LITE_JOB_BINDING to the options that bind each rank to one of the CPUs Slurm gave it: a core of
# its own while the node's tasks fit its cores; a hardware thread of its own where Slurm counts hardware
# threads as CPUs and gives the node more tasks than it has cores (Open MPI refuses to bind more ranks
# than cores to cores). The script runs on the allocation's first node, whose tasks and cores stand for
# every node of the job: the nodes of one partition are taken to be alike.
lite_job_binding() {
  local tasks=${SLURM_TASKS_PER_NODE%%[(,]*} cores unit=core
  cores=$(lscpu -p=CORE,SOCKET | grep -v '^#' | sort -u | wc -l)
  if ((tasks > cores)); then unit=hwthread; fi
  LITE_JOB_BINDING=(--map-by "$unit" --bind-to "$unit")
}

# The coordinator counts at most this many processes in its report.
lite_job_counted_most=512

# PROGRAM : prints the MPI the program is linked with, openmpi or mpich (the names LITE_MPI takes), from
# its libraries as the dynamic linker finds them; nothing where ldd names neither.
lite_job_program_mpi() {
  ldd "$(command -v "$1")" 2>/dev/null | awk '
    $1 ~ /^libmpich\.so/ { print "mpich"; exit }
    $1 ~ /^libmpi\.so/ { print "openmpi"; exit }'
}

# Prints the MPI of the mpirun first on PATH, openmpi or mpich, from what it says of its version (Open
# MPI's launcher names OpenRTE or Open MPI, MPICH's names Hydra); nothing where it names neither (a
# wrapper of a site's own, say), and the check is then left to the run's process count.
lite_job_launcher_mpi() {
  timeout 30 mpirun --version </dev/null 2>&1 | awk '
    /OpenRTE|Open MPI/ { print "openmpi"; exit }
    /HYDRA|MPICH/ { print "mpich"; exit }'
}

# PROGRAM : ends the job with status 3 before anything starts when the program's MPI and the launcher's
# are both known and differ: such a launcher starts every task as a run of its own, or the program fails
# in MPI_Init with an error that names neither.
lite_job_check_launcher_mpi() {
  local program_mpi launcher_mpi
  program_mpi=$(lite_job_program_mpi "$1")
  launcher_mpi=$(lite_job_launcher_mpi)
  [ -n "$program_mpi" ] && [ -n "$launcher_mpi" ] && [ "$program_mpi" != "$launcher_mpi" ] || return 0
  {
    echo "lite_job: the program is built with MPI $program_mpi, the launcher on PATH is MPI $launcher_mpi" \
      "($(command -v mpirun)): nothing is started or stored. Put the build's own launcher first on PATH."
  } >&2
  exit 3
}

# CONSOLE MPIRUN_STATUS : ends the job with status 3 when the report's process count ("Thread(s): N")
# is not what Slurm started. One report of fewer processes: the launcher started too few tasks (a host
# list or slot count of its own that overrides Slurm's). Several reports: a launcher of another MPI than
# the program's, or srun with a --mpi plugin that does not match it, starts every task as a run of its
# own, N reports of "Thread(s): 1", each writing its own result file into one folder. A run that ended
# before its banner is left to the launcher's status.
lite_job_check_launcher() {
  local console=$1 mpirun_status=$2 expected counts reports
  expected=$(lite_job_tasks)
  ((expected <= lite_job_counted_most)) || expected=$lite_job_counted_most
  counts=$(sed -n 's/^Thread(s): \([0-9]*\)$/\1/p' "$console" | tr '\n' ' ')
  if [ -z "$counts" ] && ((mpirun_status != 0)); then return; fi
  [ "$counts" != "$expected " ] || return 0
  reports=$(wc -w <<<"$counts")
  if ((reports == 1)); then
    {
      echo "lite_job: the launcher started ${counts% } of $expected tasks: the run does not cover what Slurm"
      echo "  gave the job, and the job fails rather than store it (nothing is stored). The likely cause: a"
      echo "  host list, hostfile or slot count given to mpirun that overrides Slurm's allocation."
    } >&2
    exit 3
  fi
  {
    echo "lite_job: Slurm started $expected tasks, but the run reported Thread(s): ${counts:-nothing}:"
    echo "  the tasks did not join one MPI run, and the job fails rather than pass them off as one (nothing"
    echo "  is stored). The likely cause: the mpirun on PATH belongs to another MPI than the one the program"
    echo "  was built with (start the build's own launcher), or srun's --mpi plugin does not match that MPI"
    echo "  (pmix for Open MPI, pmi2 for MPICH)."
  } >&2
  exit 3
}

# PROGRAM [ARGS...] : runs the program across the allocation with the MPI's mpirun (the one first on
# PATH), each rank bound as lite_job_binding says, standard input at its end (the coordinator's wait for
# Enter ends at once); its console goes to the job's output and to the file LITE_JOB_CONSOLE as well.
# Returns mpirun's status once the launcher checks have passed.
lite_job_run() {
  local status=0
  lite_job_check_launcher_mpi "$1"
  lite_job_binding
  mpirun "${LITE_JOB_BINDING[@]}" "$@" </dev/null | tee "$LITE_JOB_CONSOLE" || status=$?
  lite_job_check_launcher "$LITE_JOB_CONSOLE" "$status"
  return "$status"
}

# PROGRAM : prints the lite_report to use: LITE_REPORT where it is set; else the one beside the program,
# as installed (/usr/bin); else the one of the build tree the program lies in (the nearest folder above
# it that holds CMakeCache.txt, with lite_report in report/cli); else the name, for PATH to find.
lite_job_report_tool() {
  local folder
  if [ -n "${LITE_REPORT:-}" ]; then
    echo "$LITE_REPORT"
    return
  fi
  folder=$(dirname "$(realpath "$(command -v "$1")")")
  if [ -x "$folder/lite_report" ]; then
    echo "$folder/lite_report"
    return
  fi
  while [ "$folder" != / ]; do
    if [ -f "$folder/CMakeCache.txt" ] && [ -x "$folder/report/cli/lite_report" ]; then
      echo "$folder/report/cli/lite_report"
      return
    fi
    folder=$(dirname "$folder")
  done
  echo lite_report
}

# RESULT_FILE : prints each host that ran a worker of the run once, from the workers' "Thread:r @host It
# was: ..." lines (a host's name may hold blanks). These are the names the fleet database stores.
lite_job_worker_hosts() {
  sed -n 's/^Thread:[0-9]* @\(.*\) It was: .*/\1/p' "$1" | sort -u
}

# RESULT_FILE_OR_PROGRAM : prints the program's name as the fleet database stores it (processors_lite,
# memory_lite), from a result file's name (results_processors_lite_...) or a program's (a test build
# such as processors_lite_small is the same program); other names as they are.
lite_job_program_name() {
  local name
  name=$(basename "$1")
  name=${name#results_}
  case $name in
    processors_lite*) echo processors_lite ;;
    memory_lite*) echo memory_lite ;;
    *) echo "$name" ;;
  esac
}

# Prints the processor model of this node, as /proc/cpuinfo names it; nothing where it names none.
lite_job_cpu_model() {
  sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n 1
}

# Prints the node's zone as a name of the system's zone database (Asia/Tokyo), for store --time-zone: TZ
# where it names one (with or without its leading ':'; not a rule such as CET-1CEST), else the first line
# of ETC/timezone, else the zone that the link ETC/localtime leads to; nothing where none names one, and
# store then reads each result file's zone abbreviation alone. ETC is /etc unless given.
lite_job_time_zone() {
  local etc=${1:-/etc} zones=${TZDIR:-/usr/share/zoneinfo} zone=${TZ:-} link candidate
  local candidates=("${zone#:}")
  [ -r "$etc/timezone" ] && candidates+=("$(head -n 1 "$etc/timezone")")
  if [ -L "$etc/localtime" ]; then
    link=$(readlink "$etc/localtime")
    [[ $link == */zoneinfo/* ]] && candidates+=("${link##*/zoneinfo/}")
  fi
  for candidate in "${candidates[@]}"; do
    if [[ $candidate =~ ^[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*$ ]] && [ -f "$zones/$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
}

# Prints the ranks per node where every node of the job has the same number: SLURM_NTASKS_PER_NODE, or
# the one group of SLURM_TASKS_PER_NODE ("2(x3)" is 2); nothing where the nodes' counts differ.
lite_job_ranks_per_node() {
  if [ -n "${SLURM_NTASKS_PER_NODE:-}" ]; then
    echo "$SLURM_NTASKS_PER_NODE"
  elif [[ ${SLURM_TASKS_PER_NODE:-} =~ ^([0-9]+)(\(x[0-9]+\))?$ ]]; then
    echo "${BASH_REMATCH[1]}"
  fi
}
