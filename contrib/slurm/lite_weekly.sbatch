#!/bin/bash
# The weekly check of a node: one benchmark run across the allocation, its result file stored in the
# fleet database with the job's labels, then the drift gate on the hosts of the run:
#
#   sbatch [OPTIONS] contrib/slurm/lite_weekly.sbatch DB PROGRAM [ARGS...]
#
# DB is the fleet database (the first store makes it): a SQLite file, or a PostgreSQL server's
# postgresql://USER@HOST/DATABASE?sslmode=verify-full URI, passed to lite_report as it is (give the
# password in a passfile, PGPASSFILE, never in the URI: a command line is seen by every user of the
# node, in ps). On a server whose roles keep writing and reading apart, DB is the writer's URI and
# LITE_FLEET_READER the reader's, which metrics and drift then read (they read DB where it is unset).
# ARGS go to the program (the shipped programs take none). The run is made as
# lite_benchmark.sbatch makes it (the same binding and launcher checks, from lite_job.sh beside this
# script).
#
# The run is stored with labels from Slurm's own variables: the cluster (SLURM_CLUSTER_NAME), the
# partition (SLURM_JOB_PARTITION), the job (SLURM_JOB_ID) and its attempt (SLURM_RESTART_COUNT), and the
# processor model and ranks per node where the job can learn them. Every attempt of the job runs in a
# folder lite_weekly-JOBID-N of its own beneath the job's working directory, N counting Slurm's restarts
# of the job from 0, and stores only while it is still the job's current attempt: an attempt that Slurm
# has requeued (its node lost, say, while the attempt runs on) refuses to store, and says so. The
# output is appended to (--open-mode=append), so that it keeps every attempt, and each line this script
# and the run write is marked with the attempt's restart count, "[attempt N] ".
#
# The job judges DRIFT only: the program's runs on the hosts of its own run against their own history.
# Whether a host lags its peers is judged once the week is in, by the last job that lite_week submits.
# The job's status:
#   0  the run is stored and none of its hosts drifts
#   1  the run is stored and a host drifts (the job shows as failed, and its output names the host)
#   2  nothing was stored: the job's folder could not be written (read-only or full), the launcher or
#      the run failed (Open MPI's launcher refusing to run as root, say), the run left no result file,
#      the attempt was requeued, or the database refused the run (a run of the same job is stored)
#   3  the launcher does not match the program's MPI, or the report does not count every task Slurm
#      started (nothing is stored)
#   4  the run is stored, but the verdict could not be made, or the metrics file not written
# lite_report is LITE_REPORT where that is set, else the one beside the program (installed, or in the
# build tree), else the one on PATH. Where LITE_METRICS names a file (say
# /var/lib/prometheus/node-exporter/lite.prom, in the folder of a node exporter's textfile collector),
# `lite_report metrics` also writes those hosts' latest rates and drift states there, in Prometheus' text
# format, before the drift gate.
# The #SBATCH options below are lite_benchmark.sbatch's, for the same reasons; --requeue runs the week's
# run again when a node fails.
#SBATCH --job-name=lite_weekly
#SBATCH --output=lite_weekly-%j.out
#SBATCH --open-mode=append
#SBATCH --time=01:00:00
#SBATCH --exclusive
#SBATCH --requeue
set -euo pipefail

attempt=${SLURM_RESTART_COUNT:-0}
# Each line marked with the attempt; the markers are waited for at the end, so that no line is lost.
exec > >(sed -u "s/^/[attempt $attempt] /")
out_marker=$!
exec 2> >(sed -u "s/^/[attempt $attempt] /" >&2)
err_marker=$!
# shellcheck disable=SC2317 # run by the EXIT trap
end_marked() {
  local status=$?
  exec >&- 2>&-
  wait "$out_marker" "$err_marker" || true
  exit "$status"
}
trap end_marked EXIT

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
echo "lite_weekly: job ${SLURM_JOB_ID:?run this script with sbatch}, attempt $attempt, on $(hostname) at $(date '+%F %T %z')"

nothing_stored() {  # CAUSE : ends the job with status 2, the cause named
  echo "lite_weekly: $1: nothing is stored" >&2
  exit 2
}

