#!/bin/bash
# The same answers from both back ends: a table of cases (the hand-made fixtures, the archived runs, weekly
# sample runs with slowed hosts) is stored into a SQLite file and into a fresh database on a real PostgreSQL
# server, and every fleet command, with the options that change what it prints, must print the same bytes
# on both (standard output, standard error, exit status and the files it writes). One case's database
# orders text by ICU's English rules (case and punctuation weigh less than letters), where its host names
# order otherwise than byte by byte: the fleet's tables order them byte by byte all the same, as SQLite
# does. Both are also brought up to date from versions 2, 3 and 4 alike. Skipped (exit 77) without
# PostgreSQL's server programs.
# usage: FLEET_SCHEMA_VERSION=N postgres_same_answers.sh LITE_REPORT SAMPLE_FILES DATA CORPUS POSTGRES_SERVER_SH
#        OUT_DIR     (N: lite_report's fleet_schema_version)
set -u
current_version=${FLEET_SCHEMA_VERSION:?the schema version that lite_report makes}
lite_report=$1
sample_files=$2
data=$3
corpus=$4
out=$6
# shellcheck source=tests/support/postgres_server.sh
. "$5"
# shellcheck source=tests/support/both_back_ends.sh
. "$(dirname "$5")/both_back_ends.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?
rm -rf "$out"
mkdir -p "$out/weekly" "$out/slowed"
"$sample_files" "$out/weekly" 4 node-01 node-02 node-03 >/dev/null || fail "no weekly sample runs"
"$sample_files" --slow 1 --slowdown 0.6 "$out/slowed" 5 n1 n2 n10 n3 >/dev/null || fail "no slowed sample runs"
# Host names that a byte order and English order differ on: upper and lower case, '-', '_' and '.'.
collated_hosts=(node-a Node-B node_c node-d NODE-e node.f node10 node9)
"$sample_files" --slow 2 --slowdown 0.6 "$out/collated" 4 "${collated_hosts[@]}" >/dev/null ||
  fail "no sample runs of hosts named in mixed case and punctuation"
# Six nodes whose rate falls from 50 to 43 from the 13th week on, all at once, the last one slowed by a
# further 20 % in the 21st week: a baseline at the fall's day (2027-02-23) is set on both back ends, after
# each is brought up from schema version 3.
"$sample_files" --slow 1 --slowdown 1.25 --step-from 12 --step 1.1627906976744187 "$out/step" 21 \
  n1 n2 n3 n4 n5 n6 >/dev/null || fail "no sample runs of a change every node took"
compared=0

# Runs one command on both back ends (BACKEND in its words stands for the database) and compares all
# that it prints and writes.
same_on_both() {
  local case_name=$1 label=$2
  shift 2
  local side database
  for side in sqlite postgres; do
    database=$sqlite_file
    [ "$side" = postgres ] && database=$server_uri
    local words=("${@//BACKEND/$database}")
    words=("${words[@]//OUTDIR/$out/$side}")
    mkdir -p "$out/$side"
    rm -f "$out/$side"/page.html "$out/$side"/fleet.prom
    "$lite_report" "${words[@]}" >"$out/$side.out" 2>"$out/$side.err"
    echo "exit $?" >>"$out/$side.out"
    sed -i "s|$database|DB|g" "$out/$side.out" "$out/$side.err"
  done
  expect_both_back_ends_alike "$case_name" "$label"
}

# Every reading command with the options that matter; HOST and DAY are chosen by the case.
read_everything() {
  local case_name=$1 host=$2 day=$3
  same_on_both "$case_name" history history BACKEND
  same_on_both "$case_name" "history --latest" history --latest BACKEND
  same_on_both "$case_name" "history --host" history --host "$host" BACKEND
  same_on_both "$case_name" "history --since" history --since "$day" BACKEND
  same_on_both "$case_name" "history, unknown host" history --host no-such-host BACKEND
  same_on_both "$case_name" drift drift BACKEND
  same_on_both "$case_name" "drift --tolerance 2" drift --tolerance 2 BACKEND
  same_on_both "$case_name" "drift --host" drift --host "$host" BACKEND
  same_on_both "$case_name" html html BACKEND -o OUTDIR/page.html
  same_on_both "$case_name" "html --tolerance 3" html --tolerance 3 BACKEND -o OUTDIR/page.html
  same_on_both "$case_name" metrics metrics BACKEND -o OUTDIR/fleet.prom
  same_on_both "$case_name" "metrics --host" metrics --host "$host" BACKEND -o OUTDIR/fleet.prom
}

