#!/bin/bash
# corpus_test.sh LITE_REPORT CORPUS_DIR: reads every archived run of the corpus with this lite_report and
# compares `show --json` with the output kept beside it: the console log as console.log, the result file
# under the name the program gave it (result.name, whose date holds a newline). Any difference fails.
set -euo pipefail
lite_report=$(realpath "$1")
corpus=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/lite-corpus-XXXXXX")
trap 'rm -rf "$work"' EXIT
checked=0
failed=0

check() {  # CASE WHAT FOLDER FILE EXPECTED : show --json of FILE, read in FOLDER, against EXPECTED
  local shown=$work/shown.json
  if ! (cd "$3" && "$lite_report" show --json "$4") >"$shown" 2>"$work/errors"; then
    echo "FAIL: $1 $2: lite_report show --json failed: $(cat "$work/errors")"
    failed=$((failed + 1))
  elif ! diff -u "$5" "$shown"; then
    echo "FAIL: $1 $2: show --json differs from the archived output"
    failed=$((failed + 1))
  fi
  checked=$((checked + 1))
}

for folder in "$corpus"/*/; do
  case=$(basename "$folder")
  check "$case" "console log" "$folder" console.log "$folder/console.json"
  result_name=$(cat "$folder/result.name")
  mkdir "$work/$case"
  cp "$folder/result.txt" "$work/$case/$result_name"
  check "$case" "result file" "$work/$case" "$result_name" "$folder/result.json"
done
[ "$checked" -gt 0 ] || { echo "FAIL: no archived runs in $corpus"; exit 1; }
[ "$failed" -eq 0 ] || exit 1
echo "PASS: $checked archived reports read as before"
