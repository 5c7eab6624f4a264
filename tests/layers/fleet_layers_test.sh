#!/bin/bash
# fleet_layers_test.sh SOURCE_DIR: report/fleet/ keeps to its levels (fleet_layers.txt), and the check
# finds each kind of fault when one is planted in a copy of the folder.
set -u
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
check="$here/fleet_layers_check.sh"
table="$here/fleet_layers.txt"
failures=0

if ! bash "$check" "$table" "$source_dir/report/fleet"; then
  echo "FAIL: report/fleet/ breaks its levels (above)"
  failures=$((failures + 1))
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each planted fault: the file it is added to, the line added, and what the check must say.
faults=(
  "fleet_sqlite.cpp|#include \"report/fleet/fleet_store.h\"|fleet_sqlite.cpp includes fleet_store.h: level 7 is not below level 4"
  "fleet_summary.h|#include \"report/fleet/fleet_history.h\"|fleet_summary.h includes fleet_history.h: level 8 is not below level 6"
  "fleet_postgres.h|#include \"report/fleet/fleet_sqlite.h\"|fleet_postgres.h includes fleet_sqlite.h: level 4 is not below level 4"
  "fleet_sql.cpp|  #  include \"report/fleet/fleet_database.h\"|fleet_sql.cpp includes fleet_database.h: level 5 is not below level 1"
  "fleet_html.cpp|#include \"report/fleet/fleet_page.h\"|fleet_html.cpp includes fleet_page.h: module fleet_page is not in the table"
  "fleet_extra.cpp|#include \"report/fleet/fleet_sql.h\"|fleet_extra.cpp: module fleet_extra is not in the table"
)
for fault in "${faults[@]}"; do
  IFS='|' read -r file line expected <<<"$fault"
  rm -rf "$work/fleet" && cp -r "$source_dir/report/fleet" "$work/fleet"
  printf '%s\n' "$line" >>"$work/fleet/$file"
  output=$(bash "$check" "$table" "$work/fleet")
  status=$?
  if [ "$status" -ne 1 ] || [[ "$output" != *"$expected"* ]]; then
    echo "FAIL: planted in $file ($line): exit $status, said: $output"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ]
