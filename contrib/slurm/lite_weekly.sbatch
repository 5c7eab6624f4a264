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
# Where LITE_METRICS names a file (say /var/lib/prometheus/node-exporter/lite.prom, in the folder of a
# node exporter's textfile collector), `lite_report metrics` also writes the fleet's latest rates and
# drift states there, in Prometheus' text format, before the drift gate; a file it cannot write ends
# the job with status 2 unless a host drifts.
#SBATCH --job-name=lite_weekly
#SBATCH --output=lite_weekly-%j.out
set -euo pipefail

usage="usage: sbatch [OPTIONS] lite_weekly.sbatch DB PROGRAM [ARGS...]"
db=$(realpath -m "${1:?$usage}")
program=${2:?$usage}
shift 2
[[ $program != */* ]] || program=$(realpath "$program")
lite_report=${LITE_REPORT:-lite_report}
metrics_file=${LITE_METRICS:+$(realpath -m "$LITE_METRICS")}

run_folder=lite_weekly-${SLURM_JOB_ID:?run this script with sbatch}
mkdir -p "$run_folder"
cd "$run_folder"
# mpirun takes the nodes and the number of ranks from the allocation; the coordinator's wait for Enter
# ends at once on standard input at its end.
mpirun "$program" "$@" </dev/null
"$lite_report" store "$db" results_*
metrics_status=0
if [[ -n $metrics_file ]]; then
  "$lite_report" metrics "$db" -o "$metrics_file" || metrics_status=$?
fi
drift_status=0
"$lite_report" drift "$db" || drift_status=$?
if ((drift_status != 0)); then exit "$drift_status"; fi
exit "$metrics_status"
