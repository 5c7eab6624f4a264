#!/bin/bash
# The fleet database over TLS with sslmode=verify-full: the test makes a certificate authority and a
# server certificate for localhost and 127.0.0.1 with openssl, starts its server with ssl on and TLS
# required of every client on 127.0.0.1, and runs lite_report with the authority as sslrootcert. A
# connection by either name is verified and works; another authority, a name the certificate does not
# hold, and a client without TLS are refused, with exit status 2, a message that says why, and the
# password nowhere.
# usage: postgres_tls_test.sh POSTGRES_SERVER_SH POSTGRES_SERVER_SETUP_SH LITE_REPORT FLEET_SAMPLE_FILES
set -u
# shellcheck source=tests/support/postgres_server.sh
. "$1"
# shellcheck source=tests/support/postgres_server_setup.sh
. "$2"
lite_report=$3
sample_files=$4
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v openssl >/dev/null || {
  echo "SKIP: the TLS test needs openssl"
  exit 77
}
pg_server_start_with_fleet || exit $?
pg_server_make_tls localhost 127.0.0.1 || fail "no certificate"
# Every client over TCP must use TLS: the line initdb wrote for 127.0.0.1 now takes TLS connections only.
pg_server_as_owner sed -i 's/^host\( *all *all *127\.0\.0\.1\/32\)/hostssl\1/' "$(pg_server_file pg_hba.conf)"
pg_server_restart 127.0.0.1 || fail "the server did not start with TLS"
for name in localhost fleet.invalid; do pg_server_password_line "$name" fleet_owner || fail "no password line"; done
pg_server_new_ca "$PG_SERVER_DIR/other" || fail "no second authority"

work=$PG_SERVER_DIR/work
"$sample_files" --per-node "$work" 1 tls-node-1 tls-node-2 >/dev/null || fail "no result files"

# HOST ROOT_CERTIFICATE [MODE] : the fleet's URI by that name, verified against that authority.
fleet_uri() {
  local mode=${3:-verify-full}
  echo "postgresql://fleet_owner@$1:$PG_SERVER_PORT/fleet?hostaddr=127.0.0.1&sslmode=$mode&sslrootcert=$2"
}

# Verified by either name the certificate holds: each stores its node's run, and reads back both.
for index in 0 1; do
  host=$( ((index == 0)) && echo localhost || echo 127.0.0.1)
  output=$("$lite_report" store "$(fleet_uri "$host" "$PG_SERVER_CA")" "$work/run-$index"/results_* 2>&1) ||
    fail "store over TLS to $host failed: $output"
  [[ $output == "stored as run $((index + 1)): "* ]] || fail "store to $host said: $output"
done
history=$("$lite_report" history "$(fleet_uri localhost "$PG_SERVER_CA")" --latest 2>&1) || fail "history: $history"
for node in tls-node-1 tls-node-2; do
  grep -q "^  $node$" <<<"$history" || fail "history over TLS does not show $node: $history"
done
ssl=$(psql -X -At -d "$(fleet_uri localhost "$PG_SERVER_CA")" -c 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()')
[ "$ssl" = t ] || fail "the connection does not use TLS ($ssl)"

# Refused: the URI, the message it must hold, and why.
refusals=(
  "$(fleet_uri localhost "$PG_SERVER_DIR/other/ca.crt")|certificate verify failed|another authority"
  "$(fleet_uri fleet.invalid "$PG_SERVER_CA")|does not match host name|a name the certificate does not hold"
  "$(fleet_uri localhost "$PG_SERVER_CA" disable)|no encryption|a client without TLS"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r uri message why <<<"$refusal"
  status=0
  output=$("$lite_report" drift "$uri" 2>&1) || status=$?
  [ "$status" = 2 ] || fail "$why: drift exited $status, not 2: $output"
  [[ $output == *"$message"* ]] || fail "$why: the message does not say '$message': $output"
  [[ $output != *"$PG_FLEET_PASSWORD"* ]] || fail "$why: the message shows the password"
done
echo "PASS: verify-full connects by either name and refuses another authority, another name and no TLS"
