#!/bin/sh
# Runs the small test builds of both programs under mpirun with 1, 2 and 4 processes, each in a fresh
# folder of its own, and keeps the console text beside the result file the run wrote there.
# usage: run_plans.sh RUNS_DIR PROCESSORS_PROGRAM MEMORY_PROGRAM
set -eu
runs=$1
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
for processes in 1 2 4; do
  for program in processors memory; do
    case $program in
      processors) binary=$2 ;;
      memory) binary=$3 ;;
    esac
    folder="$runs/${program}_n$processes"
    rm -rf "$folder"
    mkdir -p "$folder"
    # Closed standard input ends the program's wait for Enter; the time limit turns a hang into a failure.
    (cd "$folder" && timeout 120 mpirun --oversubscribe -np "$processes" "$binary" </dev/null >console.log)
  done
done
