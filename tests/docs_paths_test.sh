#!/bin/bash
# Every path to a program of the build that README.md and docs/*.md name must be one the build makes:
#   docs_paths_test.sh TOP BUILD_DIR BENCH_BUILT
# A program path is a word build/... or build-mpich/... (the MPICH build has the same layout) whose last
# part has no dot: folders (ending in "/") and files such as the package's .deb are left out. Each must be
# an executable file at the same place beneath BUILD_DIR; the micro-benchmarks' (build/bench/...) only
# where BENCH_BUILT is ON.
set -euo pipefail
top=$1
build_dir=$2
bench_built=$3

cd "$top"
mapfile -t named < <(grep -o -E '\bbuild(-[a-z]+)?/[A-Za-z0-9_./-]*' README.md docs/*.md | sort -u)
checked=0 missing=()
for entry in "${named[@]}"; do
  path=${entry#*:}
  path=${path%.}  # the end of a sentence
  [[ $path != */ && ${path##*/} != *.* ]] || continue
  inside=${path#*/}
  if [[ $inside == bench/* ]] && [ "$bench_built" != ON ]; then continue; fi
  checked=$((checked + 1))
  [ -f "$build_dir/$inside" ] && [ -x "$build_dir/$inside" ] || missing+=("${entry%%:*} names $path")
done
echo "$checked program paths checked"
[ "$checked" -gt 0 ] || {
  echo "FAIL: no program path found in README.md and docs/" >&2
  exit 1
}
if [ ${#missing[@]} -gt 0 ]; then
  printf 'FAIL: %s, which the build does not make\n' "${missing[@]}" >&2
  exit 1
fi
