#!/usr/bin/env bash
# Old against new: builds the small programs of an old revision and of this working tree, runs both with
# 1, 2, 4 and 5 processes against a cap of 3, and compares their console texts, standard error, result
# files and result file names once the measured numbers and the time are masked, their exit statuses,
# and each rank's event log: its MPI calls, clock readings and kernel calls (with what each kernel asked
# of the free store). Not part of the ctest run: it builds the old revision in a temporary folder (several
# minutes).
# usage: tests/ab/ab_check.sh [OLD_REVISION [NEW_BUILD_DIR [OLD_BUILD_DIR]]]
#   OLD_REVISION   default e1bac57, the revision before the change to values and layout tables
#   NEW_BUILD_DIR  an existing build of this tree to reuse (default: a fresh one in the temporary folder)
#   OLD_BUILD_DIR  an existing build of OLD_REVISION to reuse (default: a fresh one from `git archive`)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
old_revision=${1:-e1bac57}
work=$(mktemp -d "${TMPDIR:-/tmp}/ab-check-XXXXXX")
# The runs work in scratch folders, so every path is made absolute.
new_build=$(realpath -m "${2:-$work/new-build}")
old_build=$(realpath -m "${3:-$work/old-build}")
jobs=${AB_JOBS:-2}
small_targets="processors_lite_small memory_lite_small"

echo "old: $old_revision, new: the working tree of $top; work folder: $work"
if [ -z "${3:-}" ]; then
  mkdir -p "$work/old-src"
  git -C "$top" archive "$old_revision" | tar -x -C "$work/old-src"
  cmake -S "$work/old-src" -B "$old_build" -DCMAKE_BUILD_TYPE=Release -DLITE_BENCH=OFF >"$work/old-cmake.log"
fi
cmake --build "$old_build" -j "$jobs" --target $small_targets >"$work/old-build.log"
if [ -z "${2:-}" ]; then
  cmake -S "$top" -B "$new_build" -DCMAKE_BUILD_TYPE=Release -DLITE_BENCH=OFF >"$work/new-cmake.log"
fi
cmake --build "$new_build" -j "$jobs" --target $small_targets ab_run >"$work/new-build.log"

ab_run="$new_build/tests/ab/ab_run"
names=(coord-node w1-a-much-longer-processor-name w2 w3-medium w4-sits-out)

# Measured numbers stand before a unit; the result file's name and the closing line hold the date and
# the scratch folder.
mask() {
  sed -E -e 's/-?[0-9][0-9.]*(e[-+][0-9]+)?(( Secs\.)|( Millions)|( Giga)|( times\.)|( MB\/sec\.))/#\2/g' \
         -e 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/DATE/g' \
         -e 's#at: .*/results_#at: DIR/results_#' "$1"
}

# Of an event log, the free store's lines outside the kernels are left out: how a plan builds its runs may
# ask the free store differently without changing what is measured (plan_protocol_test holds that nothing
# but the kernel's own work lies between a run's clock readings).
without_free_store_lines() {
  grep -Ev '^(new|delete)(\[\])? ' "$1" || true
}

passed=0
failed=0
compare() {  # compare WHAT OLD_FILE NEW_FILE [FILTER]: a file missing on either side is a difference
  local filter=${4:-mask}
  if ! [ -f "$2" ] || ! [ -f "$3" ]; then
    failed=$((failed + 1))
    echo "MISSING: $1"
    return
  fi
  if diff -u <("$filter" "$2") <("$filter" "$3") >"$work/diff.txt"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "DIFFERENT: $1"
    head -n 40 "$work/diff.txt"
  fi
}

for program in processors memory; do
  count=8193
  [ "$program" = memory ] && count=65536
  for processes in 1 2 4 5; do
    export AB_RANK_NAMES="${names[*]:0:$processes}"
    mkdir -p "$work/runs"
    for side in old new; do
      build=$old_build
      [ "$side" = new ] && build=$new_build
      "$ab_run" "$work/runs/$program-n$processes-$side" \
        "$build/tests/$program/${program}_lite_small" "$count" 3
    done
    old="$work/runs/$program-n$processes-old"
    new="$work/runs/$program-n$processes-new"
    for file in console.txt errors.txt result.txt result_name.txt exit.txt; do
      compare "$program N=$processes $file" "$old/$file" "$new/$file"
    done
    for ((rank = 0; rank < processes; ++rank)); do
      compare "$program N=$processes event log of rank $rank" "$old/calls/rank-$rank.txt" "$new/calls/rank-$rank.txt" \
        without_free_store_lines
    done
    echo "$program N=$processes: $(wc -l <"$new/console.txt") console lines, event log lines per rank:" \
      "$(for ((rank = 0; rank < processes; ++rank)); do cat "$new/calls/rank-$rank.txt" 2>/dev/null | wc -l; done | tr '\n' ' ')"
  done
done
echo "runs kept in $work/runs"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
