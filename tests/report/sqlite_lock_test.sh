#!/bin/bash
# A SQLite fleet file kept without a write-ahead log (as store keeps one on a shared file system), locked
# by another process for longer than store waits: a real `sqlite3` holds a read lock (a transaction that
# has read), a write lock (BEGIN IMMEDIATE) or an exclusive lock (BEGIN EXCLUSIVE) on the file, and a real
# `lite_report store` gives up after its wait with exit status 2, says that another process, reading or
# writing, held a lock for longer than it waits and why a reader can hold it off, names the file it did
# not store, and leaves the database as it was. Once the lock is gone the same store stores.
# store's wait is fixed (30 s, its help says so), so each case waits that long: the test is labelled long.
# usage: sqlite_lock_test.sh LITE_REPORT FLEET_SAMPLE_FILES OUT_DIR
set -u
lite_report=$1
sample_files=$2
out=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
rm -rf "$out"
mkdir -p "$out"
cd "$out" || fail "no folder $out"
"$sample_files" runs 2 node-1 node-2 >/dev/null || fail "no sample runs"
first=(runs/run-0/results_*)
second=(runs/run-1/results_*)
database=fleet.db
"$lite_report" store "$database" "${first[@]}" >/dev/null || fail "the first store failed"
mode=$(sqlite3 "$database" 'PRAGMA journal_mode = DELETE') || fail "cannot leave the write-ahead log"
[ "$mode" = delete ] || fail "the file stays in journal mode $mode"

# The file's runs and journal mode, as a third process reads them.
state() {
  sqlite3 "$database" 'SELECT count(*) FROM runs; PRAGMA journal_mode'
}
stored_state=$(state) || fail "cannot read the file"
[ "$stored_state" = $'1\ndelete' ] || fail "the first store left: $stored_state"

# The file's name as lite_report prints it: its newline as \x0a.
shown_name=${second[0]//$'\n'/\\x0a}
# The message after what store was doing when it gave up.
lock_note="database is locked (another process, reading or writing, held a lock on the file for longer\
 than the 30 s that lite_report waits; a file on a shared file system is kept without a write-ahead log,\
 where readers hold writers off)
lite_report: not stored in $database: $shown_name"

# HOLDER_SQL: a sqlite3 process runs it and keeps its transaction open while store tries; its commands
# come through a pipe that stays open until the store has ended, and it marks a file once it holds the lock.
store_while_held() {
  local holder_sql=$1 pipe=$out/holder.pipe marker=$out/holding
  rm -f "$pipe" "$marker"
  mkfifo "$pipe" || fail "no pipe"
  sqlite3 "$database" <"$pipe" >"$out/holder.log" 2>&1 &
  local holder=$!
  exec 3>"$pipe"
  printf '%s\n.shell touch %s\n' "$holder_sql" "$marker" >&3
  until [ -e "$marker" ]; do
    kill -0 "$holder" 2>/dev/null || fail "'$holder_sql' ended: $(cat "$out/holder.log")"
    sleep 0.1
  done
  status=0
  "$lite_report" store "$database" "${second[@]}" >"$out/store.out" 2>"$out/store.err" || status=$?
  printf 'ROLLBACK;\n' >&3
  exec 3>&-
  wait "$holder" || fail "'$holder_sql' failed: $(cat "$out/holder.log")"
}

# What the other process holds, and what store was doing when it gave up: a read or a write lock lets it
# read the file but not take it to write; an exclusive lock does not even let it read.
holders=(
  "BEGIN; SELECT count(*) FROM runs;|the database refused a step"
  "BEGIN IMMEDIATE;|the database refused a step"
  "BEGIN EXCLUSIVE;|cannot read the database"
)
for case in "${holders[@]}"; do
  IFS='|' read -r holder_sql action <<<"$case"
  expected_err="lite_report: cannot store in the database $database: $action: $lock_note"
  store_while_held "$holder_sql"
  [ "$status" = 2 ] || fail "'$holder_sql': store exit $status, not 2: $(cat "$out/store.err")"
  [ "$(cat "$out/store.err")" = "$expected_err" ] ||
    fail "'$holder_sql': store said: $(cat "$out/store.err")"
  [ ! -s "$out/store.out" ] || fail "'$holder_sql': store printed: $(cat "$out/store.out")"
  [ "$(state)" = "$stored_state" ] || fail "'$holder_sql': the file changed: $(state)"
done

"$lite_report" store "$database" "${second[@]}" >"$out/store.out" 2>&1 ||
  fail "the store without a lock failed: $(cat "$out/store.out")"
grep -q "stored as run 2: " "$out/store.out" || fail "the store without a lock: $(cat "$out/store.out")"
echo "PASS: a store held off by a reader, a writer or an exclusive lock outside WAL mode gives up and says why"
