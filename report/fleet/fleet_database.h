// The fleet's history: one SQLite file that keeps every stored run with each of its numbers. The file
// carries lite_report's application id and a schema version, so that a later lite_report can bring an
// older file up to date and an older one refuses a newer file instead of misreading it.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace lite_report {

// "LITE" in ASCII: marks a SQLite file as a lite_report fleet database.
inline constexpr std::int32_t fleet_application_id = 0x4c495445;
// Raised with every change of the tables; each version has its upgrade step from the one before.
inline constexpr int fleet_schema_version = 2;

// How long a connection waits for a lock that another writer holds before it gives up: two jobs that
// store at the same time wait for each other rather than fail.
inline constexpr std::chrono::seconds fleet_lock_wait{30};

// Anything the database refused, with the file's name and SQLite's own words, and SQLite's result code
// (SQLITE_BUSY: another writer held its lock for longer than the wait; 0 where SQLite said nothing).
class FleetError : public std::runtime_error {
 public:
  explicit FleetError(const std::string& what, int sqlite_code = 0)
      : std::runtime_error(what), sqlite_code_(sqlite_code) {}
  int sqlite_code() const { return sqlite_code_; }

 private:
  int sqlite_code_;
};

// One prepared statement; values are bound by position from 1.
class Statement {
 public:
  Statement(sqlite3* connection, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int position, std::int64_t value);
  Statement& bind(int position, double value);  // NaN is stored as NULL: SQLite has no NaN
  Statement& bind(int position, const std::string& text);
  Statement& bind_blob(int position, const std::string& bytes);
  Statement& bind(int position, const std::optional<std::string>& text);
  Statement& bind(int position, const std::optional<double>& value);
  // Advances to the next row; false once the statement is done.
  bool step();
  // Makes the statement ready to run again; its bound values stay until bound anew.
  void reset();

  std::int64_t integer(int column) const;
  double real(int column) const;  // NULL reads back as NaN
  std::string text(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* connection_;
  sqlite3_stmt* statement_ = nullptr;
};

// How a command opens the file. store makes it where it is missing; store, retire and alias write, and
// bring an older file up to date in place. The reading commands never write: they open the file read-only
// and read an older one from an upgraded private copy, so that they work on a file they may not write and
// leave it as it was.
enum class OpenMode { create_if_missing, existing_only, read_only };

class FleetDatabase {
 public:
  // Opens the file and brings its schema to the current version; throws FleetError for a file that is
  // not a fleet database, one newer than this program knows, or one that cannot be opened. Every
  // statement waits up to `lock_wait` for a lock that another connection holds.
  FleetDatabase(const std::string& path, OpenMode mode,
                std::chrono::milliseconds lock_wait = fleet_lock_wait);
  ~FleetDatabase();
  FleetDatabase(const FleetDatabase&) = delete;
  FleetDatabase& operator=(const FleetDatabase&) = delete;

  void execute(const char* sql);
  sqlite3* connection() const { return connection_; }
  const std::string& path() const { return path_; }

 private:
  int readable_version(OpenMode mode);
  void bring_schema_up_to_date(OpenMode mode);
  void upgrade(OpenMode mode);
  void read_from_private_copy();

  std::string path_;
  sqlite3* connection_ = nullptr;
};

// How many runs the database holds.
std::int64_t stored_run_count(FleetDatabase& database);

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit() was called, so that an
// exception leaves nothing of a half-stored run behind.
class Transaction {
 public:
  explicit Transaction(FleetDatabase& database);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  FleetDatabase& database_;
  bool done_ = false;
};

}  // namespace lite_report
