#!/usr/bin/env bash
# scripts/format-check on copies of itself: without git it lists the sources from the disk, it fails loudly
# when there is no source to check or a named file cannot be read, and it names a file that is not formatted.
#   format_check_test.sh TOP   TOP: the source tree whose scripts/format-check and .clang-format are tried
set -euo pipefail
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A tree of its own with the script and the style; `tools` holds every command the script needs but git.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/layout" "$tree/frame" "$tree/tests/sub" "$work/tools"
cp "$top/scripts/format-check" "$tree/scripts/"
cp "$top/.clang-format" "$tree/"
for tool in bash env dirname find sort diff grep cat clang-format clang-format-14; do
  if found=$(command -v "$tool"); then ln -s "$found" "$work/tools/$tool"; fi
done
check() { (cd "$tree" && PATH=$work/tools scripts/format-check "$@"); }

# expect_failure STATUS PATTERN WHAT [ARGS...]: the check of ARGS fails with STATUS and its output holds a
# line that matches PATTERN (grep's basic form).
expect_failure() {
  local expected=$1 pattern=$2 what=$3 output status
  shift 3
  if output=$(check "$@" 2>&1); then
    fail "$what passed: $output"
    return
  else
    status=$?
  fi
  [ "$status" -eq "$expected" ] || fail "$what gave exit status $status, not $expected: $output"
  grep -q "$pattern" <<<"$output" || fail "$what was not named as such: $output"
}

# No source at all.
expect_failure 2 "no source to check" "an empty tree"

# Formatted sources, listed from the disk: every one counted, and the check passes.
printf 'int one() { return 1; }\n' >"$tree/frame/one.cpp"
printf '#pragma once\n\nint one();\n' >"$tree/frame/one.h"
printf 'int two() { return 2; }\n' >"$tree/tests/sub/two.cpp"
printf '#pragma once\n\nconstexpr int zero = 0;\n' >"$tree/layout/zero.h"
printf 'not C++ at all\n' >"$tree/frame/notes.txt"
if output=$(check 2>&1); then
  grep -qx "format-check: 4 files, 0 lines to change" <<<"$output" ||
    fail "without git the four sources were not all listed: $output"
else
  fail "formatted sources failed without git: $output"
fi

# A source that is not formatted is named, and the check fails with 1.
printf 'int   three( ) {return 3;}\n' >"$tree/tests/sub/three.cpp"
expect_failure 1 "^tests/sub/three.cpp: [0-9]* lines$" "an unformatted source"
rm "$tree/tests/sub/three.cpp"

# A named file that does not exist is an error, not a clean file.
expect_failure 2 "cannot read frame/missing.cpp" "a missing file" frame/missing.cpp

# In a git checkout the tracked sources are listed, and an untracked one is left out.
if command -v git >/dev/null; then
  (cd "$tree" && git init -q && git add frame/one.cpp frame/one.h)
  if output=$(cd "$tree" && scripts/format-check 2>&1); then
    grep -qx "format-check: 2 files, 0 lines to change" <<<"$output" ||
      fail "in a checkout the two tracked sources were not the ones listed: $output"
  else
    fail "tracked formatted sources failed: $output"
  fi
fi

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "PASS: format-check lists sources with and without git and fails on nothing to check"
