#!/bin/bash
# Many weekly jobs at once against one fleet database, on each back end:
#
#   weekly_jobs_bench.sh LITE_REPORT FLEET_BENCH FLEET_SAMPLE_FILES [RUNS [JOBS]]
#
# Fills a fleet of RUNS fleet-wide runs of 16 workers (default 100000; `fleet_bench --fill`), then starts
# JOBS weekly jobs (default 64) at the same moment, each doing what lite_weekly.sbatch does after its run:
# `store` of its own node's result file, `metrics --host` and `drift --host` for that node. It does so
# on a SQLite file on local disk and on a PostgreSQL server started for the bench (the fleet copied into
# it with `lite_report copy`, the jobs storing as the roles file's writer and reading as its reader), and
# prints per back end how many jobs stored their run, how many runs the database holds of the jobs' nodes
# afterwards, the load average when the jobs started and ended, and the time per job (median and
# longest). A job counts
# as stored when store said "stored as run N" and exited 0; drift's exit 1 (a node that lags its peers)
# is a verdict, not a failure. The server is the tests' (tests/support/postgres_server.sh), started
# again with its writes durable for the jobs, as a production server keeps them; the SQLite file is in
# WAL mode from the jobs' first store on.
#
# WEEKLY_JOBS_FLEET=FILE takes FILE, a fleet that `fleet_bench --fill FILE 16 RUNS` filled before (RUNS as
# given here), instead of filling one: a fleet of 100,000 runs takes long to fill. FILE is only read; the
# SQLite jobs store into a copy of it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/postgres_server.sh
. "$here/../../tests/support/postgres_server.sh"
# shellcheck source=tests/support/postgres_server_setup.sh
. "$here/../../tests/support/postgres_server_setup.sh"

usage="usage: weekly_jobs_bench.sh LITE_REPORT FLEET_BENCH FLEET_SAMPLE_FILES [RUNS [JOBS]]"
lite_report=${1:?$usage}
fleet_bench=${2:?$usage}
sample_files=${3:?$usage}
runs=${4:-100000}
jobs=${5:-64}

work=$(mktemp -d "${TMPDIR:-/tmp}/weekly-jobs-bench.XXXXXX")
cleanup_work() {
  pg_server_stop
  rm -rf "$work"
}
trap cleanup_work EXIT

now() { date +%s.%N; }

# The jobs' node names, weekly-01 and on, one a line; the sample's folder run-N holds node N + 1's file.
job_hosts() { seq -f 'weekly-%02g' 1 "$jobs"; }

# NAME COMMAND... : runs the command with its output in $work/NAME.log; prints how long it took.
timed() {
  local name=$1 start
  shift
  start=$(now)
  "$@" >"$work/$name.log" 2>&1 || {
    echo "weekly_jobs_bench: $name failed: $(tail -5 "$work/$name.log")" >&2
    return 1
  }
  awk -v start="$start" -v end="$(now)" 'BEGIN { printf "%.1f", end - start }'
}

# DB READER_DB NUMBER : one weekly job, of the NUMBERth node, storing into DB and reading its metrics and
# drift from READER_DB; writes "SECONDS STORED" to its .time file.
weekly_job() {
  local db=$1 reader_db=$2 number=$3 start stored=0 status=0
  local host folder=$work/jobs/run-$((number - 1)) log=$work/job-$number.log
  host=$(job_hosts | sed -n "${number}p")
  start=$(now)
  "$lite_report" store "$db" "$folder"/results_* >"$log" 2>&1 || status=$?
  if ((status == 0)) && grep -q "^stored as run [0-9]*: " "$log"; then stored=1; fi
  "$lite_report" metrics "$reader_db" --host "$host" -o "$work/job-$number.prom" >>"$log" 2>&1 || true
  "$lite_report" drift "$reader_db" --host "$host" >>"$log" 2>&1 || true
  awk -v start="$start" -v end="$(now)" -v stored="$stored" 'BEGIN { printf "%.3f %d\n", end - start, stored }' \
    >"$work/job-$number.time"
}

