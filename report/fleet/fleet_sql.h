// Every statement the fleet database runs: its tables, their upgrades and every query, in one place, so
// that a change of the tables can be checked against all that reads and writes them.
#pragma once

#include <string>

#include "report/fleet/fleet_database.h"

namespace lite_report::fleet_sql {

// upgrade_steps[v] takes a database from schema version v to v + 1. A step is never edited once
// released: a change of the tables is a new step at the end, and fleet_schema_version grows by one.
inline constexpr const char* upgrade_steps[fleet_schema_version] = {
    // Version 1. A run is one stored file; its content is kept whole, so that a file stored again is
    // recognised by its bytes and the original stays at hand. `run_time` orders the runs: the local date
    // and time from the result file's name as "YYYY-MM-DD HH:MM:SS", or the file's modification time
    // where the name holds no date (`time_source` says which).
    "CREATE TABLE runs ("
    "  run_id INTEGER PRIMARY KEY,"
    "  content_hash INTEGER NOT NULL,"
    "  content BLOB NOT NULL,"
    "  source TEXT NOT NULL,"
    "  program TEXT NOT NULL,"
    "  stream TEXT NOT NULL,"
    "  run_time TEXT NOT NULL,"
    "  time_source TEXT NOT NULL CHECK (time_source IN ('name', 'file')),"
    "  date_text TEXT,"
    "  time_zone TEXT,"
    "  coordinator_host TEXT,"
    "  process_count INTEGER NOT NULL);"
    "CREATE INDEX runs_by_content ON runs (content_hash);"
    "CREATE INDEX runs_by_time ON runs (run_time, run_id);"
    "CREATE INDEX runs_by_record ON runs (date_text, coordinator_host);"
    // A phase's summary lines; a NULL figure is one the report does not have (or printed as nan).
    "CREATE TABLE phases ("
    "  run_id INTEGER NOT NULL REFERENCES runs ON DELETE CASCADE,"
    "  phase TEXT NOT NULL,"
    "  position INTEGER NOT NULL,"
    "  heading TEXT NOT NULL,"
    "  unit TEXT NOT NULL,"
    "  overall_rate REAL,"
    "  overall_mb_per_sec REAL,"
    "  improvement REAL,"
    "  mean_rate REAL,"
    "  mean_unit TEXT NOT NULL,"
    "  mean_mb_per_sec REAL,"
    "  PRIMARY KEY (run_id, phase));"
    // One timed run: the coordinator's single-thread run (rank 0) or a worker's.
    "CREATE TABLE timed_runs ("
    "  run_id INTEGER NOT NULL,"
    "  phase TEXT NOT NULL,"
    "  rank INTEGER NOT NULL,"
    "  host TEXT,"
    "  seconds REAL,"
    "  rate REAL,"
    "  mb_per_sec REAL,"
    "  PRIMARY KEY (run_id, phase, rank),"
    "  FOREIGN KEY (run_id, phase) REFERENCES phases ON DELETE CASCADE);"
    "CREATE INDEX timed_runs_by_host ON timed_runs (phase, host);",
};

// Opening, checking and stamping a database.
inline constexpr char enforce_foreign_keys[] = "PRAGMA foreign_keys = ON";
inline constexpr char application_id[] = "PRAGMA application_id";
inline constexpr char schema_version[] = "PRAGMA user_version";
inline constexpr char schema_object_count[] = "SELECT count(*) FROM sqlite_schema";
inline constexpr char schema_objects[] =
    "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name";
// Sets the application id and the schema version of the open file.
std::string stamp(int application_id, int schema_version);

// A transaction that writes; its write lock is taken at the start, so that it never has to give up halfway.
inline constexpr char begin_writing[] = "BEGIN IMMEDIATE";
inline constexpr char commit[] = "COMMIT";
inline constexpr char roll_back[] = "ROLLBACK";

// Storing a run, and recognising one that is stored already.
inline constexpr char run_by_content[] = "SELECT run_id FROM runs WHERE content_hash = ?1 AND content = ?2";
inline constexpr char timed_run_count_of_run[] = "SELECT count(*) FROM timed_runs WHERE run_id = ?1";
inline constexpr char timed_run_with_numbers[] =
    "SELECT 1 FROM timed_runs WHERE run_id = ?1 AND phase = ?2 AND rank = ?3"
    " AND seconds IS ?4 AND rate IS ?5";
inline constexpr char runs_with_the_same_record[] =
    "SELECT run_id FROM runs WHERE program = ?1 AND date_text = ?2 AND time_zone IS ?3"
    " AND coordinator_host = ?4 AND process_count = ?5";
inline constexpr char insert_run[] =
    "INSERT INTO runs (content_hash, content, source, program, stream, run_time, time_source,"
    " date_text, time_zone, coordinator_host, process_count)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
inline constexpr char insert_phase[] =
    "INSERT INTO phases (run_id, phase, position, heading, unit, overall_rate, overall_mb_per_sec,"
    " improvement, mean_rate, mean_unit, mean_mb_per_sec)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
inline constexpr char insert_timed_run[] =
    "INSERT INTO timed_runs (run_id, phase, rank, host, seconds, rate, mb_per_sec)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// Reading the history.
inline constexpr char run_count[] = "SELECT count(*) FROM runs";
inline constexpr char run_programs_and_times[] = "SELECT run_id, program, run_time FROM runs";
inline constexpr char run_time_and_zone[] = "SELECT run_time, time_zone FROM runs WHERE run_id = ?1";
inline constexpr char worker_phases[] = "SELECT DISTINCT phase FROM timed_runs WHERE rank > 0 ORDER BY phase";
inline constexpr char worker_hosts[] =
    "SELECT DISTINCT host FROM timed_runs WHERE rank > 0 AND host IS NOT NULL";
inline constexpr char phase_has_workers[] = "SELECT 1 FROM timed_runs WHERE phase = ?1 AND rank > 0 LIMIT 1";
inline constexpr char host_has_workers[] = "SELECT 1 FROM timed_runs WHERE host = ?1 AND rank > 0 LIMIT 1";

// The phases that hold timed runs, found by stepping through the index on (phase, host) from one phase to
// the next: a few lookups however many rows there are.
inline constexpr char stored_phases[] =
    "WITH RECURSIVE stored(phase) AS (SELECT min(phase) FROM timed_runs"
    " UNION ALL SELECT (SELECT min(phase) FROM timed_runs WHERE phase > stored.phase) FROM stored"
    " WHERE stored.phase IS NOT NULL)"
    " SELECT phase FROM stored WHERE phase IS NOT NULL";

// The workers' timed runs with their phase's position, heading and unit; with ?2 a phase and ?1 a host
// where `by_phase` and `by_host` ask for them. A condition is written only where it is asked for, so that
// SQLite finds the rows in the index on (phase, host) alone instead of reading every row; a host without a
// phase is looked up under each stored phase in turn.
std::string worker_series(bool by_phase, bool by_host);

}  // namespace lite_report::fleet_sql
