#!/bin/bash
# The fleet's edges on a real PostgreSQL server against SQLite: every case runs the same commands on fresh
# databases of the server and on fresh SQLite files, and each command must print the same bytes on both
# (standard output, standard error, exit status, the files it writes and the retirements it leaves),
# which are then checked for what they must say. The cases: a host retired twice (the later retirement
# stands), copies into a database that holds a retirement of its own (the later of the two stands, and a
# second copy changes nothing), and two clusters whose hosts have the same names, kept apart by --cluster.
# Skipped (exit 77) without PostgreSQL's server programs.
# usage: postgres_edges.sh LITE_REPORT SAMPLE_FILES POSTGRES_SERVER_SH OUT_DIR
set -u
lite_report=$1
sample_files=$2
out=$4
# shellcheck source=tests/support/postgres_server.sh
. "$3"
# shellcheck source=tests/support/both_back_ends.sh
. "$(dirname "$3")/both_back_ends.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pg_server_start_with_fleet || exit $?
rm -rf "$out"
mkdir -p "$out"
compared=0

# Each node's own weekly job for four weeks, node-a and node-c a minute apart, every file's bytes its own:
# the even ones node-a's, the odd ones node-c's.
"$sample_files" --per-node "$out/sample" 4 node-a node-c >/dev/null || fail "no per-node sample runs"
mapfile -d '' samples < <(find "$out/sample" -type f -print0 | sort -z)
[ "${#samples[@]}" = 8 ] || fail "not 8 sample runs: ${#samples[@]}"

# dated_job INDEX DATE: sample INDEX as a job run at DATE (asctime's layout, as the file's name gives it),
# in a folder of its own; its path in job_path.
job_count=0
dated_job() {
  local folder=$out/jobs/$job_count host=node-a
  job_count=$((job_count + 1))
  [ $(($1 % 2)) = 1 ] && host=node-c
  mkdir -p "$folder"
  job_path="$folder/results_processors_lite_mac_clusters @ UTC time $2"$'\n'" @ $host.txt"
  cp "${samples[$1]}" "$job_path" || fail "cannot write $job_path"
}
dated_job 0 "Mon Dec  7 10:00:00 2026"
node_a_job=$job_path
dated_job 1 "Mon Dec  7 10:01:00 2026"
node_c_job=$job_path

# new_case NAME: the case's SOURCE and TARGET databases on both back ends.
new_case() {
  local role
  for role in source target; do
    pg_server_psql postgres -c "CREATE DATABASE $1_$role OWNER fleet_owner" || fail "no database for $1"
  done
  case_name=$1
}

# The database that WORD (SOURCE or TARGET) stands for on SIDE.
database_of() {
  local role=${2,,}
  if [ "$1" = sqlite ]; then
    echo "$out/${case_name}_$role.db"
  else
    echo "postgresql://fleet_owner@127.0.0.1:$PG_SERVER_PORT/${case_name}_$role"
  fi
}

# sql_on SIDE WORD SQL: the rows of SQL on that database, columns joined by '|'.
sql_on() {
  local database
  database=$(database_of "$1" "$2")
  if [ "$1" = sqlite ]; then
    sqlite3 "$database" "$3"
  else
    psql -X -At -v ON_ERROR_STOP=1 -d "$database" -c "$3"
  fi || fail "$case_name: cannot run on $1's $2: $3"
}

# The time that the last retire on SIDE retired its host at ("" before one): every output of SIDE shows it
# as NOW.
declare -A retired_now=([sqlite]="" [postgres]="")

# shown_as_now SIDE FILE...: the side's retire time in the files written NOW.
shown_as_now() {
  local side=$1
  shift
  [ -z "${retired_now[$side]}" ] || sed -i "s|${retired_now[$side]}|NOW|g" "$@"
}

# same_on_both LABEL COMMAND...: runs the command on both back ends (SOURCE, TARGET and OUTDIR in its words
# stand for the side's databases and folder) and compares all it prints and writes.
same_on_both() {
  local label=$1 side source target
  shift
  for side in sqlite postgres; do
    source=$(database_of "$side" SOURCE)
    target=$(database_of "$side" TARGET)
    local words=("${@//SOURCE/$source}")
    words=("${words[@]//TARGET/$target}")
    words=("${words[@]//OUTDIR/$out/$side}")
    mkdir -p "$out/$side"
    rm -f "$out/$side"/page.html "$out/$side"/fleet.prom
    "$lite_report" "${words[@]}" >"$out/$side.out" 2>"$out/$side.err"
    echo "exit $?" >>"$out/$side.out"
    if [ "$1" = retire ]; then
      retired_now[$side]=$(sed -n 's/^retired .* as of \(.*\)$/\1/p' "$out/$side.out" | head -1)
    fi
    sed -i -e "s|$source|SOURCE|g" -e "s|$target|TARGET|g" "$out/$side.out" "$out/$side.err"
    shown_as_now "$side" "$out/$side.out" "$out/$side.err"
  done
  expect_both_back_ends_alike "$case_name" "$label"
}

