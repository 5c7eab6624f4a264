#!/bin/bash
# Runs one benchmark program across a Slurm allocation with the MPI's mpirun (Open MPI's, or MPICH's,
# which takes the same spelling of the binding), one rank per task, each bound to one of the CPUs Slurm
# gave it (see lite_job.sh beside this script):
#
#   sbatch [OPTIONS] contrib/slurm/lite_benchmark.sbatch PROGRAM [ARGS...]
#
# (ARGS go to the program; the shipped programs take none), for example, from the top of the source tree:
#
#   sbatch --nodes=2 --ntasks-per-node=2 contrib/slurm/lite_benchmark.sbatch build/memory/memory_lite
#
# Rank 0, the coordinator, runs on the allocation's first node. It writes the report to the job's output
# file and the result file into the job's working directory (where sbatch was called, or --chdir). The job
# fails with status 3, and says why, when the launcher on PATH belongs to another MPI than the program
# (found before the run), or the report does not count every task Slurm started (a launcher that started
# too few, or a launcher or srun plugin of another MPI that runs each task alone). Options given to sbatch
# on its command line take precedence over the ones below:
#   --time      a run takes minutes; the limit ends a launcher that hangs (MPICH's waits for ever on a
#               node that cannot resolve the first node's name) instead of holding the nodes
#   --exclusive no other job's load on the nodes while they are measured
#   --requeue   a run cut short by a node's failure is run again from the start, in a result file of its
#               own; the half-written file of the first attempt stays, and lite_report refuses it
#SBATCH --job-name=lite_benchmark
#SBATCH --output=lite_benchmark-%j.out
#SBATCH --time=01:00:00
#SBATCH --exclusive
#SBATCH --requeue
set -euo pipefail

program=${1:?usage: sbatch [OPTIONS] lite_benchmark.sbatch PROGRAM [ARGS...]}
shift

# sbatch runs a copy of this script: lite_job.sh lies beside the submitted one (Slurm's Command, relative
# to where sbatch was called), or in LITE_SLURM_DIR.
submitted=$(scontrol show job "$SLURM_JOB_ID" | sed -n 's/^ *Command=\([^ ]*\).*/\1/p')
[[ $submitted == /* ]] || submitted=$SLURM_SUBMIT_DIR/$submitted
# shellcheck source=contrib/slurm/lite_job.sh
. "${LITE_SLURM_DIR:-$(dirname "$submitted")}/lite_job.sh"

LITE_JOB_CONSOLE=$(mktemp)
trap 'rm -f "$LITE_JOB_CONSOLE"' EXIT
lite_job_run "$program" "$@"
