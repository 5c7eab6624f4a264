#!/bin/bash
# The weekly workflow into a PostgreSQL server on a Slurm cluster of simulated hosts:
#   slurm_postgres_test.sh WEEKLY_SCRIPT LITE_REPORT PROGRAM COUNT POSTGRES_SERVER_SH POSTGRES_SERVER_SETUP_SH
#                         ROLES_SQL FLEET_SAMPLE_FILES
#
# The server runs on h0 and listens on h0's address only, taking clients of the cluster's network with
# their scram-sha-256 password. The owner's first store (a sample run of a node "setup") makes the tables
# and ROLES_SQL gives the writer and the reader their rights; then one weekly job per compute node h1, h2
# and h3, all released at once, each storing into the server over TCP as the writer, its fleet operand a
# postgresql:// URI, and reading metrics and drift as the reader (LITE_FLEET_READER); the passwords are
# in the password file of PGPASSFILE, never in a URI. Every job must store its run once, the server must
# hold one run of each of h1, h2 and h3, a node must read the fleet's drift from the server, and no file
# of the jobs or of Slurm may hold a password.
#
# Then two partitions of different speeds store into the same server: the default partition's h1, h2,
# h3 and a partition "old" of h4, h5, h6 whose nodes run at 25 % of a CPU (a CPU quota through the cgroup
# of their slurmd), h3 slowed to 8 % within the default partition and h6 to 6 % within the old one. One
# weekly job per node, one after another (so that the quotas rather than each other set the speeds), with
# runs long enough for the quotas to bite: LAG, judged over the cluster as the week's last job judges it
# (with a tolerance of 30 %, as runs this short on a shared machine are noisy), must name h3 and h6, and
# no other old node (each is judged against its own partition, not the faster one).

run_timeout=180
weekly_script=$1
export LITE_REPORT=$2
program=$3
count=$4
# shellcheck source=tests/cluster/slurm_cluster.sh
. "$(dirname "$0")/slurm_cluster.sh"
# shellcheck source=tests/support/postgres_server.sh
. "$5"
# shellcheck source=tests/support/postgres_server_setup.sh
. "$6"
roles_sql=$7
sample_files=$8

# The server, made on this machine, then started again on h0; its clean-up runs with the cluster's.
postgres_on_h0() {
  local started=0
  pg_server_start || started=$?
  trap run_cleanup EXIT
  cleanup_add pg_server_stop
  [ "$started" != 77 ] || cluster_skip "the test needs PostgreSQL's server (package postgresql)"
  [ "$started" = 0 ] || fail "the PostgreSQL server did not start"
  pg_server_create_fleet fleet fleet_owner || fail "no fleet database"
  local role
  for role in fleet_writer fleet_reader; do pg_server_create_role "$role" || fail "no role $role"; done
  pg_server_allow "$HOSTS_SUBNET.0/24" || fail "the cluster's network is not let in"
  pg_server_restart "$(host_address h0)" ip netns exec "${HOSTS_PREFIX}h0" || fail "the server did not start on h0"
  for role in fleet_owner fleet_writer fleet_reader; do
    pg_server_password_line h0 "$role" || fail "no password line of $role for h0"
  done
}

# ROLE : the fleet's URI for that role, by h0's name.
fleet_uri() {
  echo "postgresql://$1@h0:$PG_SERVER_PORT/fleet"
}

# The owner's first store makes the tables, then the rights are given as the admin gives them.
owner_sets_up() {
  "$sample_files" --per-node setup 1 setup >/dev/null || fail "no sample run"
  slurm_host_exec h0 "$LITE_REPORT" store "$(fleet_uri fleet_owner)" setup/run-0/results_* >/dev/null ||
    fail "the owner's first store failed"
  slurm_host_exec h0 psql -X -q -v ON_ERROR_STOP=1 -v writer=fleet_writer -v reader=fleet_reader \
    -d "$(fleet_uri fleet_owner)" -f "$roles_sql" || fail "$roles_sql failed"
}

# SQL : the owner's answer of the server on h0, through its unix socket (the machine's own namespace cannot
# reach h0's address).
on_server() {
  psql -X -At -v ON_ERROR_STOP=1 -h "$PG_SERVER_SOCKETS" -p "$PG_SERVER_PORT" -U fleet_owner -d fleet -c "$1"
}

# NODE JOB : the job ended with drift's verdict and stored its run once.
check_job() {
  local node=$1 job=$2
  await_job "$job" "$run_timeout" "$node.out" "$node.err"
  case $JOB_STATE in
    "COMPLETED 0:0" | "FAILED 1:0") ;;
    *) fail "$node: job $job ended as $JOB_STATE: $(cat "$node.out" "$node.err")" ;;
  esac
  [ "$(grep -c '^\[attempt 0\] stored as run [0-9]*: results_processors_lite_mac_clusters @ ' "$node.out")" = 1 ] ||
    fail "$node: the job did not store its run once: $(cat "$node.out" "$node.err")"
}

make_work_dir
cluster_up 6 "$WORK_DIR"
postgres_on_h0
# The fixture: h1 reaches the server by h0's name, with the password from the password file.
reached=$(slurm_host_exec h1 psql -X -At -d "$(fleet_uri fleet_writer)" -c 'SELECT current_user' 2>&1)
[ "$reached" = fleet_writer ] || fail "h1 cannot reach the server on h0: $reached"
mkdir "$WORK_DIR/run"
cd "$WORK_DIR/run" || exit
owner_sets_up
export LITE_FLEET_READER
LITE_FLEET_READER=$(fleet_uri fleet_reader)

