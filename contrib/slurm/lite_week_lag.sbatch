#!/bin/bash
# The week's verdict on lag, submitted by lite_week as its last job, with a dependency on every node's job
# of the week (afterany), so that it judges once all of them have ended, whatever the order they ended in:
#
#   sbatch --dependency=afterany:JOB:... lite_week_lag.sbatch DB PROGRAM
#
# It runs `lite_report drift --only lag` on the program's runs of this cluster (SLURM_CLUSTER_NAME): each
# host against its peers of the same cluster and partition in the same week. A host that lags fails this
# job alone; each node's job judges only whether its own hosts drift from their own history. Where
# LITE_METRICS names a file, `lite_report metrics` over the cluster writes it first. DB and
# LITE_FLEET_READER are read as lite_weekly.sbatch reads them, and lite_report is found as it finds it.
# The job's status: 0 when no host lags, 1 when one does (the output names it), 2 when the verdict could
# not be made, 4 when the metrics file was not written.
#SBATCH --job-name=lite_week_lag
#SBATCH --output=lite_week_lag-%j.out
#SBATCH --time=00:10:00
set -euo pipefail

usage="usage: sbatch [OPTIONS] lite_week_lag.sbatch DB PROGRAM"
db=${1:?$usage}
program=${2:?$usage}
[[ $db =~ ^postgres(ql)?:// ]] || db=$(realpath -m "$db")
read_db=${LITE_FLEET_READER:-$db}
[[ $read_db =~ ^postgres(ql)?:// ]] || read_db=$(realpath -m "$read_db")
[[ $program != */* ]] || program=$(realpath "$program")

submitted=$(scontrol show job "${SLURM_JOB_ID:?run this script with sbatch}" | sed -n 's/^ *Command=\([^ ]*\).*/\1/p')
[[ $submitted == /* ]] || submitted=$SLURM_SUBMIT_DIR/$submitted
# shellcheck source=contrib/slurm/lite_job.sh
. "${LITE_SLURM_DIR:-$(dirname "$submitted")}/lite_job.sh"
lite_report=$(lite_job_report_tool "$program")

cluster_options=()
[ -z "${SLURM_CLUSTER_NAME:-}" ] || cluster_options=(--cluster "$SLURM_CLUSTER_NAME")
metrics_status=0
if [ -n "${LITE_METRICS:-}" ]; then
  "$lite_report" metrics "$read_db" "${cluster_options[@]}" -o "$(realpath -m "$LITE_METRICS")" ||
    metrics_status=$?
fi
lag_status=0
"$lite_report" drift "$read_db" --only lag --program "$(lite_job_program_name "$program")" \
  "${cluster_options[@]}" || lag_status=$?
case $lag_status/$metrics_status in
  0/0) exit 0 ;;
  1/*) exit 1 ;;
  0/*)
    echo "lite_week_lag: the metrics file was not written (status $metrics_status)" >&2
    exit 4
    ;;
  *)
    echo "lite_week_lag: drift could not judge the week (status $lag_status)" >&2
    exit 2
    ;;
esac
