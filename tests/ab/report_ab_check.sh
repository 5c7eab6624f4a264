#!/usr/bin/env bash
# Old against new, for lite_report: builds lite_report of an old revision and of this working tree, runs
# both through every command with the options that change what it prints, on the same inputs (the test
# data, the archived runs, weekly sample fleets with slowed hosts, labelled clusters and partitions, a
# change every node took), on a SQLite file and on a database of a real PostgreSQL server, and compares
# byte for byte what each prints on both streams, its exit status, the files it writes and what the
# databases hold afterwards. Only the time of a retirement or baseline (the clock when it ran) is masked.
# Not part of the ctest run: it builds the old revision in a temporary folder (several minutes).
# usage: tests/ab/report_ab_check.sh OLD_REVISION [NEW_BUILD_DIR [OLD_BUILD_DIR]]
#   NEW_BUILD_DIR  an existing build of this tree (with LITE_TESTS=ON) to reuse
#   OLD_BUILD_DIR  an existing build of OLD_REVISION to reuse
# The server part is left out, and said so, where PostgreSQL's server programs are missing.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
old_revision=${1:?usage: report_ab_check.sh OLD_REVISION [NEW_BUILD_DIR [OLD_BUILD_DIR]]}
work=$(mktemp -d "${TMPDIR:-/tmp}/report-ab-XXXXXX")
chmod 0755 "$work"
new_build=$(realpath -m "${2:-$work/new-build}")
old_build=$(realpath -m "${3:-$work/old-build}")
jobs=${AB_JOBS:-2}
export TZ=UTC

echo "old: $old_revision, new: the working tree of $top; work folder: $work"
if [ -z "${3:-}" ]; then
  mkdir -p "$work/old-src"
  git -C "$top" archive "$old_revision" | tar -x -C "$work/old-src"
  cmake -S "$work/old-src" -B "$old_build" -DCMAKE_BUILD_TYPE=Release -DLITE_BENCH=OFF >"$work/old-cmake.log"
fi
cmake --build "$old_build" -j "$jobs" --target lite_report >"$work/old-build.log"
if [ -z "${2:-}" ]; then
  cmake -S "$top" -B "$new_build" -DCMAKE_BUILD_TYPE=Release -DLITE_BENCH=OFF -DLITE_TESTS=ON >"$work/new-cmake.log"
fi
cmake --build "$new_build" -j "$jobs" --target lite_report fleet_sample_files >"$work/new-build.log"

