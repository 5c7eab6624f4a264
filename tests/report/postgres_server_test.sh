#!/bin/bash
# The tests' PostgreSQL server itself: it answers the fleet's owner through the password file only, refuses
# a wrong password and a connection without one, and leaves neither a process nor its folder once stopped.
# usage: postgres_server_test.sh POSTGRES_SERVER_SH
set -u
# shellcheck source=tests/support/postgres_server.sh
. "$1"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?

who=$(psql -X -At -d "$PG_FLEET_URI" -c 'SELECT current_user || $$ $$ || current_database()') ||
  fail "the owner cannot connect through the password file"
[ "$who" = "fleet_owner fleet" ] || fail "connected as '$who'"
method=$(pg_server_psql postgres -At -c "SELECT rolpassword FROM pg_authid WHERE rolname = 'fleet_owner'")
case $method in SCRAM-SHA-256\$*) ;; *) fail "the owner's password is not kept as scram-sha-256" ;; esac
[ "$(pg_server_psql postgres -At -c 'SHOW listen_addresses')" = 127.0.0.1 ] || fail "listens beyond 127.0.0.1"

wrong_uri="postgresql://fleet_owner:not-the-password@127.0.0.1:$PG_SERVER_PORT/fleet"
if output=$(PGPASSFILE=/dev/null psql -X -At -d "$wrong_uri" -c 'SELECT 1' 2>&1); then
  fail "a wrong password was accepted"
fi
case $output in *"password authentication failed"*) ;; *) fail "not refused for its password: $output" ;; esac
if PGPASSFILE=/dev/null psql -X -At -w -d "$PG_FLEET_URI" -c 'SELECT 1' >/dev/null 2>&1; then
  fail "connected without a password"
fi

server_dir=$PG_SERVER_DIR
port=$PG_SERVER_PORT
pg_server_stop
[ ! -e "$server_dir" ] || fail "$server_dir is left"
if psql -X -At -d "postgresql://fleet_owner@127.0.0.1:$port/fleet?connect_timeout=5" -c 'SELECT 1' \
  >/dev/null 2>&1; then
  fail "the server still answers on port $port"
fi
echo "PASS: the test server takes scram-sha-256 passwords from the password file only and leaves nothing"