# set_retired WORD DATE: the retirement on both sides' WORD database moved to DATE, as an owner of old did.
set_retired() {
  local side
  for side in sqlite postgres; do
    sql_on "$side" "$1" "UPDATE retired_hosts SET retired_at = '$2'" >/dev/null
  done
}

# The retirements that TARGET holds, the same on both sides (the retire time as NOW), as "host|when" lines.
retirements() {
  local side rows=()
  for side in sqlite postgres; do
    sql_on "$side" TARGET "SELECT host, retired_at FROM retired_hosts ORDER BY host" >"$out/$side.rows"
    shown_as_now "$side" "$out/$side.rows"
    rows+=("$(cat "$out/$side.rows")")
  done
  [ "${rows[0]}" = "${rows[1]}" ] || fail "$case_name: the retirements differ: ${rows[0]} against ${rows[1]}"
  echo "${rows[0]}"
}

# expect_output LABEL PATTERN COUNT: the last command's standard output (the same on both) has COUNT lines
# that match PATTERN (grep's basic expressions).
expect_output() {
  local found
  found=$(grep -c -- "$2" "$out/sqlite.out")
  [ "$found" = "$3" ] || fail "$case_name, $1: $found lines of '$2', not $3: $(cat "$out/sqlite.out")"
}

# ---- a host retired twice: the later retirement stands ----
# Retired long ago and again now: the later stands, so that a run dated between the two, stored only now,
# leaves the host retired; one dated after both brings it back.
new_case retire_twice
same_on_both "store" store TARGET "$node_a_job" "$node_c_job"
same_on_both "retire" retire TARGET node-c
set_retired TARGET "2020-01-01 00:00:00"
same_on_both "retire again" retire TARGET node-c
expect_output "retire again" "^retired node-c as of NOW$" 1
[ "$(retirements)" = "node-c|NOW" ] || fail "$case_name: retiring again left $(retirements)"
dated_job 3 "Tue Jun  2 10:00:00 2026"
same_on_both "store a run between the two" store TARGET "$job_path"
[ "$(retirements)" = "node-c|NOW" ] || fail "$case_name: a run between the retirements left $(retirements)"
same_on_both "history, retired" history --latest TARGET
expect_output "history, retired" "^  node-c (retired)$" 3
dated_job 5 "Tue Jun  4 10:00:00 2052"
same_on_both "store a run after both" store TARGET "$job_path"
[ -z "$(retirements)" ] || fail "$case_name: a run after the retirements left $(retirements)"
same_on_both "history, back" history --latest TARGET
expect_output "history, back" "(retired)" 0

# ---- a copy into a database that holds a retirement of its own: the later of the two stands ----
# A run of node-c that only the target stored before the copy, dated after the copied retirement, does not
# undo it: as with retire, only a run stored after a retirement brings a host back.
# case | node-c's retirement in the source | in the target | the date of a run of node-c only the target
# stored before its own retirement | the retirement the copy leaves (-: none)
copy_cases=(
  "the_targets_is_later|2027-01-10 00:00:00|2027-03-01 00:00:00|-|2027-03-01 00:00:00"
  "the_sources_is_later|2027-03-01 00:00:00|2027-01-10 00:00:00|-|2027-03-01 00:00:00"
  "the_same_retirement|2027-01-10 00:00:00|2027-01-10 00:00:00|-|2027-01-10 00:00:00"
  "only_the_source_retired|2027-01-10 00:00:00|-|-|2027-01-10 00:00:00"
  "only_the_target_retired|-|2027-01-10 00:00:00|-|2027-01-10 00:00:00"
  "the_target_ran_it_since|2027-01-10 00:00:00|-|Tue Feb  2 10:00:00 2027|2027-01-10 00:00:00"
  "the_target_ran_it_before|2027-01-10 00:00:00|-|Tue Jan  5 10:00:00 2027|2027-01-10 00:00:00"
  "the_target_ran_it_and_retired_it|2027-03-01 00:00:00|2027-02-10 00:00:00|Tue Feb  2 10:00:00 2027|2027-03-01 00:00:00"
)
for entry in "${copy_cases[@]}"; do
  IFS='|' read -r name source_retired target_retired target_run stands <<<"$entry"
  new_case "$name"
  retired_now=([sqlite]="" [postgres]="")
  same_on_both "store the source" store SOURCE "$node_a_job" "$node_c_job"
  if [ "$source_retired" != - ]; then
    same_on_both "retire in the source" retire SOURCE node-c
    set_retired SOURCE "$source_retired"
  fi
  same_on_both "store the target" store TARGET "$node_a_job" "$node_c_job"
  if [ "$target_run" != - ]; then
    dated_job 3 "$target_run"
    same_on_both "store a run of the target's own" store TARGET "$job_path"
  fi
  if [ "$target_retired" != - ]; then
    same_on_both "retire in the target" retire TARGET node-c
    set_retired TARGET "$target_retired"
  fi
  retired_now=([sqlite]="" [postgres]="")
  expected=
  [ "$stands" != - ] && expected="node-c|$stands"
  for attempt in first second; do
    same_on_both "copy, $attempt" copy SOURCE TARGET
    expect_output "copy, $attempt" "^exit 0$" 1
    # The target holds the source's runs already: only the retirements come through.
    expect_output "copy, $attempt" "^copied 0 runs of SOURCE into TARGET; 2 already there$" 1
    [ "$(retirements)" = "$expected" ] ||
      fail "$case_name: the $attempt copy left '$(retirements)', not '$expected'"
    same_on_both "history after the $attempt copy" history --latest TARGET
    expect_output "history after the $attempt copy" "^  node-c (retired)$" "$([ -n "$expected" ] && echo 3 || echo 0)"
  done
