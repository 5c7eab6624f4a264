#!/bin/bash
# Many weekly jobs storing at once on a server, beside a store suspended halfway through its files (kill
# -STOP, as a Slurm suspend or a hung node leaves it): each store is one exchange with the server (begin,
# the store function, commit), so the suspended one holds no lock and no transaction, and every store, of its
# own host too, goes on together without waiting for it. Every one of the 64 jobs of other hosts, two runs of
# one host stored at the same moment among them, and the suspended host's own job store their runs; the
# suspended store, let go, stores the rest of its files; the runs are numbered 1, 2, 3, ... without a gap,
# and the summaries then answer `drift` and `history` as a SQLite file holding the same files does, run
# numbers aside.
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

# The suspended store: 40 runs of node-stuck, one store each; stopped once it has stored some and not all.
stuck_files=()
for ((run = 0; run < 40; ++run)); do stuck_files+=("$(file_of "$work/suspended/run-$run")"); done
"$lite_report" store "$PG_FLEET_URI" "${stuck_files[@]}" >"$work/stuck.out" 2>"$work/stuck.err" &
stuck_pid=$!
suspended=no
for ((try = 0; try < 2000; ++try)); do
  kill -STOP "$stuck_pid" 2>/dev/null || break
  if [ "$(grep -c '^stored as run ' "$work/stuck.out")" -gt 0 ]; then
    suspended=yes
    break
  fi
  kill -CONT "$stuck_pid"
  sleep 0.005
done
[ "$suspended" = yes ] || fail "the store of node-stuck was never caught halfway"
# Its session holds nothing once the server has done what it was sent: no transaction open, no lock.
for ((try = 0; try < 50; ++try)); do
  held=$(pg_server_psql fleet -At -c "SELECT count(*) FROM pg_stat_activity a LEFT JOIN pg_locks l
    ON l.pid = a.pid AND l.locktype = 'advisory' WHERE a.application_name = 'lite_report'
    AND (a.state <> 'idle' OR l.pid IS NOT NULL)") || fail "cannot read the server's sessions"
  [ "$held" = 0 ] && break
  sleep 0.1
done
[ "$held" = 0 ] || fail "the suspended store holds $held transactions or locks"

# 64 jobs at once: the second week of hosts 1 to 56, the second and third weeks of hosts 57 to 60 (two
# runs of one host at the same moment), and one more run of the suspended host.
job_files=()
for ((host = 0; host < 56; ++host)); do job_files+=("$(file_of "$work/weekly/run-$((64 + host))")"); done
for ((host = 56; host < 60; ++host)); do
  job_files+=("$(file_of "$work/weekly/run-$((64 + host))")" "$(file_of "$work/weekly/run-$((128 + host))")")
done
job_files+=("$(file_of "$work/suspended/run-40")")
[ "${#job_files[@]}" -eq 65 ] || fail "${#job_files[@]} jobs"
# Every job waits 5 s at most, a third of the time the server lets the suspended session sit idle: none
# may wait for it at all.
pids=()
for ((job = 0; job < ${#job_files[@]}; ++job)); do
  "$lite_report" store --wait 5 "$PG_FLEET_URI" "${job_files[$job]}" >"$work/job-$job.out" 2>&1 &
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
# The suspended store, let go: it stores the rest of its files.
kill -CONT "$stuck_pid"
stuck_status=0
wait "$stuck_pid" || stuck_status=$?
echo "stored $stored of ${#job_files[@]} jobs beside the suspended store"
[ "$stored" -eq "${#job_files[@]}" ] || fail "only $stored of ${#job_files[@]} jobs stored"
[ "$stuck_status" -eq 0 ] && [ "$(grep -c '^stored as run ' "$work/stuck.out")" = 40 ] ||
  fail "the suspended store ended with $stuck_status: $(cat "$work/stuck.out" "$work/stuck.err")"

numbers=$(pg_server_psql fleet -At -c "SELECT count(*) || ' ' || max(run_id) FROM runs") || fail "no run numbers"
[ "${numbers% *}" = "${numbers#* }" ] || fail "the runs' numbers have gaps: $numbers (count, greatest)"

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
