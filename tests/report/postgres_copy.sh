#!/bin/bash
# `lite_report copy` both ways on a real PostgreSQL server: a SQLite fleet (sample weeks, an archived run
# dated by its file's time, a renamed and a retired host) into the server and back into a new SQLite file.
# Every run keeps its number, date, date source and file; history and drift print the same bytes; a second
# copy stores nothing and changes nothing. Skipped (exit 77) without PostgreSQL's server programs.
# usage: postgres_copy.sh LITE_REPORT SAMPLE_FILES CORPUS POSTGRES_SERVER_SH OUT_DIR
set -u
lite_report=$1
sample_files=$2
corpus=$3
out=$5
# shellcheck source=tests/support/postgres_server.sh
. "$4"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?
rm -rf "$out"
mkdir -p "$out/runs"
"$sample_files" --slow 1 --slowdown 0.6 "$out/runs" 5 node-1 node-2 node-3 >/dev/null || fail "no sample runs"
mapfile -d '' runs < <(find "$out/runs" -type f -print0 | sort -z)
# A run whose name holds no date is dated by its file's time, which copy must keep.
cp "$corpus/processors-n2/result.txt" "$out/undated.txt"
touch -d "2026-11-03 04:05:06" "$out/undated.txt"
source_db=$out/source.db
"$lite_report" store "$source_db" "$out/undated.txt" "${runs[@]}" >/dev/null || fail "store"
"$lite_report" alias "$source_db" node-2 node-two >/dev/null || fail "alias"
"$lite_report" retire "$source_db" node-1 >/dev/null || fail "retire"
rm "$out/undated.txt"

# What must come through: every run with its number, date and where the date came from, its file's name
# and bytes; the renamed and retired hosts.
sqlite_rows() {
  sqlite3 "$1" "SELECT r.run_id, r.run_time, r.time_source, r.source, hex(c.content) FROM runs r
    JOIN run_contents c USING (run_id) ORDER BY r.run_id;
    SELECT old_host, new_host FROM host_aliases ORDER BY old_host;
    SELECT host, retired_at FROM retired_hosts ORDER BY host"
}
server_rows() {
  pg_server_psql fleet -At -F '|' -c "SELECT r.run_id, r.run_time, r.time_source, r.source,
    upper(encode(c.content, 'hex')) FROM runs r JOIN run_contents c USING (run_id) ORDER BY r.run_id" \
    -c "SELECT old_host, new_host FROM host_aliases ORDER BY old_host" \
    -c "SELECT host, retired_at FROM retired_hosts ORDER BY host"
}
# What the commands print, the database's name aside.
printed() {
  local command
  for command in history drift; do
    "$lite_report" "$command" "$1" 2>&1
    echo "exit $?"
  done | sed "s|$1|DB|g"
}

expected_rows=$(sqlite_rows "$source_db")
expected_print=$(printed "$source_db")
run_count=$((${#runs[@]} + 1))
grep -q "|file|$out/undated.txt|" <<<"$expected_rows" || fail "no run dated by its file"
grep -q "^[0-9]*|2026-11-03 04:05:06|file|" <<<"$expected_rows" || fail "the file's date is not stored"

copied=$("$lite_report" copy "$source_db" "$PG_FLEET_URI") || fail "copy into the server"
[ "$copied" = "copied $run_count runs of $source_db into $PG_FLEET_URI; 0 already there" ] ||
  fail "copy said: $copied"
[ "$(server_rows)" = "$expected_rows" ] || fail "the server's runs differ: $(diff <(server_rows) <(echo "$expected_rows") | head)"
[ "$(printed "$PG_FLEET_URI")" = "$expected_print" ] || fail "the server prints otherwise"

# Copying twice changes nothing.
copied=$("$lite_report" copy "$source_db" "$PG_FLEET_URI") || fail "the second copy into the server"
[ "$copied" = "copied 0 runs of $source_db into $PG_FLEET_URI; $run_count already there" ] ||
  fail "the second copy said: $copied"
[ "$(server_rows)" = "$expected_rows" ] || fail "a second copy changed the server's runs"

# And back into a new SQLite file, twice.
for attempt in first second; do
  copied=$("$lite_report" copy "$PG_FLEET_URI" "$out/back.db") || fail "the $attempt copy back"
  already=0 stored=$run_count
  [ "$attempt" = second ] && already=$run_count stored=0
  [ "$copied" = "copied $stored runs of $PG_FLEET_URI into $out/back.db; $already already there" ] ||
    fail "the $attempt copy back said: $copied"
  [ "$(sqlite_rows "$out/back.db")" = "$expected_rows" ] || fail "the runs copied back differ ($attempt)"
  [ "$(printed "$out/back.db")" = "$expected_print" ] || fail "the copy back prints otherwise ($attempt)"
done

# A copy onto itself and a copy from a database that does not exist are refused.
"$lite_report" copy "$source_db" "$source_db" >"$out/stdout" 2>"$out/stderr"
status=$?
if [ "$status" != 2 ] || ! grep -q "copy takes two different databases" "$out/stderr"; then
  fail "a copy onto itself: exit $status: $(cat "$out/stderr")"
fi
"$lite_report" copy "$out/missing.db" "$PG_FLEET_URI" >"$out/stdout" 2>"$out/stderr"
status=$?
if [ "$status" != 2 ] || ! grep -q "cannot open the database $out/missing.db" "$out/stderr"; then
  fail "a missing source: exit $status: $(cat "$out/stderr")"
fi
[ "$(server_rows)" = "$expected_rows" ] || fail "a refused copy changed the server's runs"
echo "PASS: copy keeps every run's number, date and file both ways, and a second copy changes nothing"
