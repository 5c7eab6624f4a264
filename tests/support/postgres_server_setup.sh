# shellcheck shell=bash
# What some tests add to the test server of postgres_server.sh (sourced after it, and after pg_server_start):
#
#   pg_server_new_ca DIR, pg_server_new_certificate DIR NAME...
#                                 a certificate authority in DIR, and a server certificate it signs
#   pg_server_make_tls NAME...    a certificate authority of the test's own and a server certificate for
#                                 the host names and addresses NAME... (say localhost 127.0.0.1); sets
#                                 PG_SERVER_CA, the authority's certificate, for the clients' sslrootcert
#   pg_server_allow NETWORK       lets clients of NETWORK (say 10.77.0.0/24) in, with their scram-sha-256
#                                 password, over TLS only where the server has a certificate
#   pg_server_restart ADDRESS [PREFIX...]
#                                 starts the server again listening on ADDRESS (and its unix socket),
#                                 with TLS where pg_server_make_tls made a certificate; PREFIX is a command
#                                 to start it under as root, say `ip netns exec NAMESPACE` to run it on
#                                 another host; PG_SERVER_FSYNC=on keeps the server's writes durable
#                                 (off, as for the tests, unless set)
#   pg_server_create_role ROLE    a role that may log in, its password in the password file only
#   pg_server_password_line HOST ROLE
#                                 adds ROLE's line for HOST to the password file, as 127.0.0.1's line has it

# The server's own files: those of its cluster folder, owned by its user.
pg_server_file() {
  echo "$PG_SERVER_DIR/server/cluster/$1"
}

# Writes a server file as the server's user, from standard input, appending.
pg_server_append() {
  pg_server_as_owner tee -a "$(pg_server_file "$1")" >/dev/null
}

# DIR : a certificate authority of its own in DIR (ca.key, ca.crt), for two days.
pg_server_new_ca() {
  mkdir -p "$1"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=fleet test CA" \
    -keyout "$1/ca.key" -out "$1/ca.crt" >"$1/openssl.log" 2>&1 || {
    cat "$1/openssl.log" >&2
    return 1
  }
}

# DIR NAME... : server.key and server.crt in DIR for the names, signed by DIR's authority.
pg_server_new_certificate() {
  local dir=$1 names=() name
  shift
  for name in "$@"; do
    if [[ $name =~ ^[0-9.]+$ ]]; then names+=("IP:$name"); else names+=("DNS:$name"); fi
  done
  if ! openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$dir/server.key" -out "$dir/server.csr" \
    >>"$dir/openssl.log" 2>&1 ||
    ! openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
      -extfile <(printf 'subjectAltName=%s\n' "$(IFS=,; echo "${names[*]}")") -out "$dir/server.crt" \
      >>"$dir/openssl.log" 2>&1; then
    cat "$dir/openssl.log" >&2
    return 1
  fi
}

pg_server_make_tls() {
  local tls=$PG_SERVER_DIR/tls
  pg_server_new_ca "$tls" && pg_server_new_certificate "$tls" "$@" || return 1
  # The server refuses a key that others may read.
  install -m 0600 -o "$(pg_server_owner)" "$tls/server.key" "$(pg_server_file server.key)" &&
    install -m 0644 -o "$(pg_server_owner)" "$tls/server.crt" "$(pg_server_file server.crt)" || return 1
  printf "ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n" | pg_server_append postgresql.conf
  # shellcheck disable=SC2034 # for the sourcing test
  PG_SERVER_CA=$tls/ca.crt
}

# The user the server runs as.
pg_server_owner() {
  if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi
}

pg_server_allow() {
  local kind=host
  if [ -f "$(pg_server_file server.crt)" ]; then kind=hostssl; fi
  printf '%s all all %s scram-sha-256\n' "$kind" "$1" | pg_server_append pg_hba.conf
}

pg_server_restart() {
  local address=$1 start=(pg_server_as_owner)
  shift
  if (($# > 0)); then start=("$@" runuser -u postgres --); fi
  pg_server_as_owner "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/server/cluster" -m fast -w stop \
    >>"$PG_SERVER_DIR/pg_ctl.log" 2>&1 || return 1
  "${start[@]}" "$PG_SERVER_BIN/pg_ctl" -D "$PG_SERVER_DIR/server/cluster" -w -t 120 \
    -l "$PG_SERVER_DIR/server/server.log" \
    -o "-c listen_addresses=$address -p $PG_SERVER_PORT -k $PG_SERVER_SOCKETS -c fsync=${PG_SERVER_FSYNC:-off}" \
    start >>"$PG_SERVER_DIR/pg_ctl.log" 2>&1 || {
    cat "$PG_SERVER_DIR/pg_ctl.log" "$PG_SERVER_DIR/server/server.log" >&2
    return 1
  }
}

pg_server_password_line() {
  local host=$1 role=$2 line
  line=$(grep -m1 "^127\.0\.0\.1:$PG_SERVER_PORT:\*:$role:" "$PGPASSFILE") || return 1
  printf '%s:%s\n' "$host" "${line#127.0.0.1:}" >>"$PGPASSFILE"
}

# ROLE : a role that may log in, with a new password kept in the password file only (given to psql
# through standard input, never on a command line).
pg_server_create_role() {
  local password
  password=$(pg_server_new_password)
  printf 'CREATE ROLE "%s" LOGIN PASSWORD '\''%s'\'';\n' "$1" "$password" | pg_server_psql postgres &&
    pg_server_remember_password "$1" "$password"
}
