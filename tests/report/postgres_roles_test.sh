#!/bin/bash
# Least privilege in a fleet database on a PostgreSQL server: the owner makes the tables with its first
# store and runs contrib/postgresql/fleet_roles.sql; then the writer stores (and finds a run stored
# before), through the owner's store function alone, but cannot write or read a table itself, forge a
# summary through the function, read a history, delete, retire or change the schema; the reader reads history,
# drift, metrics and the page but cannot store or change the schema; only the owner sets a baseline,
# which the writer's later stores follow. Every refusal of lite_report exits
# 2 with a message that names the missing right, and leaves the database as it was.
# usage: postgres_roles_test.sh POSTGRES_SERVER_SH POSTGRES_SERVER_SETUP_SH ROLES_SQL LITE_REPORT FLEET_SAMPLE_FILES
set -u
# shellcheck source=tests/support/postgres_server.sh
. "$1"
# shellcheck source=tests/support/postgres_server_setup.sh
. "$2"
roles_sql=$3
lite_report=$4
sample_files=$5
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?
for role in fleet_writer fleet_reader; do pg_server_create_role "$role" || fail "no role $role"; done
owner=$PG_FLEET_URI
writer=${PG_FLEET_URI/fleet_owner@/fleet_writer@}
reader=${PG_FLEET_URI/fleet_owner@/fleet_reader@}
work=$PG_SERVER_DIR/work
mkdir -p "$work"
cd "$work" || fail "no work folder"
# Two weeks of three nodes' own runs: folders run-0..run-2 the first week, run-3..run-5 the second.
"$sample_files" --per-node runs 2 node-1 node-2 node-3 >/dev/null || fail "no result files"

# Before the owner's first store there are no tables, and neither the writer nor the reader may make
# them: both are refused, told that the owner's first store makes them, and nothing is made; even where
# PUBLIC may make tables in the schema, as it could before PostgreSQL 15.
pg_server_psql fleet -c "GRANT CREATE ON SCHEMA public TO PUBLIC" || fail "PUBLIC was not given CREATE"
[ "$(psql -X -At -d "$writer" -c "SELECT has_schema_privilege('public', 'CREATE')")" = t ] ||
  fail "the writer may not make tables, so this case tries nothing"

no_tables="no fleet tables yet, and this role cannot make them: the owner's first \`lite_report store\` makes them"
for role_uri in "$writer" "$reader"; do
  status=0
  output=$("$lite_report" store "$role_uri" runs/run-0/results_* 2>&1) || status=$?
  [ "$status" = 2 ] || fail "${role_uri%%@*} stored into a database without tables: exit $status: $output"
  [[ $output == *"$no_tables"* ]] || fail "${role_uri%%@*}'s store is not told who makes the tables: $output"
  [[ $output != *"permission denied"* ]] || fail "${role_uri%%@*}'s store shows the server's refusal: $output"
done
tables=$(psql -X -At -d "$owner" -c "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'") ||
  fail "the owner cannot count the tables"
[ "$tables" = 0 ] || fail "the writer or the reader made $tables tables"
# Reading it: the reader is told who makes the tables, the owner (who may) that store makes them.
status=0
output=$("$lite_report" drift "$reader" 2>&1) || status=$?
if [ "$status" != 2 ] || [[ $output != *"$no_tables"* ]] || [[ $output != *"$reader"* ]]; then
  fail "the reader's drift on a database without tables: exit $status: $output"
fi
status=0
output=$("$lite_report" drift "$owner" 2>&1) || status=$?
if [ "$status" != 2 ] || [[ $output != *"an empty database: \`lite_report store\` makes a fleet database"* ]]; then
  fail "the owner's drift on a database without tables: exit $status: $output"
fi

# The owner's first store makes the tables and the store function, which no other role may call before
# the file below grants it (a function is executable by PUBLIC unless that is revoked); the rights come
# after, from the file the admin runs.
"$lite_report" store "$owner" runs/run-0/results_* >/dev/null || fail "the owner's first store failed"
for role in fleet_writer fleet_reader; do
  [ "$(psql -X -At -d "$owner" -c "SELECT has_function_privilege('$role', 'fleet_store(bytea, jsonb)', 'EXECUTE')")" = f ] ||
    fail "$role may call the store function as soon as it is made"
