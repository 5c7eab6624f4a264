# shellcheck shell=bash
# Default launcher options for running a benchmark on this one machine. Sourced by
# scripts/run, which calls
#
#   run_benchmark PROGRAM [ARGS...]
#
# It starts one coordinator plus one worker per core (cores + 1 ranks), every
# rank bound to a core; the one rank more than there are cores shares a core
# (the `share-cores` request of mpi_launcher.sh, which knows how each MPI
# spells it). Standard input and running as root are the launcher helper's.

# shellcheck source=scripts/mpi_launcher.sh
. "$(dirname "${BASH_SOURCE[0]}")/mpi_launcher.sh"

lite_core_count() {  # physical cores (not hardware threads); nproc where lscpu says nothing
  local cores
  cores=$(lscpu -p=core,socket 2>/dev/null | grep -v '^#' | sort -u | wc -l)
  if [ "$cores" -gt 0 ]; then echo "$cores"; else nproc; fi
}

run_benchmark() {  # PROGRAM [ARGS...]
  lite_mpi_run ranks "$(($(lite_core_count) + 1))" share-cores -- "$@"
}
