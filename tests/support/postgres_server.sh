#!/bin/bash
# A throw-away PostgreSQL server for the tests: its own cluster in a temporary folder, listening only on a
# free 127.0.0.1 port and on a unix socket in that folder, every password checked with scram-sha-256. The
# passwords are random, kept in files of mode 0600 and never printed: clients find them through PGPASSFILE.
# The server runs as an unprivileged user (as root: as `postgres`, through runuser) and is stopped, and its
# folder removed, on every exit of the shell that started it.
#
# Two ways to use it:
#   . tests/support/postgres_server.sh         then: pg_server_start; pg_server_create_fleet NAME ROLE; ...
#   tests/support/postgres_server.sh run COMMAND [ARG...]
#       starts a server, creates the fleet database `fleet` owned by role `fleet_owner`, runs COMMAND with
#       the variables below in its environment, stops the server and exits with COMMAND's status (77, the
#       tests' "skipped", when the server's programs are missing).
#
# After pg_server_start:
#   PG_SERVER_DIR       the temporary folder (the cluster is in $PG_SERVER_DIR/server/cluster)
#   PG_SERVER_PORT      the port on 127.0.0.1
#   PG_SERVER_SOCKETS   the folder of the unix socket
#   PGPASSFILE          exported: the client's password file, one line per role made here
# After pg_server_create_fleet NAME ROLE:
#   PG_FLEET_URI        exported: postgresql://ROLE@127.0.0.1:PORT/NAME, without its password
#   PG_FLEET_PASSWORD   the role's password, for tests that check it is never shown
# A caller that sets its own EXIT trap calls pg_server_stop from it.

PG_SERVER_BIN=${PG_SERVER_BIN:-/usr/lib/postgresql/15/bin}
PG_SERVER_SUPERUSER=postgres

# Runs a server program as the server's user: as root through runuser (PostgreSQL refuses root).
pg_server_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# A random password of 32 hex digits.
pg_server_new_password() {
  od -An -tx1 -N16 /dev/urandom | tr -d ' \n'
}

# A port that nothing on 127.0.0.1 listens on now.
pg_server_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Adds ROLE's password to the client's password file (host 127.0.0.1 and the socket folder, any database).
pg_server_remember_password() {
  local role=$1 password=$2
  printf '127.0.0.1:%s:*:%s:%s\n%s:%s:*:%s:%s\n' "$PG_SERVER_PORT" "$role" "$password" \
    "$PG_SERVER_SOCKETS" "$PG_SERVER_PORT" "$role" "$password" >>"$PGPASSFILE"
}

pg_server_init_cluster() {
  local superuser_password=$1
  # The server's own folder (cluster, log, the superuser's first password) and the socket folder belong
  # to the server's user; the clients' password file stays the caller's.
  mkdir -m 0700 "$PG_SERVER_DIR/server"
  mkdir -m 0755 "$PG_SERVER_SOCKETS"
  (umask 077 && printf '%s\n' "$superuser_password" >"$PG_SERVER_DIR/server/initdb_password")
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres: "$PG_SERVER_DIR/server" "$PG_SERVER_SOCKETS"
    chmod 0711 "$PG_SERVER_DIR"
  fi
  pg_server_as_owner "$PG_SERVER_BIN/initdb" -D "$PG_SERVER_DIR/server/cluster" -U "$PG_SERVER_SUPERUSER" \
    --auth=scram-sha-256 --pwfile="$PG_SERVER_DIR/server/initdb_password" --encoding=UTF8 \
    --locale=C.UTF-8 >"$PG_SERVER_DIR/initdb.log" 2>&1
  local status=$?
  rm -f "$PG_SERVER_DIR/server/initdb_password"
  return $status
}

# Starts the server on a free port; a port taken between the choice and the start is tried again.
pg_server_listen() {
  local attempt
  for attempt in 1 2 3 4 5; do
    PG_SERVER_PORT=$(pg_server_free_port)
    if pg_server_resume; then
      return 0
    fi
    echo "attempt $attempt on port $PG_SERVER_PORT failed" >>"$PG_SERVER_DIR/pg_ctl.log"
  done
  return 1
}

