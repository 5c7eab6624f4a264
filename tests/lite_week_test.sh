#!/bin/bash
# contrib/slurm/lite_week without Slurm: stand-in sinfo and sbatch commands answer from a table of nodes,
# partitions and states, and note every submission, so that the choices of nodes, partitions and
# messages are checked quickly:
#   lite_week_test.sh LITE_WEEK
set -euo pipefail
lite_week=$1
stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
failures=0

check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s:\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}

# sinfo answers from $stand_ins/table, lines of NODE PARTITION STATE, the default partition marked "*",
# in the order given there: `-h -o %P` and `-h -N -p PARTITION -o '%N %t'`, as lite_week asks.
cat >"$stand_ins/sinfo" <<'SINFO'
#!/bin/bash
partition= format=
while [ $# -gt 0 ]; do
  case $1 in
    -p) partition=$2 && shift ;;
    -o) format=$2 && shift ;;
  esac
  shift
done
case $format in
  %P) awk '!seen[$2]++ { print $2 }' "$STAND_IN_TABLE" ;;
  '%N %t') awk -v partition="$partition" '{ p = $2; sub(/\*$/, "", p) } p == partition { print $1, $3 }' "$STAND_IN_TABLE" ;;
  *) echo "stand-in sinfo: format $format not known" >&2 && exit 2 ;;
esac
SINFO
# sbatch notes its words on a line of $stand_ins/submitted and prints the next job id; it refuses a job
# for the node STAND_IN_REFUSED.
cat >"$stand_ins/sbatch" <<'SBATCH'
#!/bin/bash
for word in "$@"; do
  if [ "$word" = "--nodelist=${STAND_IN_REFUSED:-none}" ]; then
    echo "sbatch: error: Batch job submission failed: Invalid node name specified" >&2
    exit 1
  fi
done
echo "$*" >>"$STAND_IN_DIR/submitted"
wc -l <"$STAND_IN_DIR/submitted"
SBATCH
chmod 0755 "$stand_ins/sinfo" "$stand_ins/sbatch"
export PATH=$stand_ins:$PATH STAND_IN_TABLE=$stand_ins/table STAND_IN_DIR=$stand_ins

week() {  # OPTIONS... : runs lite_week on the table; sets status, ids, errors, and nodes (NODE@PARTITION)
  rm -f "$stand_ins/submitted"
  touch "$stand_ins/submitted"
  status=0
  ids=$("$lite_week" "$@" -- fleet.db /opt/lite/processors_lite 2>"$stand_ins/errors") || status=$?
  errors=$(cat "$stand_ins/errors")
  nodes=$(sed -n 's/.* --partition=\([^ ]*\) --nodes=1 --nodelist=\([^ ]*\) .*lite_weekly.sbatch .*/\2@\1/p' \
    "$stand_ins/submitted" | tr '\n' ' ')
  lag=$(grep 'lite_week_lag.sbatch' "$stand_ins/submitted" || true)
}

# State as sinfo's %t shows it, and whether a job may be sent to the node.
while read -r state usable; do
  printf 'n1 batch* %s\n' "$state" >"$STAND_IN_TABLE"
  week --ntasks=2
  if [ "$usable" = yes ]; then
    check "$state: submitted" "n1@batch " "$nodes"
    check "$state: messages" "" "$errors"
    check "$state: status" 0 "$status"
  else
    check "$state: submitted" "" "$nodes"
    check "$state: messages" "lite_week: n1 is $state, left out
lite_week: no job submitted (no usable node in partition batch, or every one refused)" "$errors"
    check "$state: status" 1 "$status"
  fi
done <<'TABLE'
idle     yes
mix      yes
alloc    yes
comp     yes
plnd     yes
idle~    yes
idle#    yes
idle%    yes
idle!    yes
mix-     yes
alloc#   yes
idle*    no
mix*     no
down*    no
idle~*   no
down     no
drain    no
drng     no
drain~   no
drng*    no
fail     no
failg    no
maint    no
unk      no
TABLE

# A fleet in two partitions, sinfo listing the short one first and the nodes out of order; "batch" is the
# default. Node order is h2 before h10.
cat >"$STAND_IN_TABLE" <<'NODES'
h10 short idle
h2 short idle
h1 short drain
h10 batch* idle~
h3 batch* down*
h2 batch* mix
h1 batch* drain
h4 batch* idle
NODES
week --ntasks=2
check "the default partition" "h2@batch h4@batch h10@batch " "$nodes"
check "the default partition: ids, the week's last job last" "1 2 3 4" "$(tr '\n' ' ' <<<"$ids" | sed 's/ $//')"
check "the default partition: left out in node order" "lite_week: h1 is drain, left out
lite_week: h3 is down*, left out" "$errors"
check "the week's last job" "--parsable --ntasks=2 --partition=batch --nodes=1 --ntasks=1 --dependency=afterany:1:2:3 $(realpath "$(dirname "$lite_week")")/lite_week_lag.sbatch fleet.db /opt/lite/processors_lite" "$lag"
for given in "--partition=short" "--partition short" "-p short" "-pshort"; do
  # shellcheck disable=SC2086 # the option's words
  week $given --ntasks=2
  check "$given: the partition given" "h2@short h10@short " "$nodes"
  check "$given: the week's last job" "--parsable --ntasks=2 --partition=short --nodes=1 --ntasks=1 --dependency=afterany:1:2" \
    "${lag%% /*}"
done

# sbatch refuses h4: named, the others submitted, the last job depends on them, the exit is 1.
STAND_IN_REFUSED=h4 week --ntasks=2
check "a refused node: the others" "h2@batch h10@batch " "$nodes"
check "a refused node: messages" "lite_week: h1 is drain, left out
lite_week: h3 is down*, left out
sbatch: error: Batch job submission failed: Invalid node name specified
lite_week: sbatch refused the job of h4 (status 1), the other nodes are submitted" "$errors"
check "a refused node: status" 1 "$status"
check "a refused node: the week's last job" "--dependency=afterany:1:2" "$(grep -o -- '--dependency=[^ ]*' <<<"$lag")"

# No default partition and none given.
sed 's/\*//' "$STAND_IN_TABLE" >"$stand_ins/plain" && mv "$stand_ins/plain" "$STAND_IN_TABLE"
week --ntasks=2
check "no default partition: status" 1 "$status"
check "no default partition: message" "lite_week: the cluster has no default partition: give one with --partition" "$errors"
check "no default partition: nothing submitted" "" "$nodes$lag"

((failures == 0)) || exit 1
echo "PASS"
