// The fleet's history: every stored run with each of its numbers, in one SQLite file or in a database on a
// PostgreSQL server (an operand `postgresql://...`). Either carries lite_report's application id and a
// schema version, so that a later lite_report can bring an older file up to date and an older one refuses
// a newer database instead of misreading it. The commands see one Statement and one FleetDatabase; the
// back end behind them (fleet_sqlite.h, fleet_postgres.h, behind the interface of fleet_backend.h) is
// chosen once, by the kind of the operand (database_kind).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/fleet/fleet_backend.h"

namespace lite_report {

// What a database operand names: a PostgreSQL server by its URI ("postgresql://" or "postgres://" in any
// case), a name that reads like a server's but is no URI that lite_report takes (a mistyped one, which is
// refused before SQLite would make a file of that name), or else a SQLite file.
enum class DatabaseKind { file, server, misspelt_server };
DatabaseKind database_kind(const std::string& operand);

class FleetDatabase;

// What an upgrade from schema version `version` does to the stored rows beyond the steps' statements:
// the layers above the database know it (upgrade_stored_rows), and hand it to the database they open.
using StoredRowsUpgrade = void (*)(FleetDatabase& database, int version);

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

class FleetDatabase {
 public:
  // Opens the file or connects to the server and brings the schema to the current version; throws
  // FleetError for a database that is not a fleet database, one newer than this program knows, or one
  // that cannot be opened. Every statement waits up to `lock_wait` for a lock that another connection holds.
  // An upgrade runs `upgrade_rows` after its steps, in the same transaction.
  FleetDatabase(const std::string& operand, OpenMode mode, StoredRowsUpgrade upgrade_rows,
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

// A transaction that writes (BackendTransaction) on the database's connection.
class Transaction : public BackendTransaction {
 public:
  explicit Transaction(FleetDatabase& database) : BackendTransaction(database.connection()) {}
};

}  // namespace lite_report