# The inputs, made once and copied to both sides, so that every path a command prints is the same.
inputs=$work/inputs
sample_files=$new_build/tests/support/fleet_sample_files
mkdir -p "$inputs"
cp -r "$top/tests/report/data" "$inputs/data"
for folder in "$top"/tests/report/corpus/*/; do
  name=$(basename "$folder")
  mkdir -p "$inputs/corpus/$name"
  cp "$folder/result.txt" "$folder/console.log" "$inputs/corpus/$name/"
done
"$sample_files" "$inputs/weekly" 6 node-01 node-02 node-03 >/dev/null
"$sample_files" --slow 2 --slowdown 0.6 "$inputs/slowed" 5 n1 n2 n10 n3 >/dev/null
"$sample_files" --per-node "$inputs/per-node" 4 p1 p2 p3 >/dev/null
"$sample_files" --slow 1 --slowdown 1.25 --step-from 12 --step 1.1627906976744187 "$inputs/step" 21 \
  s1 s2 s3 s4 s5 s6 >/dev/null
"$sample_files" --slow 0 "$inputs/alpha-new" 4 new01 new02 new03 new04 new05 >/dev/null
"$sample_files" --slow 0 --scale 1.6667 "$inputs/alpha-old" 4 old01 old02 old03 >/dev/null
"$sample_files" --slow 1 --slowdown 1.4 "$inputs/beta" 4 new01 new02 new03 >/dev/null

# The files of an input folder, in the order they are stored (sample runs' names hold blanks and line ends).
files_of() {
  mapfile -d '' listed < <(cd "$1" && find -H "$2" -type f -print0 | sort -z)
}

server=no
if command -v psql >/dev/null && [ -x "${PG_SERVER_BIN:-/usr/lib/postgresql/15/bin}/initdb" ]; then
  # shellcheck source=tests/support/postgres_server.sh
  . "$top/tests/support/postgres_server.sh"
  trap 'pg_server_stop' EXIT
  pg_server_start_with_fleet >"$work/server.log" 2>&1
  server=yes
else
  echo "no PostgreSQL server programs: the server's side is left out"
fi

side_status=0
# run LABEL WORD... : one command of the side in its folder; its streams and status go to out/LABEL.
run() {
  local label=$1
  shift
  local words=("${@//DB/${database:-}}")
  "$lite_report" "${words[@]}" >"out/$label.out" 2>"out/$label.err" </dev/null && side_status=0 || side_status=$?
  echo "exit $side_status" >>"out/$label.out"
}

# The commands on result files alone.
file_commands() {
  local fixture
  for fixture in data/processors_file_n4.txt data/processors_console_n1.txt data/memory_file_n3.txt \
    data/memory_console_n2.txt corpus/*/result.txt corpus/*/console.log; do
    local label=${fixture//\//_}
    run "show-$label" show "$fixture"
    run "json-$label" show --json "$fixture"
    run "csv-$label" show --csv "$fixture"
    run "check-$label" check "$fixture"
    run "check-5-$label" check --tolerance 5 "$fixture"
    run "plot-$label" plot "$fixture" -o "written/$label.svg"
  done
  run show-several show data/processors_file_n4.txt data/memory_console_n2.txt
  run json-several show --json data/processors_file_n4.txt corpus/memory-n2/console.log
  "$lite_report" show - <data/memory_file_n3.txt >out/stdin.out 2>out/stdin.err || echo "exit $?" >>out/stdin.out
  run check-equals check --tolerance=50 corpus/processors-n5/result.txt
  run compare compare corpus/processors-n2/result.txt corpus/processors-n5/result.txt
  run compare-1 compare --tolerance 1 corpus/memory-n1/result.txt corpus/memory-n5/console.log
  run compare-programs compare data/processors_file_n4.txt data/memory_file_n3.txt
  run metrics-files metrics data/processors_file_n4.txt corpus/processors-n5/result.txt -o written/files.prom
  run no-file show no/such/file.txt
  run bad-option show --xml data/processors_file_n4.txt
  run bad-tolerance check --tolerance 101 data/processors_file_n4.txt
  run compare-one compare data/processors_file_n4.txt
  run plot-no-out plot data/processors_file_n4.txt
  run no-command frobnicate
  run help --help
  run version --version
  local command
  for command in show check compare plot store history drift retire alias baseline copy html metrics; do
    run "help-$command" "$command" --help
  done
}

# Every reading command of the fleet with the options that matter; STEP names the moment.
read_fleet() {
  local step=$1
  run "$step-history" history DB
  run "$step-history-latest" history DB --latest
  run "$step-history-host" history DB --host n10
  run "$step-history-phase" history DB --phase float_streaming
  run "$step-history-phase-title" history DB --phase "Float Streaming"
  run "$step-history-since" history DB --since 2026-12-08
  run "$step-history-cluster" history DB --cluster alpha
  run "$step-history-unknown" history DB --host no-such-host
  run "$step-drift" drift DB
  run "$step-drift-2" drift DB --tolerance 2
  run "$step-drift-only-drift" drift DB --only drift
  run "$step-drift-only-lag" drift DB --only lag
  run "$step-drift-program" drift DB --program memory_lite
  run "$step-drift-hosts" drift DB --host n10 --host n3
  run "$step-drift-cluster" drift DB --cluster beta
  run "$step-html" html DB -o "written/$step.html"
  run "$step-html-3" html DB --tolerance 3 -o "written/$step-3.html"
  run "$step-html-cluster" html DB --cluster alpha -o "written/$step-alpha.html"
  run "$step-metrics" metrics DB -o "written/$step.prom"
  run "$step-metrics-cluster" metrics DB --cluster beta --program processors_lite -o "written/$step-beta.prom"
  run "$step-metrics-host" metrics DB --host n1 -o "written/$step-n1.prom"
}

# The fleet commands on the database DB names: stores of every kind of input, the readings, the hosts'
# commands, copies both ways and the refusals.
fleet_commands() {
  files_of . data
  run store-fixtures store DB "${listed[@]}"
  run store-fixtures-again store DB "${listed[@]}"
  files_of . corpus
  run store-corpus store DB "${listed[@]}"
  read_fleet unlabelled
  files_of . weekly
  run store-weekly store DB "${listed[@]}"
  files_of . slowed
  run store-slowed store DB --job 17 --attempt 2 "${listed[@]}"
  files_of . per-node
  run store-per-node store DB --ranks-per-node 1 "${listed[@]}"
  files_of . step
  run store-step store DB --cpu-model "Test CPU @ 2.0GHz" "${listed[@]}"
  read_fleet weekly
  files_of . alpha-new
  run store-alpha-new store DB --cluster alpha --partition new "${listed[@]}"
  files_of . alpha-old
  run store-alpha-old store DB --cluster alpha --partition old "${listed[@]}"
  files_of . beta
  run store-beta store DB --cluster beta "${listed[@]}"
  read_fleet labelled
  run baseline baseline DB --since 2027-02-23 --reason "BIOS update"
  run baseline-partition baseline DB --since 2026-12-01 --reason "new memory" --cluster alpha --partition old
  run baseline-hosts baseline DB --since 2026-12-01 --reason "moved" --cluster beta --host new02
  run baseline-unknown baseline DB --since 2026-12-01 --reason x --host no-such-host
  run alias alias DB n10 n10-renamed
  run alias-cluster alias DB --cluster alpha new05 new06
  run alias-ambiguous alias DB new01 other01
  run retire retire DB n3 node-02
  run retire-cluster retire DB --cluster beta new03
  run retire-unknown retire DB no-such-host
  read_fleet hosts
  run copy-out copy DB written/copy.db
  run copy-in copy written/copy.db DB
  run store-wrong-file store DB no/such/file.txt
  run history-foreign history data/processors_file_n4.txt
  run store-bad-uri store postgresql:/127.0.0.1/fleet data/processors_file_n4.txt
  run store-conninfo store "host=127.0.0.1 dbname=fleet" data/processors_file_n4.txt
  run history-missing history written/no-such.db
}

# What a database holds: a SQLite file's dump, a server database's schema and rows.
dump_sqlite() {
  sqlite3 "$1" .dump >"$2"
}
# A server's database by what it holds (pg_server_fleet_catalog), then each table's rows, columns in name
# order, sorted.
dump_server() {
  local table columns
  pg_server_fleet_catalog "$PG_FLEET_URI" >"$1"
  for table in $(psql -X -At -d "$PG_FLEET_URI" -c "SELECT tablename FROM pg_tables WHERE schemaname = 'public'
    ORDER BY tablename"); do
    columns=$(psql -X -At -d "$PG_FLEET_URI" -c "SELECT string_agg(quote_ident(column_name), ', '
      ORDER BY column_name) FROM information_schema.columns WHERE table_schema = 'public' AND table_name = '$table'")
    echo "-- $table ($columns)" >>"$1"
    psql -X -At -v ON_ERROR_STOP=1 -d "$PG_FLEET_URI" \
      -c "COPY (SELECT $columns FROM $table ORDER BY $columns) TO STDOUT" >>"$1"
  done
}

for side in old new; do
  lite_report=$old_build/report/cli/lite_report
  [ "$side" = new ] && lite_report=$new_build/report/cli/lite_report
  folder=$work/$side
  cp -a "$inputs" "$folder"
  mkdir -p "$folder/out" "$folder/written" "$folder/sqlite" "$folder/server"
  (
    cd "$folder"
    file_commands
    database=written/fleet.db
    (cd sqlite && mkdir -p out written && ln -s ../data ../corpus ../weekly ../slowed ../per-node ../step \
      ../alpha-new ../alpha-old ../beta . && fleet_commands)
  )
  dump_sqlite "$folder/sqlite/written/fleet.db" "$folder/sqlite/fleet.sql"
  dump_sqlite "$folder/sqlite/written/copy.db" "$folder/sqlite/copy.sql"
  rm -f "$folder/sqlite/written/"*.db
  if [ "$server" = yes ]; then
    # Each side gets a fresh database of the same name, so that what names it reads the same.
    pg_server_psql postgres -c "DROP DATABASE IF EXISTS fleet" -c "CREATE DATABASE fleet OWNER fleet_owner" \
      >>"$work/server.log"
    (
      cd "$folder/server" && mkdir -p out written && ln -s ../data ../corpus ../weekly ../slowed ../per-node \
        ../step ../alpha-new ../alpha-old ../beta .
      database=$PG_FLEET_URI
      fleet_commands
    )
    dump_server "$folder/server/fleet.sql"
    dump_sqlite "$folder/server/written/copy.db" "$folder/server/copy.sql"
    rm -f "$folder/server/written/"*.db
  fi
  rm -rf "${folder:?}"/{data,corpus,weekly,slowed,per-node,step,alpha-new,alpha-old,beta}
  find "$folder" -type l -delete
done

# A retirement's and a baseline's moment is the clock's when they ran: today's date and a time.
today=$(date -u +%Y-%m-%d)
mask() {
  sed -E "s/$today[ T][0-9]{2}:[0-9]{2}:[0-9]{2}/NOW/g" "$1"
}
compared=0
differed=0
while IFS= read -r -d '' file; do
  relative=${file#"$work/old/"}
  compared=$((compared + 1))
  if ! diff -u <(mask "$file") <(mask "$work/new/$relative") >"$work/diff.txt" 2>&1; then
    differed=$((differed + 1))
    echo "DIFFERENT: $relative"
    head -n 20 "$work/diff.txt"
  fi
done < <(find "$work/old" -type f -print0 | sort -z)
only_new=$(comm -13 <(cd "$work/old" && find . -type f | sort) <(cd "$work/new" && find . -type f | sort))
if [ -n "$only_new" ]; then
  differed=$((differed + 1))
  echo "WRITTEN BY THE NEW SIDE ONLY:"
  echo "$only_new"
fi
echo "server side: $server; $compared files compared, $differed differ; outputs kept in $work"
[ "$compared" -gt 0 ] && [ "$differed" -eq 0 ]
