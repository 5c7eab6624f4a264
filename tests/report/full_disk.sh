#!/bin/sh
# lite_report on a full disk and on a read-only file system: a small tmpfs mounted in a mount namespace of
# the test's own, which goes away with the test. `show --csv >FILE` onto the full disk, and store into a
# database on the full disk and on the read-only one, must exit 2 and say what was not written or stored.
# Mounting needs root and unshare(1): skipped (exit 77) without them.
# usage: full_disk.sh LITE_REPORT DATA_DIR
set -eu
lite_report=$1
data=$2
if [ "${3:-}" != in-namespace ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: mounting a tmpfs needs root"
    exit 77
  fi
  if ! unshare --mount true 2>/dev/null; then
    echo "skipped: unshare --mount cannot make a mount namespace here"
    exit 77
  fi
  exec unshare --mount sh "$0" "$lite_report" "$data" in-namespace
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
disk=$(mktemp -d)
logs=$(mktemp -d)
trap 'umount "$disk" 2>/dev/null || true; rm -rf "$disk" "$logs"' EXIT
mount -t tmpfs -o size=64k tmpfs "$disk"
processors=$data/processors_file_n4.txt
memory=$data/memory_file_n3.txt
console=$data/memory_console_n2.txt

# Runs lite_report with standard output to $1 and the rest as its arguments; sets $status, the messages
# are in $logs/err.
run() {
  out=$1
  shift
  status=0
  "$lite_report" "$@" >"$out" 2>"$logs/err" || status=$?
}
expect_message() {
  grep -qxF -- "$1" "$logs/err" || fail "no line \"$1\" among the messages: $(cat "$logs/err")"
}

# Forty copies of the reports make a CSV of well over the 64 KiB of the disk.
set --
for copy in $(seq 40); do set -- "$@" "$processors" "$memory"; done
run "$disk/all.csv" show --csv "$@"
[ "$status" = 2 ] || fail "show --csv onto a full disk exited $status"
expect_message "lite_report: cannot write standard output: No space left on device"
umount "$disk"
mount -t tmpfs -o size=256k tmpfs "$disk"

# A database that holds one run, then a full disk: the next two files are named as not stored.
run "$logs/out" store "$disk/fleet.db" "$processors"
[ "$status" = 0 ] || fail "store on an empty disk exited $status: $(cat "$logs/err")"
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
run "$logs/out" store "$disk/fleet.db" "$memory" "$console"
[ "$status" = 2 ] || fail "store onto a full disk exited $status"
grep -q "^lite_report: cannot store in the database $disk/fleet.db: .*full" "$logs/err" ||
  fail "the database and the reason are not named: $(cat "$logs/err")"
expect_message "lite_report: not stored in $disk/fleet.db: $memory"
expect_message "lite_report: not stored in $disk/fleet.db: $console"
[ ! -s "$logs/out" ] || fail "store said it stored: $(cat "$logs/out")"

# The same database on a read-only file system: read as before, and nothing stored.
rm "$disk/filler"
mount -o remount,ro "$disk"
run "$logs/out" store "$disk/fleet.db" "$memory"
[ "$status" = 2 ] || fail "store into a read-only database exited $status"
grep -q "^lite_report: cannot store in the database $disk/fleet.db: .*readonly database" "$logs/err" ||
  fail "the database and the reason are not named: $(cat "$logs/err")"
expect_message "lite_report: not stored in $disk/fleet.db: $memory"
run "$logs/out" history "$disk/fleet.db"
[ "$status" = 0 ] || fail "history of a read-only database exited $status: $(cat "$logs/err")"
if grep -q "  run 2  " "$logs/out"; then fail "a second run was stored: $(cat "$logs/out")"; fi
echo "PASS: a full disk and a read-only database are errors that name what was lost"