# The files of a case, in the order they are stored; sample runs' names hold blanks and line ends.
case_files() {
  case $1 in
  fixtures)
    file_list=("$data/processors_file_n4.txt" "$data/processors_console_n1.txt" "$data/memory_file_n3.txt"
      "$data/memory_console_n2.txt")
    ;;
  archived) file_list=("$corpus"/*/result.txt "$corpus"/*/console.log) ;;
  *) mapfile -d '' file_list < <(find "$out/$1" -type f -print0 | sort -z) ;;
  esac
}

# Fails unless the server's database at URI orders the collated hosts otherwise than byte by byte: the
# case that relies on it would show nothing.
refuse_byte_order() {
  local values order
  values=$(printf "('%s')," "${collated_hosts[@]}")
  order=$(psql -X -At -v ON_ERROR_STOP=1 -d "$1" -c "SELECT string_agg(h, ' ' ORDER BY h),
    string_agg(h, ' ' ORDER BY h COLLATE \"C\") FROM (VALUES ${values%,}) AS v (h)") ||
    fail "cannot order the host names on $1"
  [ "${order%%|*}" != "${order#*|}" ] || fail "the database orders the host names byte by byte: $order"
}

# case | a host in it (-: the first that history shows) | a day within it | how its server database
# orders text (-: as the server's C.UTF-8, byte by byte)
cases=(
  "fixtures|node-a|2026-12-16|-"
  "archived|-|2000-01-01|-"
  "weekly|node-02|2026-12-08|-"
  "slowed|n10|2026-12-08|-"
  "collated|Node-B|2026-12-08|TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'en-US'"
  "step|n6|2027-03-01|-"
)

# Takes the fleet databases of both back ends back to schema version 3, as a lite_report before baselines
# left them: without the local times of version 5 (the runs are dated in UTC, so their times read the same)
# and without the baselines of version 4.
back_to_version_3() {
  local tables_of_5="DROP INDEX host_rates_by_series; DROP INDEX host_rates_by_time;
    ALTER TABLE host_rates DROP COLUMN local_time; ALTER TABLE runs DROP COLUMN local_time;
    CREATE INDEX host_rates_by_series ON host_rates (program, phase, cluster, host, run_time, run_id, rate);
    CREATE INDEX host_rates_by_time ON host_rates (program, phase, run_time, host, run_id, rate, cluster,
    partition);"
  local tables_of_4="DROP TABLE baselines; ALTER TABLE host_series DROP COLUMN baseline_since;
    ALTER TABLE host_series DROP COLUMN baseline_reason;"
  sqlite3 "$sqlite_file" "$tables_of_5 $tables_of_4 PRAGMA user_version = 3" ||
    fail "cannot take $sqlite_file to version 3"
  psql -X -q -v ON_ERROR_STOP=1 -d "$server_uri" \
    -c "$tables_of_5 $tables_of_4 UPDATE fleet_schema SET schema_version = 3" ||
    fail "cannot take the server's database to version 3"
}

# Takes the fleet databases of both back ends back to schema version 5, as a lite_report before the store
# function left them: its writer stored with rights on the tables, and the server had no function.
back_to_version_5() {
  sqlite3 "$sqlite_file" "PRAGMA user_version = 5" || fail "cannot take $sqlite_file to version 5"
  psql -X -q -v ON_ERROR_STOP=1 -d "$server_uri" -c "DROP FUNCTION fleet_store(bytea, jsonb);
    UPDATE fleet_schema SET schema_version = 5" || fail "cannot take the server's database to version 5"
}

# The step case: both back ends brought up from version 3 by a store, then a baseline at the fall's day,
# after which every reading command still prints the same bytes on both.
set_baseline_on_both() {
  same_on_both step "drift, before the baseline" drift BACKEND
  grep -q "^18 of 18 host and phase histories" "$out/sqlite.out" || fail "step: not every history drifts"
  back_to_version_3
  same_on_both step "store, from version 3" store BACKEND "${file_list[@]}"
  version=$(psql -X -At -d "$server_uri" -c "SELECT schema_version FROM fleet_schema") ||
    fail "cannot read the server's schema version"
  [ "$version" = "$current_version" ] && [ "$(sqlite3 "$sqlite_file" "PRAGMA user_version")" = "$current_version" ] ||
    fail "step: not brought up from version 3: $version"
  same_on_both step baseline baseline BACKEND --since 2027-02-23 --reason "BIOS update"
  same_on_both step "drift, after the baseline" drift BACKEND
  [ "$(grep -c "^DRIFT n6: " "$out/sqlite.out")" = 3 ] && [ "$(grep -c "^DRIFT" "$out/sqlite.out")" = 3 ] ||
    fail "step: not the slowed node alone drifts after the baseline: $(cat "$out/sqlite.out")"
}
number=0
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name host day collation <<<"$entry"
  number=$((number + 1))
  [ "$collation" = - ] && collation=
  pg_server_psql postgres -c "CREATE DATABASE case_$number OWNER fleet_owner $collation" ||
    fail "no database for $case_name"
  server_uri="postgresql://fleet_owner@127.0.0.1:$PG_SERVER_PORT/case_$number"
  [ -z "$collation" ] || refuse_byte_order "$server_uri"
  sqlite_file=$out/case_$number.db
  case_files "$case_name"
  [ "${#file_list[@]}" -gt 0 ] || fail "$case_name: no files"
  same_on_both "$case_name" store store BACKEND "${file_list[@]}"
  # The schema version this lite_report makes, as a new database of either back end has it.
  current_version=$(sqlite3 "$sqlite_file" "PRAGMA user_version")
  [ "$(psql -X -At -d "$server_uri" -c "SELECT schema_version FROM fleet_schema")" = "$current_version" ] ||
    fail "$case_name: the back ends made different schema versions"
  same_on_both "$case_name" "store again" store BACKEND "${file_list[@]}"
  if [ "$host" = - ]; then
    host=$("$lite_report" history "$sqlite_file" | sed -n 's/^  \([^ ].*\)$/\1/p' | head -1)
    [ -n "$host" ] || fail "$case_name: no host in its history"
  fi
  [ "$case_name" = step ] && set_baseline_on_both
  read_everything "$case_name" "$host" "$day"
  # Renamed and retired hosts change what every command reads; retire prints the time, so only
  # what follows it is compared.
  same_on_both "$case_name" alias alias BACKEND "$host" renamed-host
  "$lite_report" retire "$sqlite_file" renamed-host >/dev/null || fail "$case_name: retire on SQLite"
  "$lite_report" retire "$server_uri" renamed-host >/dev/null || fail "$case_name: retire on the server"
  read_everything "$case_name" renamed-host "$day"
done

# A new database of CASE owned by the fleet's owner: server_uri and sqlite_file name the two back ends.
new_case_databases() {
  pg_server_psql postgres -c "CREATE DATABASE $1 OWNER fleet_owner" || fail "no database for $1"
  server_uri="postgresql://fleet_owner@127.0.0.1:$PG_SERVER_PORT/$1"
  sqlite_file=$out/$1.db
}

# Labels: two clusters whose nodes have the same names, and in cluster alpha a partition of 12 new nodes
# and one of 4 old nodes at 0.6 of their rate; old05 and beta's new03 run at 0.7 of their peers. Only
# those two lag, each against its own kind.
new_case_databases labels
"$sample_files" --slow 0 "$out/alpha-new" 4 $(printf 'new%02d ' $(seq 1 12)) >/dev/null || fail "no new nodes"
"$sample_files" --slow 0 --scale 1.6667 "$out/alpha-old" 4 old01 old02 old03 old04 >/dev/null || fail "no old nodes"
"$sample_files" --slow 0 --scale 2.381 "$out/alpha-old-slow" 4 old05 >/dev/null || fail "no slow old node"
"$sample_files" --slow 0 --scale 1.001 "$out/beta" 4 new01 new02 new04 >/dev/null || fail "no beta nodes"
"$sample_files" --slow 0 --scale 1.43 "$out/beta-slow" 4 new03 >/dev/null || fail "no slow beta node"
for part in alpha-new:alpha:new alpha-old:alpha:old alpha-old-slow:alpha:old beta:beta:- beta-slow:beta:-; do
  IFS=: read -r folder cluster partition <<<"$part"
  labels=(--cluster "$cluster")
  [ "$partition" = - ] || labels+=(--partition "$partition")
  case_files "$folder"
  same_on_both labels "store $folder" store "${labels[@]}" BACKEND "${file_list[@]}"
done
same_on_both labels drift drift BACKEND
lags=$(grep -c '^LAG ' "$out/sqlite.out")
[ "$lags" = 6 ] && [ "$(grep -c '^LAG alpha/old05: .* of 5 hosts of partition old in ' "$out/sqlite.out")" = 3 ] &&
  [ "$(grep -c '^LAG beta/new03: .* of 4 hosts in ' "$out/sqlite.out")" = 3 ] ||
  fail "labels: the lagging hosts are not alpha/old05 and beta/new03 alone: $(cat "$out/sqlite.out")"
same_on_both labels "drift --cluster" drift --cluster beta BACKEND
same_on_both labels "drift --only lag" drift --only lag --program processors_lite BACKEND
same_on_both labels "drift --only drift" drift --only drift --cluster alpha --host new01 BACKEND
same_on_both labels "drift, unknown cluster" drift --cluster gamma BACKEND
same_on_both labels "history --cluster" history --cluster beta --host new03 BACKEND
same_on_both labels "history --phase" history --phase "Float Streaming" --latest BACKEND
same_on_both labels "history, host of two clusters" history --host new01 --latest BACKEND
same_on_both labels html html BACKEND -o OUTDIR/page.html
same_on_both labels "html --cluster" html --cluster alpha BACKEND -o OUTDIR/page.html
same_on_both labels metrics metrics BACKEND -o OUTDIR/fleet.prom
same_on_both labels "metrics --cluster" metrics --cluster alpha --program processors_lite BACKEND -o OUTDIR/fleet.prom
same_on_both labels "alias, host of two clusters" alias BACKEND new01 renamed-host
same_on_both labels "alias --cluster" alias --cluster beta BACKEND new01 renamed-host
same_on_both labels "history after alias" history --latest BACKEND
# One run per job: the second run of job 7 of cluster alpha is refused on both, naming the run stored.
mkdir -p "$out/jobs"
"$sample_files" --per-node "$out/jobs" 1 node-a node-b >/dev/null || fail "no per-node runs"
case_files jobs
# From version 5, the first store (of a batch job) brings both up to date: on the server it makes the store
# function, which stores the job's run and refuses its second one as SQLite does.
back_to_version_5
same_on_both labels "store job" store --cluster alpha --job 7 --attempt 0 BACKEND "${file_list[0]}"
[ "$(psql -X -At -d "$server_uri" -c "SELECT schema_version FROM fleet_schema")" = "$current_version" ] &&
  [ "$(sqlite3 "$sqlite_file" "PRAGMA user_version")" = "$current_version" ] &&
  [ "$(psql -X -At -d "$server_uri" -c "SELECT count(*) FROM pg_proc WHERE proname = 'fleet_store'")" = 1 ] ||
  fail "labels: not brought up from version 5"
same_on_both labels "store job again" store --cluster alpha --job 7 --attempt 1 BACKEND "${file_list[1]}"
grep -q "job 7 of cluster alpha stored a run already: run .* attempt 0" "$out/sqlite.err" &&
  grep -q "^exit 2$" "$out/postgres.out" || fail "labels: a second run of job 7 was not refused"

# The upgrade from version 2 on both back ends: the same fleet of version 2 (its runs, a renamed and a
# retired host), then the first store brings each up to date, and every command reads the same from both.
new_case_databases upgrade
psql -X -q -v ON_ERROR_STOP=1 -d "$server_uri" -f "$data/fleet_version_2_postgres.sql" >/dev/null ||
  fail "cannot load the version 2 fleet on the server"
sqlite3 "$sqlite_file" <"$data/fleet_version_2.sql" || fail "cannot load the version 2 fleet into SQLite"
"$sample_files" "$out/version2" 3 node-a node-b node-c >/dev/null || fail "no version 2 runs"
case_files version2
same_on_both upgrade "store into version 2" store BACKEND "${file_list[@]}"
[ "$(grep -c '^already stored as run ' "$out/sqlite.out")" = 3 ] || fail "upgrade: the runs were not known"
[ "$(psql -X -At -d "$server_uri" -c "SELECT schema_version FROM fleet_schema")" = "$current_version" ] ||
  fail "upgrade: the server's database is not at version $current_version"
[ "$(psql -X -At -d "$server_uri" -c "SELECT cluster || ':' || old_host || ':' || new_host FROM host_aliases")" = ":node-a:node-x" ] ||
  fail "upgrade: the server lost its renamed host"
read_everything upgrade node-x 2026-12-08
# The tables a server upgraded from version 2 holds are those a new one is made with (case_1, made new by
# its first store): the same columns, indexes, constraints and store function.
diff <(pg_server_fleet_catalog "$server_uri") \
  <(pg_server_fleet_catalog "postgresql://fleet_owner@127.0.0.1:$PG_SERVER_PORT/case_1") >"$out/catalogs.diff" ||
  fail "upgrade: the upgraded server's tables differ from a new one's: $(head -20 "$out/catalogs.diff")"
same_on_both upgrade "history of the retired host" history --host node-b --latest BACKEND
grep -q "node-b (retired)" "$out/sqlite.out" || fail "upgrade: node-b is no longer retired"

# On a server of version 2 the readers refuse to read and name the way up; the owner's alias, the first
# write, brings it up to date as a store does.
new_case_databases upgrade_by_alias
psql -X -q -v ON_ERROR_STOP=1 -d "$server_uri" -f "$data/fleet_version_2_postgres.sql" >/dev/null ||
  fail "cannot load the version 2 fleet on the server"
refusal=$("$lite_report" history "$server_uri" 2>&1) && fail "history read a server of version 2"
case $refusal in
*"has schema version 2: the first store, retire or alias of its owner brings it up to date"*) ;;
*) fail "history on a server of version 2 said: $refusal" ;;
esac
"$lite_report" alias "$server_uri" node-c node-z >/dev/null || fail "alias did not upgrade the server"
[ "$(psql -X -At -d "$server_uri" -c "SELECT schema_version FROM fleet_schema")" = "$current_version" ] ||
  fail "alias left the server's database at version 2"