done

# ---- two clusters whose hosts have the same names ----
# Alpha's n1, n2 and n3 run at the fleet's pace every week; beta's n2 slows down in the last one. Every
# command kept to a cluster reads that cluster's hosts alone; beta's runs are files of their own (the same
# bytes stored again are the run stored, whatever the labels).
new_case clusters
retired_now=([sqlite]="" [postgres]="")
"$sample_files" --slow 0 "$out/alpha" 4 n1 n2 n3 >/dev/null || fail "no runs of cluster alpha"
"$sample_files" --slow 1 --slowdown 1.5 --scale 1.002 "$out/beta" 4 n1 n3 n2 >/dev/null ||
  fail "no runs of cluster beta"
for cluster in alpha beta; do
  mapfile -d '' files < <(find "$out/$cluster" -type f -print0 | sort -z)
  same_on_both "store --cluster $cluster" store --cluster "$cluster" TARGET "${files[@]}"
done
same_on_both "drift" drift TARGET
expect_output drift "^DRIFT beta/n2: " 3
expect_output drift "^DRIFT \|^LAG " 3
expect_output drift "^exit 1$" 1
same_on_both "drift --cluster alpha" drift --cluster alpha TARGET
expect_output "drift --cluster alpha" "^DRIFT \|^LAG " 0
expect_output "drift --cluster alpha" "^exit 0$" 1
same_on_both "drift --cluster beta" drift --cluster beta TARGET
expect_output "drift --cluster beta" "^DRIFT beta/n2: " 3
expect_output "drift --cluster beta" "^DRIFT \|^LAG " 3
same_on_both "drift --cluster alpha --host n2" drift --cluster alpha --host n2 TARGET
expect_output "drift --cluster alpha --host n2" "^exit 0$" 1
same_on_both "history --cluster beta" history --cluster beta --host n2 TARGET
expect_output "history --cluster beta" "^  beta/n2$" 3
expect_output "history --cluster beta" "^  alpha/" 0
expect_output "history --cluster beta" " -33\.[0-9]* %" 3
same_on_both "history --cluster alpha" history --cluster alpha --host n2 TARGET
expect_output "history --cluster alpha" "^  alpha/n2$" 3
expect_output "history --cluster alpha" " -33\." 0
same_on_both "history, a host of both" history --host n2 --latest TARGET
expect_output "history, a host of both" "^  alpha/n2$" 3
expect_output "history, a host of both" "^  beta/n2$" 3
same_on_both "metrics" metrics TARGET -o OUTDIR/fleet.prom
for cluster_state in alpha:0 beta:1; do
  grep -q "^lite_drifting{program=\"processors_lite\",phase=\"float_streaming\",host=\"n2\",cluster=\"${cluster_state%:*}\"} ${cluster_state#*:}$" \
    "$out/sqlite/fleet.prom" || fail "metrics: n2 of ${cluster_state%:*} is not drifting=${cluster_state#*:}"
done
same_on_both "metrics --cluster alpha" metrics --cluster alpha TARGET -o OUTDIR/fleet.prom
grep -q 'cluster="beta"' "$out/sqlite/fleet.prom" && fail "metrics --cluster alpha holds beta's hosts"
[ "$(grep -c '^lite_drifting{.*cluster="alpha"} 0$' "$out/sqlite/fleet.prom")" = 9 ] ||
  fail "metrics --cluster alpha: not 9 histories of alpha, none drifting: $(grep '^lite_drifting' "$out/sqlite/fleet.prom")"
same_on_both "html --cluster alpha" html --cluster alpha TARGET -o OUTDIR/page.html
grep -q '<li class="drift">' "$out/sqlite/page.html" && fail "the page of cluster alpha lists a drift"
same_on_both "html --cluster beta" html --cluster beta TARGET -o OUTDIR/page.html
[ "$(grep -c '^<li class="drift"><b>n2</b>' "$out/sqlite/page.html")" = 3 ] ||
  fail "the page of cluster beta does not list n2's drifts"

echo "PASS: $compared commands print the same on SQLite and PostgreSQL: retiring twice, ${#copy_cases[@]} copies into retirements and two clusters of the same host names"
