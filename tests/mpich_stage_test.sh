#!/bin/bash
# The console's one write per line (frame_plan.FramePlan.EachConsoleLineLeavesInOneWrite) can fail only
# under MPICH, whose library leaves standard output fully buffered in a pipe: CI's MPICH stage must run it.
# Checks that .ci/run runs `LITE_MPI=mpich scripts/test mpi`, that scripts/test mpi runs the test preset
# "<mpi>-mpi", that the mpich-mpi preset's label filter (with what it inherits) selects the test in this
# build, and that the test is not skipped by it.
# usage: mpich_stage_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build_dir=$2
test_name=frame_plan.FramePlan.EachConsoleLineLeavesInOneWrite
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
grep -Eq '^[[:space:]]*LITE_MPI=mpich (bash )?scripts/test mpi[[:space:]]*$' "$source_dir/.ci/run" ||
  fail ".ci/run does not run the MPICH stage (LITE_MPI=mpich scripts/test mpi)"
# shellcheck disable=SC2016 # the text of the script, not an expansion
grep -Eq 'ctest --preset "\$preset-mpi"' "$source_dir/scripts/test" ||
  fail "scripts/test mpi does not run the test preset of its MPI's mpi tests"
# The label filter of the mpich-mpi test preset, with what it inherits: include and exclude.
filter=$(python3 - "$source_dir/CMakePresets.json" <<'PY'
import json, sys
presets = {p["name"]: p for p in json.load(open(sys.argv[1]))["testPresets"]}
def field(name, key):
    preset = presets[name]
    value = preset.get("filter", {}).get(key, {}).get("label")
    if value is None and "inherits" in preset:
        parents = preset["inherits"] if isinstance(preset["inherits"], list) else [preset["inherits"]]
        for parent in parents:
            value = field(parent, key)
            if value is not None:
                break
    return value
print(field("mpich-mpi", "include") or "", field("mpich-mpi", "exclude") or "", sep="\n")
PY
) || fail "CMakePresets.json has no test preset mpich-mpi"
include=$(sed -n 1p <<<"$filter")
exclude=$(sed -n 2p <<<"$filter")
[ -n "$include" ] || fail "the mpich-mpi preset selects no label"
selected=$(ctest --test-dir "$build_dir" -N -L "$include" ${exclude:+-LE "$exclude"} -R "^$test_name\$" |
  sed -n 's/^Total Tests: //p')
[ "$selected" = 1 ] || fail "the MPICH stage (-L '$include' -LE '$exclude') does not run $test_name"
echo "PASS: the MPICH stage runs $test_name"
