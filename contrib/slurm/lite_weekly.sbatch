#!/bin/bash
# The weekly check of a fleet: one benchmark run across the allocation, its result file stored in the
# fleet database, then the drift gate:
#
#   sbatch [OPTIONS] contrib/slurm/lite_weekly.sbatch DB PROGRAM [ARGS...]
#
# DB is the fleet database (the first store makes it): a SQLite file, or a PostgreSQL server's
# postgresql://USER@HOST/DATABASE?sslmode=verify-full URI, passed to lite_report as it is (give the
# password in a passfile, PGPASSFILE, never in the URI: a command line is seen by every user of the
# node, in ps). On a server whose roles keep writing and reading apart, DB is the writer's URI and
# LITE_FLEET_READER the reader's, which metrics and drift then read (they read DB where it is unset).
# ARGS go to the program (the shipped programs take none). The run is made as
# lite_benchmark.sbatch makes it (the same binding and launcher check, from lite_job.sh beside this
# script). Every attempt of the job runs in a folder lite_weekly-JOBID-N of its
# own beneath the job's working directory, N counting Slurm's restarts of the job from 0, so a job that
# Slurm requeued stores the run of its last attempt only. The job ends with the status of `lite_report
# drift` on the hosts of its own run: 0 when none of them drifts or lags its peers, 1 when one does (the
# job shows as failed and its output names the host), 2 when the run left no result file that could be stored, 3
# when the report does not count every task Slurm started (nothing is stored then). lite_report is
# LITE_REPORT where that is set, else the one beside the program (installed, or in the build tree),
# else the one on PATH. Where LITE_METRICS names a file (say
# /var/lib/prometheus/node-exporter/lite.prom, in the folder of a node exporter's textfile collector),
# `lite_report metrics` also writes those hosts' latest rates and drift states there, in Prometheus' text
# format, before the drift gate; a file it cannot write ends the job with status 2 unless a host drifts.
# The #SBATCH options below are lite_benchmark.sbatch's, for the same reasons; --requeue runs the week's
# run again when a node fails.
#SBATCH --job-name=lite_weekly
#SBATCH --output=lite_weekly-%j.out
#SBATCH --time=01:00:00
#SBATCH --exclusive
#SBATCH --requeue
set -euo pipefail

usage="usage: sbatch [OPTIONS] lite_weekly.sbatch DB PROGRAM [ARGS...]"
db=${1:?$usage}
# A file's name is made absolute, as the job stores from a folder of its own; a URI stays as it is.
absolute_database() {
  if [[ $1 =~ ^postgres(ql)?:// ]]; then echo "$1"; else realpath -m "$1"; fi
}
db=$(absolute_database "$db")
read_db=$(absolute_database "${LITE_FLEET_READER:-$db}")
program=${2:?$usage}
shift 2
[[ $program != */* ]] || program=$(realpath "$program")
metrics_file=${LITE_METRICS:+$(realpath -m "$LITE_METRICS")}

# sbatch runs a copy of this script: lite_job.sh lies beside the submitted one (Slurm's Command, relative
# to where sbatch was called), or in LITE_SLURM_DIR.
submitted=$(scontrol show job "$SLURM_JOB_ID" | sed -n 's/^ *Command=\([^ ]*\).*/\1/p')
[[ $submitted == /* ]] || submitted=$SLURM_SUBMIT_DIR/$submitted
# shellcheck source=contrib/slurm/lite_job.sh
. "${LITE_SLURM_DIR:-$(dirname "$submitted")}/lite_job.sh"
lite_report=$(lite_job_report_tool "$program")

run_folder=lite_weekly-${SLURM_JOB_ID:?run this script with sbatch}-${SLURM_RESTART_COUNT:-0}
mkdir "$run_folder"
cd "$run_folder"
LITE_JOB_CONSOLE=console
lite_job_run "$program" "$@"
"$lite_report" store "$db" results_*
# The job judges and reports the hosts its own run used, so that one slow node fails only its own jobs.
# A run without workers names no host, and there is nothing of its own to judge.
host_options=()
while IFS= read -r host; do host_options+=(--host "$host"); done < <(lite_job_worker_hosts results_*)
if ((${#host_options[@]} == 0)); then exit 0; fi
metrics_status=0
if [[ -n $metrics_file ]]; then
  "$lite_report" metrics "$read_db" "${host_options[@]}" -o "$metrics_file" || metrics_status=$?
fi
drift_status=0
"$lite_report" drift "$read_db" "${host_options[@]}" || drift_status=$?
if ((drift_status != 0)); then exit "$drift_status"; fi
exit "$metrics_status"
