#!/bin/sh
# Builds lite_report's fuzz target (the parser, every command's output and the fleet database's store)
# with clang's libFuzzer and runs it for a bounded time on the hand-made reports as seed corpus.
# Skipped (exit 77) where clang++ is not installed.
# usage: run_fuzzer.sh SOURCE_DIR WORK_DIR [SECONDS]
set -eu
source_dir=$1
work=$2
seconds=${3:-20}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: the parser fuzzer is skipped (install the Debian package clang)"
  exit 77
fi
mkdir -p "$work/found"
sources=$(find "$source_dir/report/" -maxdepth 1 -name '*.cpp' ! -name main.cpp | sort)
# shellcheck disable=SC2086  # the source paths are split on purpose
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$source_dir" \
  "$source_dir/report/fuzz/fuzz_report.cpp" $sources -lsqlite3 -o "$work/fuzz_report"
# New inputs go to found/; the committed seeds stay as they are.
exec "$work/fuzz_report" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$work/found" "$source_dir/tests/report/data"