"$lite_report" history "$server_uri" --host node-z --latest | grep -q "^  node-z$" ||
  fail "the renamed host is not in the upgraded history"

# One timeline: two runs of one day in two zones (JST 09:00 before UTC 03:00), and the two readings of an
# hour at the autumn change (CEST 02:30 before CET 02:10), each stored in either order. Both back ends list
# them in the order they ran, each in its own local time, and judge the later (node-c half as slow again)
# against the earlier.
"$sample_files" "$out/two-runs" 2 node-a node-b node-c >/dev/null || fail "no runs for the zones"
case_files two-runs
first_run=${file_list[0]}
second_run=${file_list[1]}
zone_case=0
for pair in "JST time Tue Dec  1 09:00:00 2026|UTC time Tue Dec  1 03:00:00 2026|2026-12-01 09:00:00|2026-12-01 03:00:00" \
  "CEST time Sun Oct 25 02:30:00 2026|CET time Sun Oct 25 02:10:00 2026|2026-10-25 02:30:00|2026-10-25 02:10:00"; do
  IFS='|' read -r earlier_name later_name earlier_local later_local <<<"$pair"
  for order in earlier-first later-first; do
    zone_case=$((zone_case + 1))
    mkdir -p "$out/zones-$zone_case"
    earlier="$out/zones-$zone_case/results_processors_lite_mac_clusters @ $earlier_name
 @ head.txt"
    later="$out/zones-$zone_case/results_processors_lite_mac_clusters @ $later_name
 @ head.txt"
    cp "$first_run" "$earlier" && cp "$second_run" "$later" || fail "cannot name the runs of the zones"
    new_case_databases "zones_$zone_case"
    if [ "$order" = earlier-first ]; then
      same_on_both "zones $zone_case" store store BACKEND "$earlier" "$later"
      earlier_run=1 later_run=2
    else
      same_on_both "zones $zone_case" store store BACKEND "$later" "$earlier"
      earlier_run=2 later_run=1
    fi
    same_on_both "zones $zone_case" history history --host node-c --phase float_streaming BACKEND
    points=$(grep '  run ' "$out/postgres.out")
    expected_first="    $earlier_local  run $earlier_run  "
    expected_second="    $later_local  run $later_run  "
    [ "$(sed -n 1p <<<"$points" | cut -c1-${#expected_first})" = "$expected_first" ] &&
      [ "$(sed -n 2p <<<"$points" | cut -c1-${#expected_second})" = "$expected_second" ] &&
      sed -n 2p <<<"$points" | grep -q ' -33.3 % against the median ' ||
      fail "zones $zone_case ($order): not in the order they ran: $points"
    same_on_both "zones $zone_case" drift drift BACKEND
    [ "$(grep -c "^DRIFT node-c: .* on $later_local (run $later_run) is -33.3 %" "$out/postgres.out")" = 3 ] ||
      fail "zones $zone_case ($order): the later run is not judged against the earlier: $(cat "$out/postgres.out")"
    read_everything "zones $zone_case" node-c "${later_local:0:10}"
  done
