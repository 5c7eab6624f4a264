#!/bin/bash
# The weekly check of a fleet: one benchmark run across the allocation, its result file stored in the
# fleet database, then the drift gate:
#
#   sbatch [OPTIONS] contrib/slurm/lite_weekly.sbatch DB PROGRAM [ARGS...]
#
# DB is the fleet database (the first store makes it); ARGS go to the program (the shipped programs take
# none). Every job runs in a folder lite_weekly-JOBID of its own beneath the job's working directory.
# The job ends with `lite_report drift`'s status: 0 when no host's latest rate lies more than 10 % below
# its own median, 1 when one does (the job shows as failed and its output names the host), 2 when the
# run left no result file that could be stored. lite_report is taken from PATH, or from LITE_REPORT.
#SBATCH --job-name=lite_weekly
#SBATCH --output=lite_weekly-%j.out
set -euo pipefail

usage="usage: sbatch [OPTIONS] lite_weekly.sbatch DB PROGRAM [ARGS...]"
db=$(realpath -m "${1:?$usage}")
program=${2:?$usage}
shift 2
[[ $program != */* ]] || program=$(realpath "$program")
lite_report=${LITE_REPORT:-lite_report}

run_folder=lite_weekly-${SLURM_JOB_ID:?run this script with sbatch}
mkdir -p "$run_folder"
cd "$run_folder"
# mpirun takes the nodes and the number of ranks from the allocation; the coordinator's wait for Enter
# ends at once on standard input at its end.
mpirun "$program" "$@" </dev/null
"$lite_report" store "$db" results_*
exec "$lite_report" drift "$db"
