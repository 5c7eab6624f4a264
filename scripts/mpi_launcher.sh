# shellcheck shell=bash
# Starting ranks with either MPI the project builds with: Open MPI's mpirun or MPICH's mpiexec (Hydra).
# The one place that knows how each launcher spells a request. Sourced by the scripts and the shell tests;
# CMake runs it (`bash mpi_launcher.sh command ...`) and hands the C++ tests the words it prints.
#
#   request                        Open MPI (mpirun)                      MPICH (mpiexec, Hydra)
#   N ranks                        -np N                                  -n N
#   more ranks than cores          --oversubscribe, refused otherwise     allowed as it is
#   a core of its own per rank     --map-by core --bind-to core           -bind-to core
#   a core per rank, cores shared  --map-by core:OVERSUBSCRIBE            -bind-to core
#   by the ranks past the cores    --bind-to core:overload-allowed
#   hosts                          --host h1:2,h2:2                       -hosts h1:2,h2:2
#   a hostfile line                NAME slots=N                           NAME:N
#   remote shell                   --mca plm_rsh_agent AGENT              -launcher rsh -launcher-exec AGENT
#   the launch host's address      nothing (addresses go to the hosts)    -localhost ADDRESS
#   as root                        OMPI_ALLOW_RUN_AS_ROOT=1 and           nothing
#                                  OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
#   under Slurm's srun             --mpi=pmix                             --mpi=pmi2
#
# Standard input goes to rank 0 with both. Open MPI's mpirun hangs for ever when its standard input is
# closed, so every run gets one: the terminal when there is one, /dev/null otherwise (a pipe that never
# ends would keep the coordinator waiting for Enter).
#
# LITE_MPI names the MPI: openmpi (the default) or mpich. LITE_MPI_LAUNCHER names its launcher; without
# it, the MPI's own command (mpirun.openmpi or mpiexec.mpich, as Debian names them when both MPIs are
# installed and the plain mpirun and mpiexec point to one of them), else the plain name.

lite_mpi_flavour() {  # prints openmpi or mpich; fails on any other LITE_MPI
  case ${LITE_MPI:-openmpi} in
    openmpi | mpich) echo "${LITE_MPI:-openmpi}" ;;
    *)
      echo "LITE_MPI must be openmpi or mpich, not '$LITE_MPI'" >&2
      return 1
      ;;
  esac
}

lite_mpi_own_launcher() {  # prints the launcher's name that only this MPI installs
  case $(lite_mpi_flavour) in
    openmpi) echo mpirun.openmpi ;;
    mpich) echo mpiexec.mpich ;;
  esac
}

lite_mpi_launcher() {  # prints the launcher command
  if [ -n "${LITE_MPI_LAUNCHER:-}" ]; then
    echo "$LITE_MPI_LAUNCHER"
    return
  fi
  local own plain
  own=$(lite_mpi_own_launcher)
  case $(lite_mpi_flavour) in
    openmpi) plain=mpirun ;;
    mpich) plain=mpiexec ;;
  esac
  if command -v "$own" >/dev/null; then echo "$own"; else echo "$plain"; fi
}

lite_mpi_compiler() {  # prints the MPI's C++ compiler wrapper, for CMake's MPI_CXX_COMPILER
  local own
  case $(lite_mpi_flavour) in
    openmpi) own=mpicxx.openmpi ;;
    mpich) own=mpicxx.mpich ;;
  esac
  if command -v "$own" >/dev/null; then echo "$own"; else echo mpicxx; fi
}