done

# The upgrade from version 4 on both back ends: the same fleet of version 4, whose runs were ordered by
# their local times, read as instants by the first store on each; the CST run, whose abbreviation names
# zones of different offsets, keeps its local time read as UTC, and both say so alike.
new_case_databases upgrade_4
psql -X -q -v ON_ERROR_STOP=1 -d "$server_uri" -f "$data/fleet_version_4_postgres.sql" >/dev/null ||
  fail "cannot load the version 4 fleet on the server"
sqlite3 "$sqlite_file" <"$data/fleet_version_4.sql" || fail "cannot load the version 4 fleet into SQLite"
same_on_both upgrade_4 "store into version 4" store BACKEND "$data/processors_file_n4.txt"
grep -q "read the local time of 1 run as UTC" "$out/postgres.err" ||
  fail "upgrade_4: the server's upgrade did not name the run read as UTC: $(cat "$out/postgres.err")"
[ "$(psql -X -At -d "$server_uri" -c "SELECT run_id || ' ' || run_time || ' ' || local_time FROM runs ORDER BY run_id" | head -3)" = "1 2026-12-01 00:00:00 2026-12-01 09:00:00
2 2026-12-01 03:00:00 2026-12-01 03:00:00
3 2026-12-02 10:00:00 2026-12-02 10:00:00" ] || fail "upgrade_4: the server's runs were not read as instants"
same_on_both upgrade_4 history history --host node-c --phase float_streaming BACKEND
points=$(grep '  run ' "$out/postgres.out")
[ "$(sed -n 1p <<<"$points" | cut -c1-32)" = "    2026-12-01 09:00:00  run 1  " ] &&
  sed -n 2p <<<"$points" | grep -q '^    2026-12-01 03:00:00  run 2  .* -33.3 % against the median ' ||
  fail "upgrade_4: the UTC run is not judged against the JST run: $points"
read_everything upgrade_4 node-c 2026-12-01

[ "$compared" -gt 100 ] || fail "only $compared commands compared"
echo "PASS: $compared fleet commands over ${#cases[@]} cases, a labelled fleet and an upgraded one print the same bytes on SQLite and PostgreSQL"
