#!/bin/bash
# Runs one benchmark program across a Slurm allocation with the MPI's mpirun
# (Open MPI's, or MPICH's, which takes the same spelling of the binding), one
# rank per task, each bound to a core of its own:
#
#   sbatch [OPTIONS] contrib/slurm/lite_benchmark.sbatch PROGRAM [ARGS...]
#
# (ARGS go to the program; the shipped programs take none), for example, from
# the top of the source tree:
#
#   sbatch --nodes=2 --ntasks-per-node=2 contrib/slurm/lite_benchmark.sbatch build/memory/memory_lite
#
# Rank 0, the coordinator, runs on the allocation's first node. It writes the
# report to the job's output file and the result file into the job's working
# directory (where sbatch was called, or --chdir). Options given to sbatch on
# its command line take precedence over the ones below.
#SBATCH --job-name=lite_benchmark
#SBATCH --output=lite_benchmark-%j.out
set -euo pipefail

program=${1:?usage: sbatch [OPTIONS] lite_benchmark.sbatch PROGRAM [ARGS...]}
shift

# mpirun takes the node list and the number of ranks from the allocation. The
# coordinator waits for Enter once its report is written: standard input at its
# end lets it finish at once.
exec mpirun --map-by core --bind-to core "$program" "$@" </dev/null
