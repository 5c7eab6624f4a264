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
mkdir -p "$tree/scripts" "$tree/frame" "$tree/tests/sub" "$work/tools"
cp "$top/scripts/format-check" "$tree/scripts/"
cp "$top/.clang-format" "$tree/"
for tool in bash env dirname find sort diff grep cat clang-format clang-format-14; do
  if found=$(command -v "$tool"); then ln -s "$found" "$work/tools/$tool"; fi
done
check() { (cd "$tree" && PATH=$work/tools scripts/format-check "$@"); }

# No source at all: exit 2 and say so.
if output=$(check 2>&1); then
  fail "an empty tree passed: $output"
else
  status=$?
  [ "$status" -eq 2 ] || fail "an empty tree gave exit status $status, not 2: $output"
  grep -q "no source to check" <<<"$output" || fail "an empty tree was not named as such: $output"
fi

# Formatted sources, listed from the disk: every one counted, and the check passes.
printf 'int one() { return 1; }\n' >"$tree/frame/one.cpp"
printf '#pragma once\n\nint one();\n' >"$tree/frame/one.h"
printf 'int two() { return 2; }\n' >"$tree/tests/sub/two.cpp"
printf 'not C++ at all\n' >"$tree/frame/notes.txt"
if output=$(check 2>&1); then
  grep -qx "format-check: 3 files, 0 lines to change" <<<"$output" ||
    fail "without git the three sources were not all listed: $output"
else
  fail "formatted sources failed without git: $output"
fi

# A source that is not formatted is named, and the check fails with 1.
printf 'int   three( ) {return 3;}\n' >"$tree/tests/sub/three.cpp"
if output=$(check 2>&1); then
  fail "an unformatted source passed: $output"
else
  status=$?
  [ "$status" -eq 1 ] || fail "an unformatted source gave exit status $status, not 1: $output"
  grep -q "^tests/sub/three.cpp: [0-9]* lines$" <<<"$output" || fail "the unformatted source was not named: $output"
fi
rm "$tree/tests/sub/three.cpp"

# A named file that does not exist is an error, not a clean file.
if output=$(check frame/missing.cpp 2>&1); then
  fail "a missing file passed: $output"
else
  status=$?
  [ "$status" -eq 2 ] || fail "a missing file gave exit status $status, not 2: $output"
fi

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