jobs=()
for node in h1 h2 h3; do
  jobs+=("$(submit_job --hold --nodes=1 --ntasks=2 --nodelist="$node" -o "$node.out" -e "$node.err" \
    "$weekly_script" "$(fleet_uri fleet_writer)" "$program" "$count")") || fail "sbatch refused the weekly script"
done
slurm_exec scontrol release "$(IFS=,; echo "${jobs[*]}")" || fail "the held jobs could not be released"
for index in 0 1 2; do check_job "h$((index + 1))" "${jobs[index]}"; done

# The setup's run and one of each node.
runs=$(on_server "SELECT count(*) FROM runs") || fail "the server cannot be asked"
[ "$runs" = 4 ] || fail "the server holds $runs runs, not 4"
hosts=$(on_server "SELECT string_agg(DISTINCT host, ' ' ORDER BY host) FROM timed_runs WHERE rank > 0")
[ "$hosts" = "h1 h2 h3 setup" ] || fail "the server holds runs of '$hosts', not of h1, h2 and h3"
coordinators=$(on_server "SELECT string_agg(coordinator_host, ' ' ORDER BY coordinator_host) FROM runs")
[ "$coordinators" = "h1 h2 h3 setup" ] || fail "the runs were coordinated on '$coordinators', not on h1, h2 and h3"

# A node reads the fleet from the server: first runs, so none drifts, and every node's phases are there.
verdict=$(slurm_host_exec h2 "$LITE_REPORT" drift "$LITE_FLEET_READER" 2>&1) || [ $? = 1 ] || fail "drift on h2 failed: $verdict"
grep -q "^0 of 12 host and phase histories more than 10 % below their own median$" <<<"$verdict" ||
  fail "drift on h2 does not see the three nodes' first runs: $verdict"
# The jobs read as the reader: the writer could not have read drift's verdict.
for node in h1 h2 h3; do
  grep -q " host and phase histories more than 10 % below their own median$" "$node.out" ||
    fail "$node: no verdict of drift in the job's output: $(cat "$node.out" "$node.err")"
done

# Two partitions of different speeds, one node slowed within each.
slurm_exec scontrol create PartitionName=old Nodes=h4,h5,h6 State=UP || fail "the partition old could not be made"
for quota in h3=8 h4=25 h5=25 h6=6; do node_cpu_quota "${quota%=*}" "${quota#*=}"; done
for node in h1 h2 h3 h4 h5 h6; do
  partition=lite
  [[ $node != h[456] ]] || partition=old
  job=$(submit_job --partition="$partition" --nodes=1 --ntasks=2 --nodelist="$node" -o "$node-week.out" \
    -e "$node-week.err" "$weekly_script" "$(fleet_uri fleet_writer)" "$program" "$((count * 100))") ||
    fail "sbatch refused the weekly script on $node"
  check_job "$node-week" "$job"
done
labels=$(on_server "SELECT string_agg(DISTINCT cluster || '/' || partition || '/' || coordinator_host || '/'
  || ranks_per_node || '/' || attempt, ' ' ORDER BY cluster || '/' || partition || '/' || coordinator_host
  || '/' || ranks_per_node || '/' || attempt) FROM runs WHERE job_id IS NOT NULL") ||
  fail "the server cannot be asked for the runs' labels"
# cluster/partition/host/ranks per node/attempt: from the jobs' Slurm variables.
[ "$labels" = "lite/lite/h1/2/0 lite/lite/h2/2/0 lite/lite/h3/2/0 lite/old/h4/2/0 lite/old/h5/2/0 lite/old/h6/2/0" ] ||
  fail "the runs are labelled '$labels', not by the cluster, partition and tasks of their jobs"
models=$(on_server "SELECT string_agg(DISTINCT cpu_model, '|') FROM runs WHERE job_id IS NOT NULL")
[ "$models" = "$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo | head -n 1)" ] ||
  fail "the runs carry the processor model '$models', not the nodes' own"
jobs_stored=$(on_server "SELECT count(DISTINCT job_id) FROM runs WHERE job_id IS NOT NULL")
[ "$jobs_stored" = 9 ] || fail "the runs carry $jobs_stored job ids, not the 9 jobs' own"
lag=$(slurm_host_exec h1 "$LITE_REPORT" drift "$LITE_FLEET_READER" --only lag --program processors_lite --cluster lite \
  --tolerance 30 2>&1) ||
  [ $? = 1 ] || fail "drift --only lag failed: $lag"
# The fleet holds the setup's run of no cluster as well: hosts are named CLUSTER/HOST.
lagging=$(sed -n 's/^LAG lite\/\([^ :]*\):.*/\1/p' <<<"$lag" | sort -u | tr '\n' ' ')
[ "$lagging" = "h3 h6 " ] || fail "LAG names '$lagging', not h3 and h6 alone: $lag"
# Neither the jobs' outputs nor Slurm's own files (its logs, the jobs' scripts and arguments) hold it.
if grep -rlF "$PG_FLEET_PASSWORD" "$WORK_DIR"; then fail "the password shows in the files above"; fi
echo "PASS: h1, h2 and h3 stored their weekly runs into the server on h0; of two partitions, h3 and h6 lag their own"
