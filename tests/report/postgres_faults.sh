#!/bin/bash
# The fleet on a real PostgreSQL server when something goes wrong. Each fault must end with a clear
# message and exit status 2, with no password in anything printed and no part of a run stored: a wrong
# password, a password on the command line, a refused connection, a server that never answers, the
# server stopped in the middle of a store, a URI where a file is meant and a file name where a URI is, a
# database of a newer schema. Two jobs that store the same files at once store each once. Skipped (exit 77)
# without PostgreSQL's server programs.
# usage: postgres_faults.sh LITE_REPORT SAMPLE_FILES POSTGRES_SERVER_SH OUT_DIR
set -u
lite_report=$(realpath "$1")
sample_files=$2
out=$4
# shellcheck source=tests/support/postgres_server.sh
. "$3"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?
rm -rf "$out"
mkdir -p "$out/runs"
"$sample_files" "$out/runs" 6 node-1 node-2 node-3 >/dev/null || fail "no sample runs"
mapfile -d '' runs < <(find "$out/runs" -type f -print0 | sort -z)
[ "${#runs[@]}" -ge 6 ] || fail "too few sample runs: ${#runs[@]}"
uri=$PG_FLEET_URI
right_passwords=$PGPASSFILE

# Runs lite_report; its status in $status, what it printed in $out/stdout and $out/stderr.
run() {
  "$lite_report" "$@" >"$out/stdout" 2>"$out/stderr"
  status=$?
}

# The last command failed with exit 2, said MESSAGE on standard error and showed no password.
expect_refusal() {
  local what=$1 message=$2
  [ "$status" = 2 ] || fail "$what: exit status $status, not 2: $(cat "$out/stderr")"
  grep -qF -- "$message" "$out/stderr" || fail "$what: no '$message' in: $(cat "$out/stderr")"
  ! grep -qF -- "$PG_FLEET_PASSWORD" "$out/stdout" "$out/stderr" || fail "$what: the password is shown"
  ! grep -qF -- "wrong-secret" "$out/stdout" "$out/stderr" || fail "$what: the wrong password is shown"
}

# A file's name as lite_report prints it: a line end as \x0a.
shown() {
  printf '%s' "${1//$'\n'/\\x0a}"
}

stored_runs() {
  pg_server_psql fleet -At -c "SELECT count(*) FROM runs"
}

