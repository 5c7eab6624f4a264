#include "report/fleet/fleet_database.h"

#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_summary.h"

#include <cmath>
#include <memory>
#include <string>

namespace lite_report {
namespace {

[[noreturn]] void fail(sqlite3* connection, const std::string& what) {
  throw FleetError(what + ": " + sqlite3_errmsg(connection), sqlite3_errcode(connection));
}

int pragma_value(FleetDatabase& database, const char* sql) {
  Statement pragma(database.connection(), sql);
  pragma.step();
  return static_cast<int>(pragma.integer(0));
}

bool has_tables(FleetDatabase& database) {
  Statement count(database.connection(), fleet_sql::schema_object_count);
  count.step();
  return count.integer(0) > 0;
}

// The tables, indexes and their SQL, one line each in a fixed order.
std::string schema_text(sqlite3* connection) {
  Statement rows(connection, fleet_sql::schema_objects);
  std::string text;
  while (rows.step())
    text += rows.text(0) + '|' + rows.text(1) + '|' + rows.text(2) + '|' + rows.text(3) + '\n';
  return text;
}

// Whether the open file holds exactly the tables that the upgrade steps make for `version`: a fleet
// database whose application id was lost (copied table by table, say), told apart from another
// program's file that happens to carry a user version.
bool holds_fleet_schema(FleetDatabase& database, int version) {
  if (version < 1 || version > fleet_schema_version) return false;
  sqlite3* opened = nullptr;
  const int status = sqlite3_open(":memory:", &opened);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> fresh(opened, sqlite3_close);
  if (status != SQLITE_OK) fail(fresh.get(), "cannot make a database in memory");
  for (int step = 0; step < version; ++step) {
    if (sqlite3_exec(fresh.get(), fleet_sql::upgrade_steps[step], nullptr, nullptr, nullptr) != SQLITE_OK)
      fail(fresh.get(), "cannot make the fleet's tables in memory");
  }
  return schema_text(fresh.get()) == schema_text(database.connection());
}

}  // namespace

Statement::Statement(sqlite3* connection, const char* sql) : connection_(connection) {
  if (sqlite3_prepare_v2(connection, sql, -1, &statement_, nullptr) != SQLITE_OK)
    fail(connection, "cannot read the database");
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int position, std::int64_t value) {
  sqlite3_bind_int64(statement_, position, value);
  return *this;
}

Statement& Statement::bind(int position, double value) {
  if (std::isnan(value)) {
    sqlite3_bind_null(statement_, position);
  } else {
    sqlite3_bind_double(statement_, position, value);
  }
  return *this;
}

Statement& Statement::bind(int position, const std::string& text) {
  sqlite3_bind_text(statement_, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_blob(int position, const std::string& bytes) {
  sqlite3_bind_blob(statement_, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int position, const std::optional<std::string>& text) {
  if (text) return bind(position, *text);
  sqlite3_bind_null(statement_, position);
  return *this;
}

Statement& Statement::bind(int position, const std::optional<double>& value) {
  if (value) return bind(position, *value);
  sqlite3_bind_null(statement_, position);
  return *this;
}

bool Statement::step() {
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  fail(connection_, "the database refused a step");
}

void Statement::reset() { sqlite3_reset(statement_); }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const {
  return is_null(column) ? std::nan("") : sqlite3_column_double(statement_, column);
}

std::string Statement::text(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  return std::string(bytes != nullptr ? bytes : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

namespace {

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::create_if_missing:
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case OpenMode::existing_only:
      return SQLITE_OPEN_READWRITE;
    case OpenMode::read_only:
      return SQLITE_OPEN_READONLY;
  }
  return SQLITE_OPEN_READONLY;
}

}  // namespace

FleetDatabase::FleetDatabase(const std::string& path, OpenMode mode, std::chrono::milliseconds lock_wait)
    : path_(path) {
  const int flags = open_flags(mode);
  if (sqlite3_open_v2(path.c_str(), &connection_, flags, nullptr) != SQLITE_OK) {
    const std::string reason = connection_ != nullptr ? sqlite3_errmsg(connection_) : "out of memory";
    sqlite3_close(connection_);
    throw FleetError("cannot open the database " + path + ": " + reason);
  }
  try {
    sqlite3_busy_timeout(connection_, static_cast<int>(lock_wait.count()));
    execute(fleet_sql::enforce_foreign_keys);
    bring_schema_up_to_date(mode);
  } catch (const FleetError& error) {
    sqlite3_close(connection_);
    throw FleetError(path + ": " + error.what(), error.sqlite_code());
  }
}

FleetDatabase::~FleetDatabase() { sqlite3_close(connection_); }

void FleetDatabase::execute(const char* sql) {
  if (sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    fail(connection_, "the database refused a change");
}

// The schema version of the open file, after making sure that this program can read it at all.
int FleetDatabase::readable_version(OpenMode mode) {
  const int application_id = pragma_value(*this, fleet_sql::application_id);
  const int version = pragma_value(*this, fleet_sql::schema_version);
  // A file without the application id is a fleet database only while it is empty or holds the fleet's
  // tables exactly.
  if (application_id == 0 && (version == 0 ? has_tables(*this) : !holds_fleet_schema(*this, version))) {
    throw FleetError("a SQLite database of another program, not a lite_report fleet database");
  }
  if (application_id != 0 && application_id != fleet_application_id) {
    throw FleetError("not a lite_report fleet database (application id " + std::to_string(application_id) +
                     ")");
  }
  if (version > fleet_schema_version) {
    throw FleetError("the fleet database has schema version " + std::to_string(version) +
                     ", newer than version " + std::to_string(fleet_schema_version) +
                     " that this lite_report reads: use a newer lite_report");
  }
  if (version == 0 && mode != OpenMode::create_if_missing) {
    throw FleetError("an empty database: `lite_report store` makes a fleet database");
  }
  return version;
}

// A file of the current version is only read where the command does not store, and by store where it
// carries the application id; an older one, or one of the fleet's tables without the id, is brought up to
// date (and given the id) by a writing command in place, and by a reading one in a private copy.
void FleetDatabase::bring_schema_up_to_date(OpenMode mode) {
  const bool current = readable_version(mode) == fleet_schema_version;
  if (current && (mode != OpenMode::create_if_missing ||
                  pragma_value(*this, fleet_sql::application_id) == fleet_application_id)) {
    return;
  }
  if (mode == OpenMode::read_only) read_from_private_copy();
  upgrade(mode);
}

// The file's pages copied into a private temporary database (on disk, so that a large history does not
// have to fit in memory; SQLite deletes it when the connection closes), which then stands for the file.
void FleetDatabase::read_from_private_copy() {
  sqlite3* opened = nullptr;
  const int status = sqlite3_open("", &opened);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(opened, sqlite3_close);
  if (status != SQLITE_OK) fail(copy.get(), "cannot make a private copy to upgrade");
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", connection_, "main");
  if (backup == nullptr) fail(copy.get(), "cannot copy the database to upgrade it");
  sqlite3_backup_step(backup, -1);
  if (sqlite3_backup_finish(backup) != SQLITE_OK) fail(copy.get(), "cannot copy the database to upgrade it");
  sqlite3_close(connection_);
  connection_ = copy.release();
  execute(fleet_sql::enforce_foreign_keys);
}

// Brings the open database to the current version under a write lock, after checking again what another
// process may have done meanwhile.
void FleetDatabase::upgrade(OpenMode mode) {
  Transaction transaction(*this);
  const int version = readable_version(mode);
  for (int step = version; step < fleet_schema_version; ++step) execute(fleet_sql::upgrade_steps[step]);
  // The host rates and summaries came with version 2: an older file's are made from its numbers.
  if (version < 2) rebuild_derived_tables(*this);
  execute(fleet_sql::stamp(fleet_application_id, fleet_schema_version).c_str());
  transaction.commit();
}

std::int64_t stored_run_count(FleetDatabase& database) {
  Statement count(database.connection(), fleet_sql::run_count);
  count.step();
  return count.integer(0);
}

Transaction::Transaction(FleetDatabase& database) : database_(database) {
  database_.execute(fleet_sql::begin_writing);
}

Transaction::~Transaction() {
  if (!done_) sqlite3_exec(database_.connection(), fleet_sql::roll_back, nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  database_.execute(fleet_sql::commit);
  done_ = true;
}

}  // namespace lite_report