done
psql -X -q -v ON_ERROR_STOP=1 -v writer=fleet_writer -v reader=fleet_reader -d "$owner" -f "$roles_sql" ||
  fail "$roles_sql failed"

# ROLE_URI ARGS... : lite_report's status and its output, as "STATUS OUTPUT".
report() {
  local status=0 output
  output=$("$lite_report" "$@" 2>&1) || status=$?
  echo "$status $output"
}

# What each role may do: the URI, the command, the status and a text its output must hold.
allowed=(
  "$writer|store $writer runs/run-1/results_*|0|stored as run 2: "
  "$writer|store $writer runs/run-4/results_*|0|stored as run 3: "
  "$writer|store $writer runs/run-1/results_*|0|already stored as run 2"
  "$reader|history $reader --host node-2|0|run 3"
  "$reader|drift $reader|0|host and phase histories more than 10 % below their own median"
  "$reader|metrics $reader -o fleet.prom|0|"
  "$reader|html $reader -o fleet.html|0|"
)
for case in "${allowed[@]}"; do
  IFS='|' read -r _ command status text <<<"$case"
  # shellcheck disable=SC2086 # the command's words; the result file's name has no blank up to its glob
  result=$(report $command)
  [ "${result%% *}" = "$status" ] || fail "$command: exit ${result%% *}, not $status: ${result#* }"
  [[ ${result#* } == *"$text"* ]] || fail "$command: no '$text' in: ${result#* }"
done
grep -q 'host="node-2"' fleet.prom || fail "the reader's metrics do not show node-2: $(cat fleet.prom)"
grep -qF "node-2</td>" fleet.html || fail "the reader's page does not show node-2"
# The writer's second week of node-2 stands against its first: its summary was kept by the writer.
history=$("$lite_report" history "$reader" --host node-2 --phase float_streaming) || fail "history: $history"
grep -q "  run 3  .* of 1 earlier run" <<<"$history" || fail "node-2's second run has no median: $history"
# The writer wrote node-2's summaries over in place: each phase's names run 3 against 1 earlier run.
summaries=$(psql -X -At -d "$owner" -c "SELECT string_agg(DISTINCT latest_run_id || ' of ' || earlier_runs, ',')
  FROM host_series WHERE host = 'node-2'") || fail "the owner cannot read the summaries"
[ "$summaries" = "3 of 1" ] || fail "node-2's summaries after the writer's second store: $summaries"

# What lite_report refuses a role: exit 2, the missing right named with the database and what the command
# was doing, the password nowhere.
refused=(
  "$writer|history $writer --host node-1|cannot read the history in the database $writer: "
  "$writer|drift $writer|cannot judge the drift in the database $writer: "
  "$writer|metrics $writer -o writer.prom|cannot write the metrics of the database $writer: "
  "$writer|retire $writer node-1|cannot retire hosts in the database $writer: "
  "$reader|store $reader runs/run-2/results_*|cannot store in the database $reader: "
  "$reader|retire $reader node-1|cannot retire hosts in the database $reader: "
  "$writer|baseline $writer --since 2026-12-01 --reason firmware|cannot set a baseline in the database $writer: "
  "$reader|baseline $reader --since 2026-12-01 --reason firmware|cannot set a baseline in the database $reader: "
)
for case in "${refused[@]}"; do
  IFS='|' read -r _ command action <<<"$case"
  # shellcheck disable=SC2086 # as above
  result=$(report $command)
  [ "${result%% *}" = 2 ] || fail "$command: exit ${result%% *}, not 2: ${result#* }"
  [[ ${result#* } == *"permission denied"* ]] || fail "$command: the message does not name the right: ${result#* }"
  [[ ${result#* } == *"$action"* ]] || fail "$command: no '$action' in: ${result#* }"
  [[ ${result#* } != *"$PG_FLEET_PASSWORD"* ]] || fail "$command: the message shows a password"
done
runs=$(psql -X -At -d "$owner" -c 'SELECT count(*) FROM runs') || fail "the owner cannot count the runs"
[ "$runs" = 3 ] || fail "the refused commands changed the runs: $runs, not 3"
retired=$(psql -X -At -d "$owner" -c 'SELECT count(*) FROM retired_hosts') || fail "no retired hosts table"
[ "$retired" = 0 ] || fail "a refused retire retired a host"
baselines=$(psql -X -At -d "$owner" -c 'SELECT count(*) FROM baselines') || fail "no baselines table"
[ "$baselines" = 0 ] || fail "a refused baseline was set"

# The owner retires node-2 and renames a host, so that the forgeries below have rows to hit.
"$lite_report" retire "$owner" node-2 >/dev/null || fail "the owner's retire failed"
psql -X -q -v ON_ERROR_STOP=1 -d "$owner" -c "INSERT INTO host_aliases VALUES ('', 'node-0', 'node-1')" ||
  fail "the owner cannot add an alias"
# What the reader reads, before anyone tries the statements below.
read_all() {
  "$lite_report" drift "$reader" 2>&1
  "$lite_report" history "$reader" 2>&1
}
before=$(read_all)

# SQL that neither role may run. As an attacker holding the writer's password: forging a summary, a rate, a
# run or any of its rows, bringing a retired host back, deleting a run or a rename, or reading the history;
# the reader may not store (nor call the store function); neither may change the schema.
statements=(
  "$writer|UPDATE host_series SET latest_rate = 1e6"
  "$writer|INSERT INTO host_series (program, phase, cluster, host, partition, position, heading, unit, latest_run_id, latest_run_time, latest_rate, earlier_median, earlier_runs) VALUES ('processors_lite', 'float_streaming', '', 'node-9', '', 0, 'Float streaming', 'GB/s', 1, '2030-01-01 00:00:00', 1, 1, 1)"
  "$writer|INSERT INTO host_rates VALUES (1, 'float_streaming', '', 'node-9', '', 'processors_lite', '2030-01-01 00:00:00', 1)"
  "$writer|INSERT INTO runs (content_hash, source, program, stream, run_time, time_source, process_count) VALUES (1, 'forged', 'processors_lite', 'file', '2030-01-01 00:00:00', 'file', 2)"
  "$writer|INSERT INTO timed_runs VALUES (1, 'float_streaming', 99, 'node-9', 1, 1, 1)"
  "$writer|INSERT INTO phases VALUES (1, 'forged', 9, 'Forged', 'GB/s', 1, 1, 1, 1, 'GB/s', 1)"
  "$writer|INSERT INTO run_contents VALUES (99, 'forged')"
  "$writer|DELETE FROM retired_hosts"
  "$writer|UPDATE retired_hosts SET retired_at = '2000-01-01 00:00:00'"
  "$writer|DELETE FROM runs"
  "$writer|DELETE FROM host_aliases"
  "$writer|DELETE FROM host_rates"
  "$writer|DELETE FROM host_series"
  "$writer|SELECT latest_rate FROM host_series"
  "$writer|SELECT count(*) FROM host_rates"
  "$writer|SELECT count(*) FROM run_contents"
  "$writer|SELECT count(*) FROM timed_runs"
  "$writer|SELECT count(*) FROM runs"
  "$reader|SELECT * FROM fleet_store('\\x00', '{}')"
  "$writer|ALTER TABLE runs ADD COLUMN note TEXT"
  "$writer|CREATE TABLE notes (note TEXT)"
  "$writer|DROP TABLE host_rates"
  "$writer|INSERT INTO baselines VALUES ('fleet', '', '', '', '2026-12-01', 'x', '2026-12-31 00:00:00')"
  "$writer|UPDATE baselines SET since = '2026-12-01'"
  "$reader|INSERT INTO baselines VALUES ('fleet', '', '', '', '2026-12-01', 'x', '2026-12-31 00:00:00')"
  "$reader|DELETE FROM runs"
  "$reader|INSERT INTO retired_hosts (host, retired_at) VALUES ('node-1', '2026-12-31 00:00:00')"
  "$reader|ALTER TABLE runs ADD COLUMN note TEXT"
  "$reader|CREATE TABLE notes (note TEXT)"
)
for case in "${statements[@]}"; do
  IFS='|' read -r uri statement <<<"$case"
  if output=$(psql -X -At -v ON_ERROR_STOP=1 -d "$uri" -c "$statement" 2>&1); then
    fail "${uri%%@*} may run: $statement"
  fi
  [[ $output == *"permission denied"* || $output == *"must be owner"* ]] ||
    fail "${uri%%@*}: '$statement' refused for another reason: $output"
done
after=$(read_all)
[ "$before" = "$after" ] || fail "the statements changed what the reader reads: $(diff <(echo "$before") <(echo "$after"))"
[ "$(psql -X -At -d "$owner" -c "SELECT count(*) FROM retired_hosts WHERE host = 'node-2'")" = 1 ] ||
  fail "node-2 is no longer retired"

# The file took CREATE on the schema from PUBLIC: the writer, as psql, can make no table of its own.
status=0
output=$(psql -X -q -v ON_ERROR_STOP=1 -d "$writer" -c "CREATE TABLE writers_own (x integer)" 2>&1) || status=$?
[ "$status" != 0 ] && [[ $output == *"permission denied for schema public"* ]] ||
  fail "the writer made a table after $roles_sql: exit $status: $output"
[ "$(psql -X -At -d "$writer" -c "SELECT has_schema_privilege('public', 'CREATE')")" = f ] ||
  fail "the writer may still make tables"
# lite_report's writing sessions end once idle inside a transaction; the file, run by one who may change
# roles, sets the same for every session of the writer.
[ "$(psql -X -At -d "$writer" -c "SHOW idle_in_transaction_session_timeout")" = 0 ] ||
  fail "the owner, without CREATEROLE, changed the writer's settings"
pg_server_psql fleet -v writer=fleet_writer -v reader=fleet_reader -f "$roles_sql" >/dev/null ||
  fail "$roles_sql failed as the administrator"
[ "$(psql -X -At -d "$writer" -c "SHOW idle_in_transaction_session_timeout")" = 15s ] ||
  fail "the writer's sessions have no idle-in-transaction limit"

# The owner sets a baseline; the writer's next store keeps the summary it touches under it: node-1's second
# run has one run since the baseline's day, too few to judge against.
result=$(report baseline "$owner" --since 2026-12-01 --reason firmware)
[ "${result%% *}" = 0 ] || fail "the owner's baseline: ${result#* }"
result=$(report store "$writer" runs/run-3/results_*)
[ "${result%% *}" = 0 ] || fail "the writer's store under a baseline: ${result#* }"
summaries=$(psql -X -At -d "$owner" -c "SELECT DISTINCT latest_run_id || ' ' || earlier_runs || ' '
  || coalesce(earlier_median::text, 'none') || ' ' || baseline_since || ' ' || baseline_reason
  FROM host_series WHERE host = 'node-1'") || fail "the owner cannot read the summaries"
[ "$summaries" = "4 1 none 2026-12-01 firmware" ] || fail "node-1's summaries under the baseline: $summaries"
# The reader's drift and history are those of a SQLite file that holds the same runs, retirement and
# baseline, stored and set in the same order.
reference=$work/reference.db
for step in "store runs/run-0/results_* runs/run-1/results_* runs/run-4/results_*" "retire node-2" \
  "baseline --since 2026-12-01 --reason firmware" "store runs/run-3/results_*"; do
  read -r -a words <<<"$step"
  # shellcheck disable=SC2086 # the file names have blanks: their globs expand here
  "$lite_report" "${words[0]}" "$reference" ${step#* } >/dev/null 2>&1 || fail "the SQLite reference: $step"
done
for command in "drift" "history" "history --latest"; do
  # shellcheck disable=SC2086 # the command's words
  server=$(report $command "$reader")
  # shellcheck disable=SC2086
  file=$(report $command "$reference")
  [ "$server" = "$file" ] || fail "the reader's $command differs from SQLite's: $(diff <(echo "$file") <(echo "$server"))"
done
# The store function called by the attacker with a document of its own making: a run that claims run 1's
# number, a rate of node-2 a million times its own at the time of the earliest run (after the baseline's
# day: it counts among node-2's earlier runs), and keys that name a
# summary's figures. The run is added under the next number, and node-2's summary of the phase changes only
# as adding an earlier run changes it (one earlier run more, the same latest run and rate); every other
# summary stays as it was.
summary_rows() {
  psql -X -At -d "$owner" -c "SELECT program, phase, cluster, host, latest_run_id, latest_rate, earlier_median,
    earlier_runs FROM host_series ORDER BY program, phase, cluster, host" || fail "the owner cannot read the summaries"
}
run_count() { psql -X -At -d "$owner" -c "SELECT count(*) || ' ' || max(run_id) FROM runs"; }
series_before=$(summary_rows)
runs_before=$(run_count)
earliest=$(psql -X -At -d "$owner" -c "SELECT min(run_time) FROM runs") || fail "no earliest run"
forged_document='{"run": {"run_id": 1, "content_hash": 7, "source": "forged", "program": "processors_lite",
  "stream": "file", "run_time": "'$earliest'", "local_time": "'$earliest'", "time_source": "file",
  "process_count": 2,
  "cluster": "", "partition": ""},
 "phases": [{"run_id": 1, "phase": "float_streaming", "position": 0, "heading": "Forged", "unit": "GB/s",
  "mean_unit": "GB/s"}],
 "timed_runs": [{"run_id": 1, "phase": "float_streaming", "rank": 1, "host": "node-2", "rate": "1e6"}],
 "host_rates": [{"phase": "float_streaming", "host": "node-2", "rate": "1e6"}],
 "host_series": [{"program": "processors_lite", "phase": "float_streaming", "cluster": "", "host": "node-2",
  "latest_rate": "1e6", "earlier_median": "1e6"}],
 "latest_rate": "1e6", "earlier_median": "1e6"}'
forged=$(psql -X -q -At -v ON_ERROR_STOP=1 -d "$writer" -v document="$forged_document" 2>&1 \
  <<<"SELECT outcome || ' ' || run_id FROM fleet_store('\\x466f72676564', :'document')") ||
  fail "the writer cannot call the store function: $forged"
read -r count_before last_before <<<"$runs_before"
[ "$forged" = "stored $((last_before + 1))" ] || fail "the forged run was stored as: $forged, after $runs_before"
[ "$(run_count)" = "$((count_before + 1)) $((last_before + 1))" ] || fail "the runs after the forged one: $(run_count)"
[ "$(psql -X -At -d "$owner" -c "SELECT source FROM runs WHERE run_id = 1")" != forged ] ||
  fail "the forged run took run 1's place"
expected=$(awk -F'|' '$2 == "float_streaming" && $4 == "node-2" { $7 = "CHANGED"; $8 = $8 + 1 } { print }' OFS='|' <<<"$series_before")
actual=$(summary_rows | awk -F'|' '$2 == "float_streaming" && $4 == "node-2" { $7 = "CHANGED" } { print }' OFS='|')
[ "$actual" = "$expected" ] || fail "the forged run changed more than adding it does: $(diff <(echo "$expected") <(echo "$actual"))"

# Only the owner's copy may leave the summaries for later: the writer's call that asks to is refused, so that
# no run of the writer's goes unjudged, and stores nothing.
runs_before_later=$(run_count)
later_document="${forged_document/forged/later}"
later_document="${later_document%\}}, \"summaries\": \"later\"}"
later=$(psql -X -q -At -v ON_ERROR_STOP=1 -d "$writer" -v document="$later_document" 2>&1 \
  <<<"SELECT outcome FROM fleet_store('\\x4c61746572', :'document')") &&
  fail "the writer left the summaries for later: $later"
[[ $later == *"only the owner of the fleet's database may leave the summaries for later"* ]] ||
  fail "the writer's call leaving the summaries for later failed otherwise: $later"
[ "$(run_count)" = "$runs_before_later" ] || fail "the refused call stored a run: $(run_count)"

# Numbers are dense: a store rolled back (here the writer's own call, inside a transaction it rolls back)
# leaves no gap, and the next store takes the number it had.
rolled_back=$(psql -X -q -At -v ON_ERROR_STOP=1 -d "$writer" -v document="${forged_document/forged/rolled back}" \
  2>&1 <<<"BEGIN; SELECT run_id FROM fleet_store('\\x526f6c6c6564', :'document'); ROLLBACK;") ||
  fail "the writer's rolled back store failed: $rolled_back"
[ "$rolled_back" = "$((last_before + 2))" ] || fail "the rolled back store was numbered $rolled_back"
result=$(report store "$writer" runs/run-5/results_*)
[[ $result == "0 stored as run $((last_before + 2)): "* ]] || fail "the store after a rolled back one: $result"

echo "PASS: the writer stores only, the reader reads only, and only the owner changes the schema"