# The stored runs are whole: each with its file, its phases and its timed runs.
expect_whole_runs() {
  local partial
  partial=$(pg_server_psql fleet -At -c "SELECT count(*) FROM runs r WHERE NOT EXISTS
    (SELECT 1 FROM run_contents c WHERE c.run_id = r.run_id) OR NOT EXISTS
    (SELECT 1 FROM timed_runs t WHERE t.run_id = r.run_id)")
  [ "$partial" = 0 ] || fail "$1: $partial runs stored in part"
}

# A wrong password (from the password file, as a right one would come): nothing made, nothing stored.
sed "s/$PG_FLEET_PASSWORD/wrong-secret/" "$right_passwords" >"$out/wrong_passwords"
chmod 0600 "$out/wrong_passwords"
PGPASSFILE=$out/wrong_passwords run store "$uri" "${runs[0]}"
expect_refusal "a wrong password" 'password authentication failed for user "fleet_owner"'
grep -qxF "lite_report: not stored in $uri: $(shown "${runs[0]}")" "$out/stderr" || fail "the file is not named"
[ "$(pg_server_psql fleet -At -c "SELECT to_regclass('runs') IS NULL")" = t ] || fail "tables made"

# A password on the command line is refused before any connection, and shown masked.
run history "postgresql://fleet_owner:$PG_FLEET_PASSWORD@127.0.0.1:$PG_SERVER_PORT/fleet"
expect_refusal "a password in the URI" "postgresql://fleet_owner:***@127.0.0.1:$PG_SERVER_PORT/fleet: a password is not taken on the command line"
run history "$uri?password=$PG_FLEET_PASSWORD"
expect_refusal "a password parameter" "$uri?password=***: a password is not taken on the command line"
# The same, however the key or the scheme is spelt: the real password, refused and never shown.
upper_uri=POSTGRESQL://${uri#postgresql://}
spellings=(
  "history|$uri?pass%77ord=$PG_FLEET_PASSWORD|$uri?pass%77ord=***"
  "history|$uri?sslmode=disable&%70assword=$PG_FLEET_PASSWORD|$uri?sslmode=disable&%70assword=***"
  "drift|$uri?password%3D$PG_FLEET_PASSWORD|$uri?***"
  "store|${upper_uri/fleet_owner@/fleet_owner:$PG_FLEET_PASSWORD@}|${upper_uri/fleet_owner@/fleet_owner:***@}"
)
for spelling in "${spellings[@]}"; do
  IFS='|' read -r command operand masked <<<"$spelling"
  if [ "$command" = store ]; then run store "$operand" "${runs[0]}"; else run "$command" "$operand"; fi
  expect_refusal "$command $masked" "$masked: a password is not taken on the command line"
done
[ ! -e POSTGRESQL: ] || fail "an upper-case URI was taken for a file's name"

# The first store makes the tables; two jobs then store the same files at once: each file once.
run store "$uri" "${runs[0]}"
[ "$status" = 0 ] || fail "the first store: $(cat "$out/stderr")"
"$lite_report" store "$uri" "${runs[@]}" >"$out/job1" 2>&1 &
job1=$!
"$lite_report" store "$uri" "${runs[@]}" >"$out/job2" 2>&1 &
job2=$!
wait "$job1" || fail "the first of two jobs: $(cat "$out/job1")"
wait "$job2" || fail "the second of two jobs: $(cat "$out/job2")"
[ "$(stored_runs)" = "${#runs[@]}" ] || fail "two jobs stored $(stored_runs) runs of ${#runs[@]} files"
[ "$(cat "$out/job1" "$out/job2" | grep -c '^stored as run')" = $((${#runs[@]} - 1)) ] ||
  fail "not each new file stored by exactly one job: $(cat "$out/job1" "$out/job2")"
expect_whole_runs "two jobs at once"

# The server stopped in the middle of a store: the job waits on a pipe among its files while the server
# stops; it names the pipe and every later file as not stored, and what it stored stays whole.
rm -rf "$out/more" && mkdir -p "$out/more"
"$sample_files" "$out/more" 4 node-4 >/dev/null || fail "no more sample runs"
mapfile -d '' more < <(find "$out/more" -type f -print0 | sort -z)
mkfifo "$out/pipe"
before=$(stored_runs)
"$lite_report" store "$uri" "${more[0]}" "$out/pipe" "${more[1]}" "${more[2]}" >"$out/stdout" 2>"$out/stderr" &
job=$!
exec 3>"$out/pipe"
until grep -q '^stored as run' "$out/stdout"; do
  kill -0 "$job" 2>/dev/null || fail "store ended before the pipe: $(cat "$out/stderr")"
  sleep 0.1
done
pg_server_halt || fail "the server did not stop"
cat "${more[3]}" >&3
exec 3>&-
wait "$job"
status=$?
expect_refusal "the server stopped" "lite_report: cannot store in the database $uri: the connection to the server was lost: "
# A stopped server refused nothing, and the database is named once in the line.
! grep -q "refused a step" "$out/stderr" || fail "the stopped server is said to refuse: $(cat "$out/stderr")"
[ "$(head -n 1 "$out/stderr" | grep -oF -- "$uri" | wc -l)" = 1 ] ||
  fail "the database is not named once: $(head -n 1 "$out/stderr")"
for unstored in "$out/pipe" "${more[1]}" "${more[2]}"; do
  grep -qxF "lite_report: not stored in $uri: $(shown "$unstored")" "$out/stderr" || fail "$unstored is not named"
done
pg_server_resume || fail "the server did not start again"
[ "$(stored_runs)" = $((before + 1)) ] || fail "$(stored_runs) runs after the stop, not $((before + 1))"
expect_whole_runs "the server stopped"

# A refused connection and a server that never answers: bounded waits, clear words.
pg_server_halt || fail "the server did not stop"
run history "$uri"
expect_refusal "a refused connection" "cannot connect to the database $uri: "
grep -q "Connection refused" "$out/stderr" || fail "not named as refused: $(cat "$out/stderr")"
pg_server_resume || fail "the server did not start again"
silent_port=$(pg_server_free_port)
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8); held = []
open(sys.argv[2], "w").close()
for _ in range(8):
    connection, _ = s.accept(); held.append(connection)
' "$silent_port" "$out/listening" &
silent=$!
until [ -e "$out/listening" ]; do
  kill -0 "$silent" 2>/dev/null || fail "the silent listener ended"
  sleep 0.1
done
run history "postgresql://fleet_owner@127.0.0.1:$silent_port/fleet"
kill "$silent" 2>/dev/null
expect_refusal "a server that never answers" "timeout expired"

# A URI where a file is meant, and the other way round; no file is made under a misspelt URI's name.
run store "$uri" "postgresql://fleet_owner@127.0.0.1:$PG_SERVER_PORT/other"
expect_refusal "a URI among the files" "expected a result file or console log, found a database server's URI"
run show "$uri"
expect_refusal "a URI for show" "expected a result file or console log, found a database server's URI"
cd "$out" || fail "no $out"
for misspelt in "postgresql:/127.0.0.1/fleet" "postgres:fleet" "host=127.0.0.1 dbname=fleet"; do
  run store "$misspelt" "${runs[0]}"
  expect_refusal "$misspelt as a database" "$misspelt: neither a SQLite file nor a server's URI"
  [ ! -e "$misspelt" ] || fail "a file named $misspelt was made"
done
[ "$(stored_runs)" = $((before + 1)) ] || fail "a refused command stored something"

# A database of a newer schema is refused, as a SQLite file is.
pg_server_psql fleet -c "UPDATE fleet_schema SET schema_version = 99" || fail "no newer schema"
run history "$uri"
expect_refusal "a newer schema" "the fleet database has schema version 99, newer than version"
echo "PASS: every fault ends with exit 2 and a clear message, no password shown, no run stored in part"