# Starts a server; returns 77 when PostgreSQL's server programs are not installed, 1 when it fails to start
# (its log on standard error).
pg_server_start() {
  if [ ! -x "$PG_SERVER_BIN/initdb" ] || [ ! -x "$PG_SERVER_BIN/pg_ctl" ] || ! command -v psql >/dev/null; then
    echo "PostgreSQL's server programs are not in $PG_SERVER_BIN (Debian package postgresql)" >&2
    return 77
  fi
  PG_SERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/pg_server.XXXXXX") || return 1
  PG_SERVER_SOCKETS=$PG_SERVER_DIR/sockets
  trap pg_server_stop EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  export PGPASSFILE=$PG_SERVER_DIR/client_passwords
  (umask 077 && : >"$PGPASSFILE")
  local superuser_password
  superuser_password=$(pg_server_new_password)
  if ! pg_server_init_cluster "$superuser_password" || ! pg_server_listen; then
    echo "the test PostgreSQL server did not start:" >&2
    cat "$PG_SERVER_DIR"/*.log "$PG_SERVER_DIR"/server/*.log >&2 2>/dev/null
    return 1
  fi
  pg_server_remember_password "$PG_SERVER_SUPERUSER" "$superuser_password"
}

# psql as the superuser on the database given (default postgres); stops at the first error.
pg_server_psql() {
  local database=${1:-postgres}
  shift
  psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_SERVER_PORT" -U "$PG_SERVER_SUPERUSER" -d "$database" "$@"
}

# Creates role ROLE with a new password and database NAME owned by it; sets PG_FLEET_URI.
pg_server_create_fleet() {
  local name=$1 role=$2
  PG_FLEET_PASSWORD=$(pg_server_new_password)
  # The password goes through standard input, never on a command line that ps shows.
  printf 'CREATE ROLE "%s" LOGIN PASSWORD '\''%s'\'';\n' "$role" "$PG_FLEET_PASSWORD" |
    pg_server_psql postgres || return 1
  pg_server_psql postgres -c "CREATE DATABASE \"$name\" OWNER \"$role\"" || return 1
  pg_server_remember_password "$role" "$PG_FLEET_PASSWORD"
  export PG_FLEET_URI="postgresql://$role@127.0.0.1:$PG_SERVER_PORT/$name"
}

# The tables of the fleet database at URI as what they hold, not where each column stands (a server
# upgraded from an older version holds its later columns last): columns by name with their types,
# defaults and collations, the indexes, the constraints and the functions.
pg_server_fleet_catalog() {
  psql -X -At -v ON_ERROR_STOP=1 -d "$1" <<'SQL'
SELECT table_name, column_name, data_type, is_nullable, column_default, collation_name
  FROM information_schema.columns WHERE table_schema = 'public' ORDER BY table_name, column_name;
SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY indexname;
SELECT conrelid::regclass::text AS table_name, conname, contype, pg_get_constraintdef(oid) FROM pg_constraint
  WHERE connamespace = 'public'::regnamespace ORDER BY table_name, conname;
SELECT pg_get_functiondef(p.oid) FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace ORDER BY 1;
SQL
}

# What every test of the fleet on a server begins with: a server, and database "fleet" owned by role
# "fleet_owner" (PG_FLEET_URI). Returns pg_server_start's status (77: no server programs), or 1 with a
# message on standard error when the database cannot be made.
pg_server_start_with_fleet() {
  local started=0
  pg_server_start || started=$?
  [ "$started" -eq 0 ] || return "$started"
  pg_server_create_fleet fleet fleet_owner || {
    echo "FAIL: no fleet database" >&2
    return 1
  }
}

# Stops the server at once, as a crash would, keeping its folder; pg_server_resume starts it again on the
# same port.
pg_server_halt() {
  pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/server/cluster" -m immediate -w stop \
    >>"$PG_SERVER_DIR/pg_ctl.log" 2>&1
}

pg_server_resume() {
  pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/server/cluster" -w -t 120 \
    -l "$PG_SERVER_DIR/server/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $PG_SERVER_PORT -k $PG_SERVER_SOCKETS -c fsync=off" \
    start >>"$PG_SERVER_DIR/pg_ctl.log" 2>&1
}

# Stops the server at once and removes its folder; safe to call more than once.
pg_server_stop() {
  if [ -n "${PG_SERVER_DIR:-}" ] && [ -d "$PG_SERVER_DIR" ]; then
    if [ -f "$PG_SERVER_DIR/server/cluster/postmaster.pid" ]; then
      pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/server/cluster" -m immediate -w stop \
        >/dev/null 2>&1
    fi
    rm -rf "$PG_SERVER_DIR"
  fi
  PG_SERVER_DIR=
}

pg_server_run() {
  local status=0
  pg_server_start || exit $?
  pg_server_create_fleet fleet fleet_owner || exit 1
  export PG_SERVER_PORT PG_SERVER_SOCKETS PG_SERVER_DIR PG_FLEET_PASSWORD
  # In the background so that a signal to this shell is handled at once: the command is ended with it.
  "$@" &
  local command_pid=$!
  trap 'kill "$command_pid" 2>/dev/null; exit 130' INT
  trap 'kill "$command_pid" 2>/dev/null; exit 143' TERM
  wait "$command_pid" || status=$?
  pg_server_stop
  exit $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case ${1:-} in
  run)
    shift
    pg_server_run "$@"
    ;;
  *)
    echo "usage: $0 run COMMAND [ARG...]   (or source it)" >&2
    exit 2
    ;;
  esac
fi
