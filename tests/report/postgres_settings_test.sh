#!/bin/bash
# The fleet on a real PostgreSQL server: libpq's settings from the environment are honoured, and a reading
# command reads one view of the fleet while a store commits between its reads.
# - PGCONNECT_TIMEOUT, and a service file's connect_timeout, against a server that never answers: a
#   connection given 600 s still waits when one of the default 10 s, started after it, has given up;
# - PGOPTIONS: a session made read-only by it refuses the store;
# - PGAPPNAME names the reading command's session on the server, which the view test below relies on;
# - a reader held (by a row-level policy of the test's own that waits for an advisory lock the test holds,
#   on the sessions named by PGAPPNAME only) after its first read, while a real store commits a new run:
#   the reader prints what it printed before the store, and a reader started after it sees the new run.
# Skipped (exit 77) without PostgreSQL's server programs.
# usage: postgres_settings_test.sh LITE_REPORT SAMPLE_FILES POSTGRES_SERVER_SH OUT_DIR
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
mkdir -p "$out"
uri=$PG_FLEET_URI

# ---- the connection's wait ----

silent_port=$(pg_server_free_port)
python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8); held = []
open(sys.argv[2], "w").close()
for _ in range(8):
    connection, _ = s.accept(); held.append(connection)
' "$silent_port" "$out/listening" &
silent=$!
trap 'kill $silent 2>/dev/null; pg_server_stop' EXIT
until [ -e "$out/listening" ]; do
  kill -0 "$silent" 2>/dev/null || fail "the silent listener ended"
  sleep 0.1
done
silent_uri="postgresql://fleet_owner@127.0.0.1:$silent_port/fleet"
cat >"$out/services" <<EOF
[silent]
host=127.0.0.1
port=$silent_port
dbname=fleet
user=fleet_owner
connect_timeout=600
EOF
PGCONNECT_TIMEOUT=600 "$lite_report" history "$silent_uri" >"$out/long_env" 2>&1 &
long_env=$!
PGSERVICEFILE=$out/services PGSERVICE=silent "$lite_report" history "postgresql://" >"$out/long_service" 2>&1 &
long_service=$!
# A second apart, so that the default wait, begun later, ends later than a wrong 10 s wait of the two.
sleep 1
"$lite_report" history "$silent_uri" >"$out/default_wait" 2>&1
status=$?
[ "$status" = 2 ] || fail "the default wait: exit $status: $(cat "$out/default_wait")"
grep -qF "timeout expired" "$out/default_wait" || fail "the default wait: $(cat "$out/default_wait")"
kill -0 "$long_env" 2>/dev/null || fail "PGCONNECT_TIMEOUT=600 is not honoured: $(cat "$out/long_env")"
kill -0 "$long_service" 2>/dev/null ||
  fail "the service file's connect_timeout=600 is not honoured: $(cat "$out/long_service")"
kill "$long_env" "$long_service" "$silent"
wait "$long_env" "$long_service" "$silent" 2>/dev/null

# ---- PGOPTIONS ----

mkdir -p "$out/runs"
"$sample_files" "$out/runs" 5 node-1 node-2 node-3 >/dev/null || fail "no sample runs"
mapfile -d '' runs < <(find "$out/runs" -type f -print0 | sort -z)
[ "${#runs[@]}" = 5 ] || fail "not 5 sample runs: ${#runs[@]}"
"$lite_report" store "$uri" "${runs[0]}" >"$out/first_store" 2>&1 || fail "first store: $(cat "$out/first_store")"
PGOPTIONS='-c default_transaction_read_only=on' "$lite_report" store "$uri" "${runs[1]}" >"$out/read_only" 2>&1
status=$?
[ "$status" = 2 ] || fail "a store in read-only sessions: exit $status: $(cat "$out/read_only")"
grep -qF "read-only transaction" "$out/read_only" || fail "PGOPTIONS is not honoured: $(cat "$out/read_only")"
[ "$(pg_server_psql fleet -At -c 'SELECT count(*) FROM runs')" = 1 ] || fail "the read-only store stored"

# ---- one view while a store commits ----

"$lite_report" store "$uri" "${runs[@]:1:2}" >"$out/stores" 2>&1 || fail "stores: $(cat "$out/stores")"
# Stored while a reader waits: the fourth week while history does, the fifth (node-3 slowed) while drift.
declare -A later_run=([history]=${runs[3]} [drift]=${runs[4]})
# A host of no account, retired: the reader's sessions read retired_hosts, row by row through the policy.
"$sample_files" "$out/gone" 1 node-gone >/dev/null || fail "no run of node-gone"
"$lite_report" store "$uri" "$(find "$out/gone" -type f)" >"$out/gone.log" 2>&1 || fail "node-gone"
"$lite_report" retire "$uri" node-gone >>"$out/gone.log" 2>&1 || fail "retire: $(cat "$out/gone.log")"
pg_server_psql fleet <<'EOF' || fail "no policy"
CREATE FUNCTION test_wait_for_release() RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  IF current_setting('application_name') = 'held-reader' THEN
    PERFORM pg_advisory_lock_shared(4242);
    PERFORM pg_advisory_unlock_shared(4242);
  END IF;
  RETURN true;
END $$;
ALTER TABLE retired_hosts ENABLE ROW LEVEL SECURITY;
ALTER TABLE retired_hosts FORCE ROW LEVEL SECURITY;
CREATE POLICY held_reader ON retired_hosts USING (test_wait_for_release()) WITH CHECK (true);
EOF

for command in history drift; do
  "$lite_report" "$command" "$uri" >"$out/$command.before" 2>&1
  # The test's session holds the lock until it is told to let go.
  coproc HOLDER { pg_server_psql fleet -At; }
  echo "SELECT 'held' FROM pg_advisory_lock(4242);" >&"${HOLDER[1]}"
  read -r -t 60 held <&"${HOLDER[0]}" || fail "the test's lock"
  [ "$held" = held ] || fail "the test's lock: $held"
  PGAPPNAME=held-reader "$lite_report" "$command" "$uri" >"$out/$command.held" 2>&1 &
  reader=$!
  until [ "$(pg_server_psql fleet -At -c "SELECT count(*) FROM pg_stat_activity WHERE
         application_name = 'held-reader' AND wait_event_type = 'Lock' AND wait_event = 'advisory'")" = 1 ]; do
    kill -0 "$reader" 2>/dev/null || fail "$command never waited under PGAPPNAME: $(cat "$out/$command.held")"
    sleep 0.1
  done
  # The store commits while the reader waits in the middle of its reading.
  "$lite_report" store "$uri" "${later_run[$command]}" >"$out/$command.store" 2>&1 || fail "store: $(cat "$out/$command.store")"
  echo "SELECT pg_advisory_unlock(4242);" >&"${HOLDER[1]}"
  holder_input=${HOLDER[1]}
  exec {holder_input}>&-
  wait "$HOLDER_PID"
  wait "$reader"
  cmp -s "$out/$command.before" "$out/$command.held" ||
    fail "$command mixed two views: $(diff "$out/$command.before" "$out/$command.held")"
  "$lite_report" "$command" "$uri" >"$out/$command.after" 2>&1
  ! cmp -s "$out/$command.before" "$out/$command.after" || fail "$command: the store changed nothing"
done
echo "PASS"