# sbatch runs a copy of this script: lite_job.sh lies beside the submitted one (Slurm's Command, relative
# to where sbatch was called), or in LITE_SLURM_DIR.
submitted=$(scontrol show job "$SLURM_JOB_ID" | sed -n 's/^ *Command=\([^ ]*\).*/\1/p')
[[ $submitted == /* ]] || submitted=$SLURM_SUBMIT_DIR/$submitted
# shellcheck source=contrib/slurm/lite_job.sh
. "${LITE_SLURM_DIR:-$(dirname "$submitted")}/lite_job.sh"
lite_report=$(lite_job_report_tool "$program")

run_folder=lite_weekly-$SLURM_JOB_ID-$attempt
mkdir "$run_folder" || nothing_stored "the attempt's folder $PWD/$run_folder cannot be made"
cd "$run_folder"
LITE_JOB_CONSOLE=console
lite_job_run "$program" "$@" || nothing_stored "the run ended with status $? (the lines above say why)"
result_files=(results_*)
[ -e "${result_files[0]}" ] || nothing_stored "the run left no result file in $PWD"

# The labels of the run, from Slurm's variables and the node the script runs on (the allocation's first).
# A host is a host of its cluster: the store and the verdicts below keep to the job's own.
cluster_options=()
[ -z "${SLURM_CLUSTER_NAME:-}" ] || cluster_options=(--cluster "$SLURM_CLUSTER_NAME")
labels=(--job "$SLURM_JOB_ID" --attempt "$attempt" "${cluster_options[@]}")
[ -z "${SLURM_JOB_PARTITION:-}" ] || labels+=(--partition "$SLURM_JOB_PARTITION")
ranks_per_node=$(lite_job_ranks_per_node)
[ -z "$ranks_per_node" ] || labels+=(--ranks-per-node "$ranks_per_node")
cpu_model=$(lite_job_cpu_model)
[ -z "$cpu_model" ] || labels+=(--cpu-model "$cpu_model")
# The node's zone reads the result file's local date where its abbreviation alone would not (CST, IST).
time_zone=$(lite_job_time_zone)
[ -z "$time_zone" ] || labels+=(--time-zone "$time_zone")

# Slurm may have requeued this attempt while it ran (its node lost, the attempt running on): the job's
# run is then the next attempt's, and this one must not store. Asked just before the store.
current_attempt=$(scontrol show job -o "$SLURM_JOB_ID" | sed -n 's/.* Restarts=\([0-9]*\) .*/\1/p') ||
  current_attempt=
[ -n "$current_attempt" ] || nothing_stored "Slurm could not tell the job's current attempt"
[ "$current_attempt" = "$attempt" ] ||
  nothing_stored "Slurm requeued this attempt ($attempt): the job's current attempt is $current_attempt"
"$lite_report" store "$db" "${labels[@]}" "${result_files[@]}" ||
  nothing_stored "the fleet database did not take the run (status $?)"

# The job judges the hosts its own run used, in the program's own histories of its own cluster, so that
# one slow node fails only its own jobs, and a verdict on another program, or on a node of the same name
# in another cluster, fails none. A run without workers names no host.
host_options=()
while IFS= read -r host; do host_options+=(--host "$host"); done < <(lite_job_worker_hosts "${result_files[0]}")
if ((${#host_options[@]} == 0)); then exit 0; fi
program_name=$(lite_job_program_name "${result_files[0]}")
metrics_status=0
if [[ -n $metrics_file ]]; then
  "$lite_report" metrics "$read_db" "${cluster_options[@]}" "${host_options[@]}" -o "$metrics_file" ||
    metrics_status=$?
fi
drift_status=0
"$lite_report" drift "$read_db" --only drift --program "$program_name" "${cluster_options[@]}" \
  "${host_options[@]}" || drift_status=$?
case $drift_status/$metrics_status in
  0/0) exit 0 ;;
  1/*) exit 1 ;;
  0/*) echo "lite_weekly: the metrics file $metrics_file was not written (status $metrics_status)" >&2 ;;
  *) echo "lite_weekly: drift could not judge the run (status $drift_status)" >&2 ;;
esac
exit 4
