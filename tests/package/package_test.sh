#!/bin/bash
# package_test.sh FLAVOUR SOURCE_DIR WORK_DIR: builds the Debian package with the MPI FLAVOUR (openmpi or
# mpich) by scripts/package, checks what it holds and depends on and that the installation guide names its file,
# installs it with apt-get in a fresh minimal Debian root, runs both programs there from PATH with that
# MPI's launcher, and reads each result file with `lite_report show`. Exits 77 (skipped) where the machine cannot do this.
set -euo pipefail
export LITE_MPI=$1
source_dir=$2
work=$3
skip_code=77
# shellcheck source=scripts/mpi_launcher.sh
. "$source_dir/scripts/mpi_launcher.sh"
# shellcheck source=scripts/fresh_root.sh
. "$source_dir/scripts/fresh_root.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit "$skip_code"
}

[ "$(id -u)" = 0 ] || skip "a fresh root needs root"
command -v debootstrap >/dev/null || skip "a fresh root needs debootstrap"
compiler=$(lite_mpi_compiler)
command -v "$compiler" >/dev/null || skip "no $LITE_MPI compiler wrapper ($compiler)"

build_package() {  # sets DEB: the package as the project's own command makes it
  bash "$source_dir/scripts/package" "$work/build" >"$work/package.log" 2>&1 ||
    fail "scripts/package failed: $(tail "$work/package.log")"
  DEB=$(tail -n 1 "$work/package.log")
  [ -f "$DEB" ] || fail "scripts/package named no package file: $DEB"
}

check_readme_names() {  # DEB : the installation steps of docs/install.md name the package file that the build makes
  grep -qF "$(basename "$1")" "$source_dir/docs/install.md" || fail "docs/install.md does not name $(basename "$1")"
}

listed_packages() {  # LIST... : the package names of scripts/packages-LIST.txt
  local list
  for list in "$@"; do grep -v -E '^\s*(#|$)' "$source_dir/scripts/packages-$list.txt"; done
}

check_package() {  # DEB
  local name depends contents package file
  name=$(dpkg-deb -f "$1" Package)
  depends=$(dpkg-deb -f "$1" Depends)
  echo "package $name depends on: $depends"
  contents=$(dpkg-deb -c "$1" | awk '{ print $6 }')
  for file in usr/bin/processors_lite usr/bin/memory_lite usr/bin/lite_report \
    "usr/share/doc/$name/README.md" "usr/share/doc/$name/docs/install.md" "usr/share/doc/$name/lite_benchmark.sbatch" \
    "usr/share/doc/$name/hostfile.example" "usr/share/doc/$name/lite_weekly.sbatch" "usr/share/doc/$name/lite_job.sh" \
    "usr/share/doc/$name/lite_week" "usr/share/doc/$name/lite_report.schema.json"; do
    grep -qx "./$file" <<<"$contents" || fail "$name lacks /$file"
  done
  # Neither what the tests add nor headers and compiler wrappers belong to an installed benchmark.
  while read -r package; do
    ! depends_on "$package" <<<"$depends" || fail "$name depends on the test tool $package"
  done < <(listed_packages test)
  ! grep -qE -- '-dev([ ,|(]|$)' <<<"$depends" || fail "$name depends on a development package: $depends"
}

depends_on() {  # PACKAGE : the Depends field on standard input names PACKAGE
  grep -qE "(^|[ ,|])$1([ ,|(]|\$)"
}

install_in_fresh_root() {  # DEB ROOT
  local root=$2
  fresh_root_make "$root"
  cp "$1" "$root/tmp/"
  fresh_root_exec "$root" apt-get update -q >"$work/apt.log"
  DEBIAN_FRONTEND=noninteractive fresh_root_exec "$root" apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$1")" >>"$work/apt.log" || fail "apt-get could not install the package: $(tail "$work/apt.log")"
  cp "$source_dir/scripts/mpi_launcher.sh" "$root/tmp/"
}

run_in_root() {  # ROOT PROGRAM : two ranks of PROGRAM from PATH, then lite_report show on its result file
  local root=$1 program=$2
  mkdir -p "$root/tmp/$program"
  # shellcheck disable=SC2016 # expanded by the shell in the root
  fresh_root_exec "$root" LITE_MPI="$LITE_MPI" /bin/bash -c 'cd "/tmp/$1" && . /tmp/mpi_launcher.sh &&
      command -v "$1" && lite_mpi_oversubscribed 2 "$1" >console && lite_report show results_* >shown' \
    run "$program" </dev/null || fail "$program did not run from PATH"
}

mkdir -p "$work"
build_package
check_package "$DEB"
[ "$LITE_MPI" != openmpi ] || check_readme_names "$DEB"
root=$work/root
trap 'fresh_root_remove "$root"' EXIT
fresh_root_remove "$root"
install_in_fresh_root "$DEB" "$root"
for program in processors_lite memory_lite; do
  run_in_root "$root" "$program"
  echo "--- $program in the fresh root, lite_report show:"
  cat "$root/tmp/$program/shown"
done
echo "PASS: package for $LITE_MPI"
