// The fleet's history: every stored run with each of its numbers, in one SQLite file or in a database on a
// PostgreSQL server (an operand `postgresql://...`). Either carries lite_report's application id and a
// schema version, so that a later lite_report can bring an older file up to date and an older one refuses
// a newer database instead of misreading it. The commands see one Statement and one FleetDatabase; the
// back ends behind them (fleet_sqlite.h, fleet_postgres.h) are chosen by the operand.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lite_report {

// "LITE" in ASCII: marks a SQLite file as a lite_report fleet database.
inline constexpr std::int32_t fleet_application_id = 0x4c495445;
// Raised with every change of the tables; each version has its upgrade step from the one before.
inline constexpr int fleet_schema_version = 6;

// How long a connection waits for a lock that another writer holds before it gives up: two jobs that
// store at the same time wait for each other rather than fail.
inline constexpr std::chrono::seconds fleet_lock_wait{30};

// How long a session that writes to a server may sit idle inside its transaction before the server ends
// it and rolls it back: a store suspended halfway (a job suspended, a node that hangs) then gives its locks
// back within the time that the stores waiting for them wait (fleet_lock_wait).
inline constexpr std::chrono::seconds fleet_idle_limit{15};

// How long a connection to a server is tried before it gives up, unless its URI or PGCONNECT_TIMEOUT says.
inline constexpr std::chrono::seconds fleet_connect_wait{10};

enum class FleetBackend { sqlite, postgres };

// Anything the database refused, with the database's name and the back end's own words.
class FleetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A server's refusal of a right the connecting role lacks, in the middle of a command: the command names
// the database and what it was doing when it was refused.
class FleetRefusal : public FleetError {
 public:
  using FleetError::FleetError;
};

// Throws FleetError for a schema version newer than this program knows.
void refuse_unknown_schema_version(int version);

// One statement of a back end; values are bound by position from 1.
class BackendStatement {
 public:
  virtual ~BackendStatement() = default;
  virtual void bind_integer(int position, std::int64_t value) = 0;
  virtual void bind_real(int position, double value) = 0;
  virtual void bind_text(int position, const std::string& text) = 0;
  virtual void bind_blob(int position, const std::string& bytes) = 0;
  virtual void bind_null(int position) = 0;
  virtual bool step() = 0;
  virtual void reset() = 0;
  // Runs a statement that returns no rows and makes it ready to run again; by default at once.
  virtual void run() {
    step();
    reset();
  }
  virtual std::int64_t integer(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual bool is_null(int column) const = 0;
};

// One open connection of a back end.
class BackendConnection {
 public:
  virtual ~BackendConnection() = default;
  virtual FleetBackend backend() const = 0;
  virtual std::unique_ptr<BackendStatement> prepare(const char* sql) = 0;
  // Runs one or more statements without values; throws FleetError saying `what` failed.
  virtual void execute(const char* sql, const char* what) = 0;
  // Ends a transaction without a word where it cannot (a lost connection): for destructors.
  virtual void roll_back_quietly() = 0;
};

// One prepared statement; values are bound by position from 1.
class Statement {
 public:
  Statement(class FleetDatabase& database, const char* sql);
  Statement(FleetDatabase& database, const std::string& sql) : Statement(database, sql.c_str()) {}

  Statement& bind(int position, std::int64_t value);
  Statement& bind(int position, double value);  // NaN is stored as NULL, on both back ends
  Statement& bind(int position, const std::string& text);
  Statement& bind_blob(int position, const std::string& bytes);
  Statement& bind(int position, const std::optional<std::string>& text);
  Statement& bind(int position, const std::optional<double>& value);
  // Advances to the next row; false once the statement is done.
  bool step();
  // Makes the statement ready to run again; its bound values stay until bound anew.
  void reset();
  // Runs a statement that returns no rows (an insert, an update, a delete) and makes it ready to run
  // again. A server is sent it without waiting for its answer, so that the many rows of a store cost one
  // wait rather than one each: a refusal then shows at the next statement that returns rows, or at the
  // commit, in the same transaction, which it then rolls back.
  void run();

  std::int64_t integer(int column) const;
  double real(int column) const;  // NULL reads back as NaN
  std::string text(int column) const;
  bool is_null(int column) const;

 private:
  std::unique_ptr<BackendStatement> statement_;
};

// How a command opens the database. store makes it where it is missing; store, retire and alias write, and
// bring an older file up to date in place. The reading commands never write: they open a file read-only
// and read an older one from an upgraded private copy, so that they work on a file they may not write and
// leave it as it was; on either back end they read one snapshot from opening to closing.
enum class OpenMode { create_if_missing, existing_only, read_only };

class FleetDatabase {
 public:
  // Opens the file or connects to the server and brings the schema to the current version; throws
  // FleetError for a database that is not a fleet database, one newer than this program knows, or one
  // that cannot be opened. Every statement waits up to `lock_wait` for a lock that another connection holds.
  FleetDatabase(const std::string& operand, OpenMode mode,
                std::chrono::milliseconds lock_wait = fleet_lock_wait);
  ~FleetDatabase();
  FleetDatabase(const FleetDatabase&) = delete;
  FleetDatabase& operator=(const FleetDatabase&) = delete;

  void execute(const char* sql) { connection_->execute(sql, "the database refused a change"); }
  FleetBackend backend() const { return connection_->backend(); }
  BackendConnection& connection() { return *connection_; }
  // The operand as it may be shown: a server's password masked.
  const std::string& name() const { return name_; }
  // What opening the database has to tell the user beside its work, such as an upgrade's caveats, one
  // line each.
  void note(std::string notice) { notices_.push_back(std::move(notice)); }
  const std::vector<std::string>& notices() const { return notices_; }

 private:
  std::string name_;
  std::vector<std::string> notices_;
  std::unique_ptr<BackendConnection> connection_;
  bool reading_ = false;
};

// How many runs the database holds.
std::int64_t stored_run_count(FleetDatabase& database);

// Begins a transaction that writes on construction; ROLLBACK on destruction unless commit() was called,
// so that an exception leaves nothing of a half-stored run behind.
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
