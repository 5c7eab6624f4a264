#!/bin/bash
# Backup and restore of a fleet database on a server as docs/fleet.md gives them: pg_dump's custom format
# as the owner, pg_restore into a new database of the same owner. The restored fleet must answer history
# and drift with the same bytes as the original, and take the next store as the next run (the run
# numbers' sequence comes back with the rows).
# usage: postgres_backup_test.sh POSTGRES_SERVER_SH LITE_REPORT FLEET_SAMPLE_FILES
set -u
# shellcheck source=tests/support/postgres_server.sh
. "$1"
lite_report=$2
sample_files=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?
original=$PG_FLEET_URI
restored=${PG_FLEET_URI%/fleet}/fleet_restored
cd "$PG_SERVER_DIR" || fail "no server folder"
# Three weeks of two nodes: the first two weeks stored before the backup, the third after the restore.
"$sample_files" --per-node runs 3 node-1 node-2 >/dev/null || fail "no result files"
"$lite_report" store "$original" runs/run-{0,1,2,3}/results_* >/dev/null || fail "store failed"

pg_dump --format=custom --file=fleet.dump "$original" || fail "pg_dump failed"
pg_server_psql postgres -c 'CREATE DATABASE fleet_restored OWNER fleet_owner' || fail "no database to restore into"
pg_restore --no-owner --role=fleet_owner --dbname="$restored" fleet.dump || fail "pg_restore failed"

for command in "history --host node-2" "drift" "history --latest"; do
  # shellcheck disable=SC2086 # the command's words
  "$lite_report" $command "$original" >original.out 2>&1
  original_status=$?
  # shellcheck disable=SC2086 # as above
  "$lite_report" $command "$restored" >restored.out 2>&1
  restored_status=$?
  [ "$restored_status" = "$original_status" ] ||
    fail "$command: exit $restored_status on the restored fleet, $original_status on the original"
  cmp -s original.out restored.out || fail "$command differs: $(diff original.out restored.out)"
done
# The last command's answer: each node's latest week against the one before.
grep -q "  run 4  .* of 1 earlier run" original.out ||
  fail "the fleet did not hold node-2's two weeks: $(cat original.out)"
output=$("$lite_report" store "$restored" runs/run-4/results_* 2>&1) || fail "store into the restored fleet: $output"
[[ $output == "stored as run 5: "* ]] || fail "the restored fleet did not take the next run as run 5: $output"
echo "PASS: the restored fleet answers as the original and goes on from its last run"
