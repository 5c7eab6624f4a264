// Every statement the fleet database runs beside its tables (fleet_schema.h): every query, and the
// statements that open, check and stamp a database and begin its transactions, in one place, so that a
// change of the tables can be checked against all that reads and writes them. The queries are written
// once for both back ends, SQLite and PostgreSQL, with placeholders ?1, ?2, ... (made $1, $2, ... for
// PostgreSQL by server_form); where the two differ each back end has its own text, which only that back
// end runs.
#pragma once

#include <cstdint>
#include <string>

namespace lite_report::fleet_sql {

// The store on a server: fleet_store(file_bytes bytea, document jsonb), the owner's function that every
// store calls (store_report's work, done by the server under the owner's rights), made with the tables and
// remade by each upgrade. SECURITY DEFINER with its search path fixed to the schema the tables are in
// (then pg_temp), and executable by no one but its owner until fleet_roles.sql grants it to the writer.
// The document holds the run parsed by the client: "run" (a row of runs without its number), "phases" and
// "timed_runs" (rows without the run's number), "host_rates" (phase, host as the file names it, the mean
// of its workers' rates), and "job_from"/"job_to" (the times within which a stored run of the same batch
// job refuses this one); a number is a JSON string as float8 reads it ("inf", "1.5"), NaN is null, so
// that new columns of those tables pass through unchanged. It takes the store's locks (lock kinds below),
// returns the run already stored of the same bytes or record (outcome 'stored before'), or of the same
// job (outcome 'refused', with that run's number, time and attempt), or else numbers the run densely
// (the greatest number + 1, under the numbering lock held to the commit, taken last so that a store
// rolled back leaves no gap), stores it with its host rates under the hosts' present names, makes the
// summaries of the series it touches (refresh_summary) and brings back a retired host (outcome 'stored').
std::string postgres_store_function();
inline constexpr char call_store_function[] =
    "SELECT outcome, run_id, run_time, attempt FROM fleet_store(?1, CAST(?2 AS jsonb))";

// Opening, checking and stamping a SQLite file.
inline constexpr char enforce_foreign_keys[] = "PRAGMA foreign_keys = ON";
inline constexpr char application_id[] = "PRAGMA application_id";
inline constexpr char schema_version[] = "PRAGMA user_version";
inline constexpr char schema_object_count[] = "SELECT count(*) FROM sqlite_schema";
inline constexpr char schema_objects[] =
    "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";
// Sets the application id and the schema version of the open file.
std::string stamp(int application_id, int schema_version);

// SQLite in write-ahead-log mode (on a local disk: readers never hold a writer off), and the mode a file is
// in.
inline constexpr char write_ahead_log[] = "PRAGMA journal_mode = WAL";
inline constexpr char journal_mode[] = "PRAGMA journal_mode";

inline constexpr char postgres_schema_present[] = "SELECT to_regclass('fleet_schema') IS NOT NULL";
// Whether the connecting role may make the fleet's tables ("t" or "f"): it owns the database (or is a
// member of the role that does) and may make tables in the schema they go in. A writer that PUBLIC's right
// lets make tables (the default before PostgreSQL 15) must not make and own them.
inline constexpr char postgres_may_make_tables[] =
    "SELECT COALESCE(has_schema_privilege(current_schema(), 'CREATE'), false) AND pg_has_role(current_user,"
    " (SELECT datdba FROM pg_database WHERE datname = current_database()), 'MEMBER')";
// How many tables the schema the fleet's tables go in holds, and the first by name: a database without
// fleet_schema is empty only where it holds none.
inline constexpr char postgres_tables_present[] =
    "SELECT count(*), min(tablename COLLATE \"C\") FROM pg_tables WHERE schemaname = current_schema()";
inline constexpr char postgres_schema_stamp[] = "SELECT application_id, schema_version FROM fleet_schema";
// Sets the application id and the schema version of a server's fleet database.
std::string postgres_stamp(int application_id, int schema_version);
// A session on a server: how long a lock is waited for (in milliseconds), and no notices. A session that
// writes is also ended by the server once it sits idle inside a transaction for `idle_limit_milliseconds`
// (0: never), so that a store suspended halfway (a job suspended, a node hung) gives its locks back.
std::string postgres_session(long long lock_wait_milliseconds, long long idle_limit_milliseconds);

// A transaction that writes; its write lock is taken at the start, so that it never has to give up halfway.
// SQLite's write lock makes every writer run alone. On a server, retire, alias, copy and the first store
// that makes the tables take the fleet's lock alone: they rename hosts and write many hosts' summaries. A
// store takes it shared (so that stores go on together) in its one exchange with the server:
// store_begin, store_share_fleet_lock, call_store_function and commit, sent together; the store function
// then takes the locks of what it touches (the store locks below). The fleet's lock is the transaction's
// and ends with it; its key is the application id.
inline constexpr char file_begin_writing[] = "BEGIN IMMEDIATE";
inline constexpr char server_begin_writing[] =
    "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_advisory_xact_lock(1279873093)";
inline constexpr char store_begin[] = "BEGIN ISOLATION LEVEL READ COMMITTED";
inline constexpr char store_share_fleet_lock[] = "SELECT pg_advisory_xact_lock_shared(1279873093)";
// The locks that fleet_store takes, held to the end of its transaction, in the order of (kind, key): kind
// store_lock_of_host for a host's series under its present name, whose summaries the store writes anew;
// store_lock_of_run for a stored file's bytes, its run's record or its batch job, which a store looks up
// before it adds the run; and last store_lock_of_number (key 0), which numbers the runs one after
// another. Keys are the server's 32-bit hashes of the names: two names that share one only wait for each
// other.
inline constexpr std::int64_t store_lock_of_host = 1279873093;
inline constexpr std::int64_t store_lock_of_run = 1279873094;
inline constexpr std::int64_t store_lock_of_number = 1279873095;
// The reading commands read one snapshot of the whole database, whatever is stored meanwhile.
inline constexpr char file_begin_reading[] = "BEGIN";
inline constexpr char server_begin_reading[] = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
inline constexpr char commit[] = "COMMIT";
inline constexpr char roll_back[] = "ROLLBACK";

// A statement of this file as the back end takes it: PostgreSQL numbers its placeholders $1, $2, ...
std::string server_form(const char* sql);

// Storing a run, and recognising one that is stored already.
inline constexpr char run_by_content[] =
    "SELECT r.run_id FROM runs r JOIN run_contents c ON c.run_id = r.run_id"
    " WHERE r.content_hash = ?1 AND c.content = ?2";
inline constexpr char timed_run_count_of_run[] = "SELECT count(*) FROM timed_runs WHERE run_id = ?1";
inline constexpr char timed_run_with_numbers[] =
    "SELECT 1 FROM timed_runs WHERE run_id = ?1 AND phase = ?2 AND rank = ?3"
    " AND seconds IS NOT DISTINCT FROM ?4 AND rate IS NOT DISTINCT FROM ?5";
inline constexpr char runs_with_the_same_record[] =
    "SELECT run_id FROM runs WHERE program = ?1 AND date_text = ?2 AND time_zone IS NOT DISTINCT FROM ?3"
    " AND coordinator_host = ?4 AND process_count = ?5 AND cluster = ?6";
inline constexpr char insert_run[] =
    "INSERT INTO runs (content_hash, source, program, stream, run_time, time_source,"
    " date_text, time_zone, coordinator_host, process_count, cluster, partition, cpu_model, ranks_per_node,"
    " job_id, attempt, local_time)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) RETURNING run_id";
// The stored run of a batch job of a cluster from instant ?3 up to ?4 (both included), with its local
// time: a job stores one run.
inline constexpr char run_of_job[] =
    "SELECT run_id, attempt, local_time FROM runs WHERE cluster = ?1 AND job_id = ?2"
    " AND run_time >= ?3 AND run_time <= ?4 ORDER BY run_time, run_id LIMIT 1";
inline constexpr char insert_content[] = "INSERT INTO run_contents (run_id, content) VALUES (?1, ?2)";
inline constexpr char insert_phase[] =
    "INSERT INTO phases (run_id, phase, position, heading, unit, overall_rate, overall_mb_per_sec,"
    " improvement, mean_rate, mean_unit, mean_mb_per_sec)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
inline constexpr char insert_timed_run[] =
    "INSERT INTO timed_runs (run_id, phase, rank, host, seconds, rate, mb_per_sec)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Reading the history.
inline constexpr char run_count[] = "SELECT count(*) FROM runs";
inline constexpr char run_instant[] = "SELECT run_time FROM runs WHERE run_id = ?1";
inline constexpr char worker_phases[] = "SELECT DISTINCT phase FROM host_series ORDER BY phase";
inline constexpr char worker_hosts[] = "SELECT DISTINCT host FROM host_series";
inline constexpr char worker_clusters[] = "SELECT DISTINCT cluster FROM host_series ORDER BY cluster";
inline constexpr char cluster_has_workers[] = "SELECT 1 FROM host_series WHERE cluster = ?1 LIMIT 1";
inline constexpr char phase_has_workers[] = "SELECT 1 FROM host_series WHERE phase = ?1 LIMIT 1";
inline constexpr char host_has_workers[] = "SELECT 1 FROM host_series WHERE host = ?1 LIMIT 1";
inline constexpr char clusters_of_host[] =
    "SELECT DISTINCT cluster FROM host_series WHERE host = ?1 ORDER BY cluster";
// A phase's key by its heading as the report prints it, with or without its closing full stop (?2).
inline constexpr char phase_of_heading[] =
    "SELECT DISTINCT phase FROM host_series WHERE heading = ?1 OR heading = ?2 ORDER BY phase";

// A host's rates in one program and phase, in the order of their instants, each with its local time.
inline constexpr char series_points[] =
    "SELECT run_id, local_time, rate, run_time FROM host_rates WHERE program = ?1 AND phase = ?2 AND host = ?3"
    " AND cluster = ?4 ORDER BY run_time, run_id";
// A phase's chart, read in the order of the runs' local times (its axis, as every output shows a run's
// time) rather than host by host, so that the page holds one stretch of the chart's band at a time. The
// runs' first and last times, each found in the time index without reading the rates between.
extern const char* const phase_time_span;
// The phase's rates in the order of their times, those that are not numbers too (their run's date still
// goes under the axis), all in one read. The order is total (the time index's own), so that both back ends
// hand the rows over alike.
extern const char* const phase_rates_in_time_order;
// The same of the rates of one kind of host: those of cluster ?3 and partition ?4.
extern const char* const phase_time_span_of_kind;
extern const char* const phase_rates_of_kind_in_time_order;

// Every host's summary per program and phase, and when the host was retired (NULL: it was not); with
// `of_one_host`, only those of host ?1.
std::string summaries(bool of_one_host);

// The rates of one program and phase from local time ?3 up to ?4 (not included) in cluster ?5 and
// partition ?6, with their instants: the peers' runs in a week of the cluster's own calendar.
inline constexpr char rates_between[] =
    "SELECT host, local_time, run_id, rate, run_time FROM host_rates WHERE program = ?1 AND phase = ?2"
    " AND local_time >= ?3 AND local_time < ?4 AND cluster = ?5 AND partition = ?6";

// Keeping host_rates and host_series current. A run's workers' rates, each under its host's present name.
inline constexpr char run_worker_rates[] =
    "SELECT t.phase, coalesce(a.new_host, t.host), t.rate, r.program, r.run_time, r.cluster, r.partition,"
    " r.local_time"
    " FROM timed_runs t JOIN runs r ON r.run_id = t.run_id"
    " LEFT JOIN host_aliases a ON a.cluster = r.cluster AND a.old_host = t.host"
    " WHERE t.run_id = ?1 AND t.rank > 0 AND t.host IS NOT NULL ORDER BY t.phase, t.rank";
inline constexpr char every_run_id[] = "SELECT run_id FROM runs ORDER BY run_id";
// Reading the runs' local times as instants, once, on the upgrade to version 5.
inline constexpr char every_run_time[] =
    "SELECT run_id, run_time, time_source, time_zone FROM runs ORDER BY run_id";
inline constexpr char set_run_time[] = "UPDATE runs SET run_time = ?2, local_time = ?3 WHERE run_id = ?1";
inline constexpr char insert_host_rate[] =
    "INSERT INTO host_rates (run_id, phase, host, program, run_time, rate, cluster, partition, local_time)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// A series' summary made anew from its points, over the one it had: the one definition of a summary, run
// by both back ends (on a server inside the store function too). Values: ?1 program, ?2 phase, ?3 cluster,
// ?4 host. The latest point is the last by (run_time, run_id), its run's partition chooses the baseline
// (baseline_of_series's order) and the phases row of the earliest point's run names the series. The
// reference is reference_of's (fleet_history.h): the earlier points that are numbers (a server may hold
// NaN, which it counts equal to itself and sorts highest, so NaN is made NULL and left out), under a
// baseline that the latest run follows only those since its day, and no median under one with fewer than
// baseline_least_runs of them; the median is the middle one, or of an even count lower / 2 + upper / 2 as
// median_of_middle computes it, a NaN of that sum kept as NULL as a bound NaN is. A series without points
// gets none here: forget_summary_without_points removes the one it had.
std::string refresh_summary();
inline constexpr char forget_summary_without_points[] =
    "DELETE FROM host_series WHERE program = ?1 AND phase = ?2 AND cluster = ?3 AND host = ?4"
    " AND NOT EXISTS (SELECT 1 FROM host_rates WHERE program = ?1 AND phase = ?2 AND cluster = ?3"
    " AND host = ?4)";
inline constexpr char forget_host_rates_of_run[] = "DELETE FROM host_rates WHERE run_id = ?1";
inline constexpr char forget_every_derived_row[] = "DELETE FROM host_rates; DELETE FROM host_series";

// Baselines. Setting one replaces the one of the same scope and names.
inline constexpr char set_baseline[] =
    "INSERT INTO baselines (scope, cluster, partition, host, since, reason, set_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (scope, cluster, partition, host)"
    " DO UPDATE SET since = ?5, reason = ?6, set_at = ?7";
// The series that a baseline of scope ?1 with cluster ?2, partition ?3 and host ?4 touches.
inline constexpr char series_in_scope[] =
    "SELECT program, phase, cluster, host FROM host_series WHERE ?1 = 'fleet'"
    " OR (?1 = 'cluster' AND cluster = ?2)"
    " OR (?1 = 'partition' AND cluster = ?2 AND partition = ?3)"
    " OR (?1 = 'host' AND cluster = ?2 AND host = ?4)";
inline constexpr char partition_has_workers[] =
    "SELECT 1 FROM host_series WHERE cluster = ?1 AND partition = ?2 LIMIT 1";

inline constexpr char retired_host_names[] = "SELECT cluster, host FROM retired_hosts";

// Retiring a host, and bringing it back when a later run of it is stored.
inline constexpr char retire_host[] =
    "INSERT INTO retired_hosts (host, retired_at, cluster) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (cluster, host) DO UPDATE SET retired_at = excluded.retired_at";
inline constexpr char return_host_with_later_run[] =
    "DELETE FROM retired_hosts WHERE host = ?1 AND retired_at < ?2 AND cluster = ?3";

// Renaming a host: the runs that name it, its new name and those of names it took before.
inline constexpr char present_name[] =
    "SELECT new_host FROM host_aliases WHERE old_host = ?1 AND cluster = ?2";
inline constexpr char runs_of_host[] =
    "SELECT DISTINCT run_id FROM host_rates WHERE host = ?1 AND cluster = ?2";
inline constexpr char series_of_host[] =
    "SELECT program, phase FROM host_series WHERE host = ?1 AND cluster = ?2";
inline constexpr char add_alias[] =
    "INSERT INTO host_aliases (old_host, new_host, cluster) VALUES (?1, ?2, ?3)";
inline constexpr char follow_rename[] =
    "UPDATE host_aliases SET new_host = ?2 WHERE new_host = ?1 AND cluster = ?3";
inline constexpr char forget_retirement[] = "DELETE FROM retired_hosts WHERE host = ?1 AND cluster = ?2";

// Copying a fleet into another database: every run's file in the order of the runs, the renamed hosts
// and the retired ones.
inline constexpr char every_stored_file[] =
    "SELECT r.source, r.run_time, c.content, r.cluster, r.partition, r.cpu_model, r.ranks_per_node,"
    " r.job_id, r.attempt, r.local_time FROM runs r JOIN run_contents c ON c.run_id = r.run_id ORDER BY r.run_id";
inline constexpr char every_alias[] =
    "SELECT old_host, new_host, cluster FROM host_aliases ORDER BY cluster, old_host";
inline constexpr char every_retirement[] =
    "SELECT host, retired_at, cluster FROM retired_hosts ORDER BY cluster, host";
// A retirement copied in: the later of the target's own and the copied one stands, as the later of two
// retire commands would.
inline constexpr char copy_retirement[] =
    "INSERT INTO retired_hosts (host, retired_at, cluster) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (cluster, host) DO UPDATE SET retired_at = excluded.retired_at"
    " WHERE retired_hosts.retired_at < excluded.retired_at";
inline constexpr char every_baseline[] =
    "SELECT scope, cluster, partition, host, since, reason, set_at FROM baselines"
    " ORDER BY scope, cluster, partition, host";
inline constexpr char copy_alias[] =
    "INSERT INTO host_aliases (old_host, new_host, cluster) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (cluster, old_host) DO UPDATE SET new_host = excluded.new_host";

}  // namespace lite_report::fleet_sql
