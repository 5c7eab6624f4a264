#!/bin/sh
# Runs a test program with a temporary directory of its own and fails when the program fails or leaves
# anything in that directory: tests clean up after themselves, however many runs they start.
# usage: leaves_nothing_check.sh FOLDER PROGRAM [ARGS...]   FOLDER is made afresh and removed when empty
set -eu
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
TMPDIR=$folder "$@"
if [ -n "$(ls -A "$folder")" ]; then
  echo "FAIL: left in the temporary directory $folder:"
  ls -lA "$folder"
  exit 1
fi
rmdir "$folder"
echo "PASS: nothing left in the temporary directory"