# The load average over the last minute.
load_average() { cut -d' ' -f1 /proc/loadavg; }

# DB [READER_DB] : every job at once, storing into DB and reading from READER_DB (default DB); prints
# stored of jobs, the jobs' nodes the database holds, the load average when the jobs started and when the
# last ended, and the time per job (median and longest: the longest that a job waited to be done).
weekly_jobs_at_once() {
  local db=$1 reader_db=${2:-$1} number host pids=() held=0 load_at_start load_at_end
  rm -f "$work"/job-*
  load_at_start=$(load_average)
  for ((number = 1; number <= jobs; number++)); do
    weekly_job "$db" "$reader_db" "$number" &
    pids+=("$!")
  done
  wait "${pids[@]}"
  load_at_end=$(load_average)
  # history --host refuses a host the database does not hold.
  for host in $(job_hosts); do
    if "$lite_report" history "$reader_db" --host "$host" --latest >/dev/null 2>&1; then held=$((held + 1)); fi
  done
  sort -n "$work"/job-*.time | awk -v jobs="$jobs" -v held="$held" -v start="$load_at_start" -v end="$load_at_end" '
    { seconds[NR] = $1; stored += $2 }
    END {
      median = NR % 2 ? seconds[(NR + 1) / 2] : (seconds[NR / 2] + seconds[NR / 2 + 1]) / 2
      printf "%d of %d stored, %d of %d nodes held; load average %s at start, %s at end;", stored, jobs, held,
        jobs, start, end
      printf " per job: median %.2f s, longest %.2f s\n", median, seconds[NR]
    }'
  # Why a job did not store: the first line of its store's words, for up to three jobs.
  grep -L "^stored as run [0-9]*: " "$work"/job-*.log | head -n 3 | while read -r log; do
    echo "  not stored: $(head -n 1 "$log")"
  done
}

echo "weekly jobs at once: $jobs, on a fleet of $runs runs of 16 workers ($(nproc) processors, load $(load_average))"
fleet=${WEEKLY_JOBS_FLEET:-}
if [ -n "$fleet" ]; then
  echo "the fleet filled before: $fleet"
else
  fleet=$work/fleet.db
  seconds=$(timed fill "$fleet_bench" --fill "$fleet" 16 "$runs")
  echo "filled in $seconds s"
fi
mapfile -t hosts < <(job_hosts)
"$sample_files" --per-node "$work/jobs" 1 "${hosts[@]}" >/dev/null
seconds=$(timed upgrade "$lite_report" history "$fleet" --host node-01 --latest)
echo "upgraded by its first reading in $seconds s"
cp "$fleet" "$work/sqlite.db"
figures=$(weekly_jobs_at_once "$work/sqlite.db")
echo "SQLite (local disk): $figures"

pg_server_start
trap cleanup_work EXIT
pg_server_create_fleet fleet fleet_owner
# The copy is the bench's set-up, made with the tests' writes that are not flushed; the jobs' stores are
# measured with durable writes.
seconds=$(timed copy "$lite_report" copy "$fleet" "$PG_FLEET_URI")
echo "copied into PostgreSQL in $seconds s"
# The jobs store as the weekly jobs' writer and read as the reader, with the rights the roles file gives.
for role in fleet_writer fleet_reader; do pg_server_create_role "$role"; done
psql -X -q -v ON_ERROR_STOP=1 -v writer=fleet_writer -v reader=fleet_reader -d "$PG_FLEET_URI" \
  -f "$here/../../contrib/postgresql/fleet_roles.sql" >"$work/roles.log"
PG_SERVER_FSYNC=on pg_server_restart 127.0.0.1
figures=$(weekly_jobs_at_once "${PG_FLEET_URI/fleet_owner@/fleet_writer@}" "${PG_FLEET_URI/fleet_owner@/fleet_reader@}")
echo "PostgreSQL (same machine, TCP): $figures"
