# shellcheck shell=bash
# Default mpirun options for running a benchmark on this one machine. Sourced by
# scripts/run, which calls
#
#   run_benchmark PROGRAM [ARGS...]
#
# It starts one coordinator plus one worker per core (cores + 1 ranks), every
# rank bound to a core; the one rank more than there are cores shares a core,
# which Open MPI only allows when asked to oversubscribe and to overload. The
# coordinator reads standard input for its final Enter: from the terminal when
# there is one, else from /dev/null, because mpirun with a closed standard input
# hangs and with a pipe that never ends the coordinator waits for ever. Run as
# root, mpirun also needs the two variables that allow it.

lite_core_count() {  # physical cores (not hardware threads); nproc where lscpu says nothing
  local cores
  cores=$(lscpu -p=core,socket 2>/dev/null | grep -v '^#' | sort -u | wc -l)
  if [ "$cores" -gt 0 ]; then echo "$cores"; else nproc; fi
}

lite_mpirun_options() {  # sets the array lite_mpirun_options
  lite_mpirun_options=(
    -np "$(($(lite_core_count) + 1))"
    --map-by core:OVERSUBSCRIBE
    --bind-to core:overload-allowed
  )
}

run_benchmark() {  # PROGRAM [ARGS...]
  lite_mpirun_options
  local root_variables=()
  if [ "$(id -u)" = 0 ]; then
    root_variables=(OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1)
  fi
  local input=/dev/null
  if [ -t 0 ]; then input=/dev/stdin; fi
  env "${root_variables[@]}" mpirun "${lite_mpirun_options[@]}" "$@" <"$input"
}
