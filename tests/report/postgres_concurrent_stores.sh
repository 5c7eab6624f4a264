#!/bin/bash
# Many weekly jobs storing at once on a server, beside a store suspended inside its transaction (kill -STOP,
# as a Slurm suspend or a hung node leaves it): stores of other hosts go on together and never wait for
# it; a store of the suspended store's own host waits until the server ends the suspended session (idle
# inside its transaction for longer than lite_report's writers may be), then stores. Every one of the 64
# jobs of other hosts, two runs of one host stored at the same moment among them, and the suspended host's
# own job store their runs, and the summaries then
# answer `drift` and `history` as a SQLite file holding the same files does, run numbers aside.
#   postgres_concurrent_stores.sh LITE_REPORT FLEET_SAMPLE_FILES POSTGRES_SERVER_SH WORK_DIR
set -u
lite_report=$1 sample_files=$2 server_sh=$3 work=$4
# shellcheck source=../support/postgres_server.sh
. "$server_sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
pg_server_start_with_fleet || exit $?

# 64 hosts, three weekly runs each (folder run-K: week K / 64, host K % 64); the suspended host's 40 runs.
hosts=()
for index in $(seq -w 1 64); do hosts+=("node-$index"); done
"$sample_files" --per-node "$work/weekly" 3 "${hosts[@]}" >/dev/null || fail "no weekly runs"
"$sample_files" --per-node "$work/suspended" 41 node-stuck >/dev/null || fail "no runs of the suspended host"
file_of() { printf '%s\n' "$1"/*; }

# The first week of every host, stored before the jobs.
first_week=()
for ((host = 0; host < 64; ++host)); do first_week+=("$(file_of "$work/weekly/run-$host")"); done
"$lite_report" store "$PG_FLEET_URI" "${first_week[@]}" >"$work/first_week.out" 2>&1 ||
  fail "the first week was not stored: $(cat "$work/first_week.out")"

# The suspended store: 40 runs of node-stuck, one transaction each; stopped where its session sits inside a
# transaction holding its host's lock.
stuck_files=()
for ((run = 0; run < 40; ++run)); do stuck_files+=("$(file_of "$work/suspended/run-$run")"); done
in_transaction_with_lock() {
  pg_server_psql fleet -At -c "SELECT count(*) FROM pg_stat_activity a JOIN pg_locks l ON l.pid = a.pid
    WHERE a.application_name = 'lite_report' AND a.state = 'idle in transaction'
      AND l.locktype = 'advisory' AND l.classid = 1279873093 AND l.objsubid = 2 AND l.granted"
}
"$lite_report" store "$PG_FLEET_URI" "${stuck_files[@]}" >"$work/stuck.out" 2>"$work/stuck.err" &
stuck_pid=$!
suspended=no
for ((try = 0; try < 2000; ++try)); do
  kill -STOP "$stuck_pid" 2>/dev/null || break
  if [ "$(in_transaction_with_lock)" = 1 ]; then
    suspended=yes
    break
  fi
  kill -CONT "$stuck_pid"
  sleep 0.0$((RANDOM % 10))
done
[ "$suspended" = yes ] || fail "the store of node-stuck was never caught inside its transaction"

# 64 jobs at once: the second week of hosts 1 to 56, the second and third weeks of hosts 57 to 60 (two
# runs of one host at the same moment), and one more run of the suspended host.
job_files=()
for ((host = 0; host < 56; ++host)); do job_files+=("$(file_of "$work/weekly/run-$((64 + host))")"); done
for ((host = 56; host < 60; ++host)); do
  job_files+=("$(file_of "$work/weekly/run-$((64 + host))")" "$(file_of "$work/weekly/run-$((128 + host))")")
done
job_files+=("$(file_of "$work/suspended/run-40")")
[ "${#job_files[@]}" -eq 65 ] || fail "${#job_files[@]} jobs"
# The other hosts' jobs wait 5 s at most, a third of the time the server lets the suspended session sit
# idle: they must not wait for it at all. The suspended host's own job waits the default 30 s.
pids=()
for ((job = 0; job < ${#job_files[@]}; ++job)); do
  wait_option=(--wait 5)
  [ "$job" -lt 64 ] || wait_option=()
  "$lite_report" store "${wait_option[@]}" "$PG_FLEET_URI" "${job_files[$job]}" >"$work/job-$job.out" 2>&1 &
  pids+=($!)
done
stored=0
for ((job = 0; job < ${#pids[@]}; ++job)); do
  if wait "${pids[$job]}" && grep -q '^stored as run ' "$work/job-$job.out"; then
    stored=$((stored + 1))
  else
    echo "job $job: $(cat "$work/job-$job.out")" >&2
  fi
done
# The suspended store, let go: the server ended its session, and it says so.
kill -CONT "$stuck_pid"
stuck_status=0
wait "$stuck_pid" || stuck_status=$?
echo "stored $stored of ${#job_files[@]} jobs beside the suspended store"
[ "$stored" -eq "${#job_files[@]}" ] || fail "only $stored of ${#job_files[@]} jobs stored"
[ "$stuck_status" -eq 2 ] || fail "the suspended store ended with $stuck_status: $(cat "$work/stuck.err")"
grep -q "cannot store in the database [^ ]*: the connection to the server was lost: " "$work/stuck.err" ||
  fail "the suspended store does not say why it stopped: $(cat "$work/stuck.err")"

# The same files in a SQLite file, one store after another: the same answers.
stuck_stored=()
while IFS= read -r line; do
  [[ $line == "stored as run "* ]] && stuck_stored+=("$(dirname "${line#*: }")")
done <"$work/stuck.out"
reference=$work/reference.db
sqlite_files=("${first_week[@]}" "${job_files[@]}")
for folder in "${stuck_stored[@]}"; do sqlite_files+=("$(file_of "$folder")"); done
"$lite_report" store "$reference" "${sqlite_files[@]}" >/dev/null 2>"$work/reference.err" ||
  fail "the reference was not stored: $(cat "$work/reference.err")"
for command in "drift" "history" "history --latest"; do
  # shellcheck disable=SC2086 # the command's words
  server=$("$lite_report" $command "$PG_FLEET_URI" | sed -E 's/run [0-9]+/run N/g')
  # shellcheck disable=SC2086
  file=$("$lite_report" $command "$reference" | sed -E 's/run [0-9]+/run N/g')
  [ -n "$server" ] || fail "$command printed nothing"
  [ "$server" = "$file" ] || fail "$command differs from the SQLite file's: $(diff <(echo "$file") <(echo "$server") | head -20)"
done
echo "PASS"
