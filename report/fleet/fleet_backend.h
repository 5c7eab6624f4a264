// What the fleet database's back ends (fleet_sqlite.h, fleet_postgres.h) offer the layers above: one
// connection that prepares and runs statements and begins its transactions in its own words, the errors
// it throws, and the fleet's constants that every back end keeps alike. Nothing here knows the fleet's
// tables beyond their version.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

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

// How a command opens the database. store makes it where it is missing; store, retire and alias write, and
// bring an older file up to date in place. The reading commands never write: they open a file read-only
// and read an older one from an upgraded private copy, so that they work on a file they may not write and
// leave it as it was; on either back end they read one snapshot from opening to closing.
enum class OpenMode { create_if_missing, existing_only, read_only };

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
  // The back end's own texts that begin a transaction: one that writes, its write lock taken at the start
  // so that it never has to give up halfway, and one that reads one snapshot of the whole database.
  virtual const char* begin_writing() const = 0;
  virtual const char* begin_reading() const = 0;
  // Checks that the database is a fleet database this program can use as `mode` asks, and makes its
  // tables or brings them up to date where it is to: the steps of fleet_schema.h, then `upgrade_rows`
  // with the version the database had, in the same transaction, for what an upgrade does to the stored
  // rows beyond the steps' statements (which the layers above know). Throws FleetError.
  virtual void prepare_schema(OpenMode mode, const std::function<void(int version)>& upgrade_rows) = 0;
};

// A transaction that writes, begun on construction; rolled back on destruction unless commit() was
// called, so that an exception leaves nothing of a half-made change behind.
class BackendTransaction {
 public:
  explicit BackendTransaction(BackendConnection& connection);
  ~BackendTransaction();
  BackendTransaction(const BackendTransaction&) = delete;
  BackendTransaction& operator=(const BackendTransaction&) = delete;
  void commit();

 private:
  BackendConnection& connection_;
  bool done_ = false;
};

}  // namespace lite_report