lite_mpi_preset() {  # [sanitize] : prints the build preset of the MPI (CMakePresets.json), or its sanitizer build's
  local preset
  case $(lite_mpi_flavour) in
    openmpi) preset=release ;;
    mpich) preset=mpich ;;
  esac
  case ${1:-}/$preset in
    /*) echo "$preset" ;;
    sanitize/release) echo sanitize ;;
    sanitize/*) echo "$preset-sanitize" ;;
  esac
}

lite_mpi_build_dir() {  # TOP : prints the build folder of the MPI's preset: TOP/build for Open MPI, TOP/build-mpich
  case $(lite_mpi_flavour) in
    openmpi) echo "$1/build" ;;
    mpich) echo "$1/build-mpich" ;;
  esac
}

lite_mpi_root_variables() {  # prints NAME=VALUE a line: what the launcher needs in its environment as root
  if [ "$(lite_mpi_flavour)" = openmpi ] && [ "$(id -u)" = 0 ]; then
    printf '%s\n' OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
  fi
}

lite_mpi_srun_plugin() {  # prints the process-management plugin that srun needs for the MPI's ranks
  case $(lite_mpi_flavour) in
    openmpi) echo pmix ;;
    mpich) echo pmi2 ;;
  esac
}

lite_mpi_input() {  # prints what a run reads as standard input: the terminal when there is one, else /dev/null
  if [ -t 0 ]; then echo /dev/stdin; else echo /dev/null; fi
}

lite_mpi_hostfile_line() {  # NAME SLOTS : prints one hostfile line in the MPI's format
  case $(lite_mpi_flavour) in
    openmpi) echo "$1 slots=$2" ;;
    mpich) echo "$1:$2" ;;
  esac
}

# lite_mpi_options REQUEST... : sets the array LITE_MPI_OPTIONS to the launcher's options for the
# requests:
#   ranks N            N ranks
#   oversubscribe      allow more ranks than cores
#   bind-cores         a core of its own per rank
#   share-cores        a core per rank, the ranks past the cores sharing one (implies oversubscribe)
#   hosts LIST         ranks on hosts, LIST as NAME:SLOTS,...
#   hostfile FILE      ranks on the hosts of FILE (lines from lite_mpi_hostfile_line)
#   agent PROGRAM      PROGRAM HOST COMMAND... instead of a remote shell
#   launch-address A   the hosts reach the launcher at address A: Hydra otherwise hands them the launch
#                      host's name, which a host without a name service for it cannot resolve
#   many-ranks         hundreds of ranks on a few cores: Open MPI 4.1's launcher then takes a rank that
#                      did finalize for one that left without it and fails the run; this tells it not to
lite_mpi_options() {
  local flavour
  flavour=$(lite_mpi_flavour) || return
  LITE_MPI_OPTIONS=()
  while [ $# -gt 0 ]; do
    case $flavour/$1 in
      openmpi/ranks) LITE_MPI_OPTIONS+=(-np "$2") && shift ;;
      mpich/ranks) LITE_MPI_OPTIONS+=(-n "$2") && shift ;;
      openmpi/oversubscribe) LITE_MPI_OPTIONS+=(--oversubscribe) ;;
      mpich/oversubscribe) ;;
      openmpi/bind-cores) LITE_MPI_OPTIONS+=(--map-by core --bind-to core) ;;
      openmpi/share-cores) LITE_MPI_OPTIONS+=(--map-by core:OVERSUBSCRIBE --bind-to core:overload-allowed) ;;
      mpich/bind-cores | mpich/share-cores) LITE_MPI_OPTIONS+=(-bind-to core) ;;
      openmpi/hosts) LITE_MPI_OPTIONS+=(--host "$2") && shift ;;
      mpich/hosts) LITE_MPI_OPTIONS+=(-hosts "$2") && shift ;;
      openmpi/hostfile) LITE_MPI_OPTIONS+=(--hostfile "$2") && shift ;;
      mpich/hostfile) LITE_MPI_OPTIONS+=(-f "$2") && shift ;;
      openmpi/agent) LITE_MPI_OPTIONS+=(--mca plm_rsh_agent "$2") && shift ;;
      mpich/agent) LITE_MPI_OPTIONS+=(-launcher rsh -launcher-exec "$2") && shift ;;
      openmpi/launch-address) shift ;;
      mpich/launch-address) LITE_MPI_OPTIONS+=(-localhost "$2") && shift ;;
      openmpi/many-ranks) LITE_MPI_OPTIONS+=(--mca orte_allowed_exit_without_sync 1) ;;
      mpich/many-ranks) ;;
      *)
        echo "lite_mpi_options: unknown request '$1'" >&2
        return 1
        ;;
    esac
    shift
  done
}

# lite_mpi_command REQUEST... : sets the array LITE_MPI_COMMAND to the command that starts ranks as
# requested, the program and its arguments to follow, with the root variables set through env.
lite_mpi_command() {
  lite_mpi_options "$@" || return
  LITE_MPI_COMMAND=(env)
  mapfile -t -O 1 LITE_MPI_COMMAND < <(lite_mpi_root_variables)
  LITE_MPI_COMMAND+=("$(lite_mpi_launcher)" "${LITE_MPI_OPTIONS[@]}")
}

lite_mpi_run() {  # REQUEST... -- PROGRAM [ARGS...] : runs the program as requested, standard input given
  local requests=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    requests+=("$1")
    shift
  done
  shift
  lite_mpi_command "${requests[@]}" || return
  "${LITE_MPI_COMMAND[@]}" "$@" <"$(lite_mpi_input)"
}

lite_mpi_oversubscribed() {  # N PROGRAM [ARGS...] : N ranks on this machine, however many cores it has
  local ranks=$1
  shift
  lite_mpi_run ranks "$ranks" oversubscribe -- "$@"
}

# Run as a command, `mpi_launcher.sh command|options REQUEST...` prints what lite_mpi_command or
# lite_mpi_options sets, one shell-quoted word after another, for CMake to hand to the C++ tests.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1:-} in
    command)
      lite_mpi_command "${@:2}"
      words=("${LITE_MPI_COMMAND[@]}")
      ;;
    options)
      lite_mpi_options "${@:2}"
      words=("${LITE_MPI_OPTIONS[@]}")
      ;;
    *)
      echo "usage: mpi_launcher.sh command|options REQUEST..." >&2
      exit 2
      ;;
  esac
  [ ${#words[@]} -eq 0 ] || printf '%q ' "${words[@]}"
fi
