#include "report/fleet/fleet_sqlite.h"

#include <sqlite3.h>
#include <sys/vfs.h>

#include <functional>

#include "report/fleet/fleet_schema.h"
#include "report/fleet/fleet_sql.h"
#include "report/read/number_text.h"

namespace lite_report {
namespace {

// The file systems that clusters share, on which SQLite's locks of a write-ahead log do not hold: the log's
// index lives in memory that only one machine's processes share.
constexpr long shared_file_systems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x19830326,  // BeeGFS
    0x00C36400,  // CephFS
    0x65735546,  // FUSE
    0x01021997,  // 9P
    0x5346414F,  // AFS
};

bool on_local_disk(const std::string& path) {
  struct statfs file_system {};
  if (statfs(path.c_str(), &file_system) != 0) return false;
  for (long shared : shared_file_systems) {
    if (static_cast<long>(file_system.f_type) == shared) return false;
  }
  return true;
}

class SqliteStatement;

class SqliteConnection : public BackendConnection {
 public:
  SqliteConnection(sqlite3* connection, std::chrono::milliseconds lock_wait)
      : connection_(connection), lock_wait_(lock_wait) {}
  ~SqliteConnection() override { sqlite3_close(connection_); }

  FleetBackend backend() const override { return FleetBackend::sqlite; }
  std::unique_ptr<BackendStatement> prepare(const char* sql) override;
  void execute(const char* sql, const char* what) override {
    if (sqlite3_exec(connection_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(what);
  }
  void roll_back_quietly() override {
    sqlite3_exec(connection_, fleet_sql::roll_back, nullptr, nullptr, nullptr);
  }
  const char* begin_writing() const override { return fleet_sql::file_begin_writing; }
  const char* begin_reading() const override { return fleet_sql::file_begin_reading; }
  void prepare_schema(OpenMode mode, const std::function<void(int)>& upgrade_rows) override;

  // Throws what failed with SQLite's words; a lock waited for in vain also says who held it.
  [[noreturn]] void fail(const std::string& what) const {
    std::string message = what + ": " + sqlite3_errmsg(connection_);
    if (sqlite3_errcode(connection_) == SQLITE_BUSY) message += lock_holder_note();
    throw FleetError(message);
  }

  sqlite3* handle() const { return connection_; }
  void replace_with_private_copy();

 private:
  // In write-ahead-log mode only another writer takes the lock that a writer waits for; in the journal's
  // mode a reader holds it too.
  std::string lock_holder_note() const {
    const std::string wait = format_double(static_cast<double>(lock_wait_.count()) / 1000.0);
    if (in_write_ahead_log_mode()) {
      return " (another writer held its lock for longer than the " + wait + " s that store waits)";
    }
    return " (another process, reading or writing, held a lock on the file for longer than the " + wait +
           " s that lite_report waits; a file on a shared file system is kept without a write-ahead log,"
           " where readers hold writers off)";
  }
  bool in_write_ahead_log_mode() const;

  sqlite3* connection_;
  std::chrono::milliseconds lock_wait_;
};

class SqliteStatement : public BackendStatement {
 public:
  SqliteStatement(const SqliteConnection& connection, const char* sql) : connection_(connection) {
    if (sqlite3_prepare_v2(connection.handle(), sql, -1, &statement_, nullptr) != SQLITE_OK)
      connection.fail("cannot read the database");
  }
  ~SqliteStatement() override { sqlite3_finalize(statement_); }

  void bind_integer(int position, std::int64_t value) override {
    sqlite3_bind_int64(statement_, position, value);
  }
  void bind_real(int position, double value) override { sqlite3_bind_double(statement_, position, value); }
  void bind_text(int position, const std::string& text) override {
    sqlite3_bind_text(statement_, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind_blob(int position, const std::string& bytes) override {
    sqlite3_bind_blob(statement_, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  void bind_null(int position) override { sqlite3_bind_null(statement_, position); }
  bool step() override {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    connection_.fail("the database refused a step");
  }
  void reset() override { sqlite3_reset(statement_); }
  std::int64_t integer(int column) const override { return sqlite3_column_int64(statement_, column); }
  double real(int column) const override { return sqlite3_column_double(statement_, column); }
  std::string text(int column) const override {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return std::string(bytes != nullptr ? bytes : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }
  bool is_null(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  const SqliteConnection& connection_;
  sqlite3_stmt* statement_ = nullptr;
};

std::unique_ptr<BackendStatement> SqliteConnection::prepare(const char* sql) {
  return std::make_unique<SqliteStatement>(*this, sql);
}

// Read without SqliteStatement, whose failure would ask again: a mode that cannot be read counts as not.
bool SqliteConnection::in_write_ahead_log_mode() const {
  bool write_ahead_log = false;
  const auto note_mode = [](void* found, int, char** values, char**) {
    *static_cast<bool*>(found) = values[0] != nullptr && std::string(values[0]) == "wal";
    return 0;
  };
  sqlite3_exec(connection_, fleet_sql::journal_mode, note_mode, &write_ahead_log, nullptr);
  return write_ahead_log;
}

// What a connection opened in `mode` may do with the file.
int access_flags(OpenMode mode) {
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

// A connection serves one thread only: without its mutex, each of the millions of calls that a page or a
// history makes to read a row no longer takes and gives back a lock.
int open_flags(OpenMode mode) { return SQLITE_OPEN_NOMUTEX | access_flags(mode); }

// The file's pages copied into a private temporary database (on disk, so that a large history does not
// have to fit in memory; SQLite deletes it when the connection closes), which then stands for the file.
void SqliteConnection::replace_with_private_copy() {
  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2("", &opened, open_flags(OpenMode::create_if_missing), nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> copy(opened, sqlite3_close);
  if (status != SQLITE_OK) throw FleetError("cannot make a private copy to upgrade");
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", connection_, "main");
  if (backup == nullptr)
    throw FleetError(std::string("cannot copy the database to upgrade it: ") + sqlite3_errmsg(copy.get()));
  sqlite3_backup_step(backup, -1);
  if (sqlite3_backup_finish(backup) != SQLITE_OK)
    throw FleetError(std::string("cannot copy the database to upgrade it: ") + sqlite3_errmsg(copy.get()));
  sqlite3_close(connection_);
  connection_ = copy.release();
  execute(fleet_sql::enforce_foreign_keys, "the database refused a change");
}

int pragma_value(BackendConnection& connection, const char* sql) {
  const std::unique_ptr<BackendStatement> pragma = connection.prepare(sql);
  pragma->step();
  return static_cast<int>(pragma->integer(0));
}

bool has_tables(BackendConnection& connection) {
  const std::unique_ptr<BackendStatement> count = connection.prepare(fleet_sql::schema_object_count);
  count->step();
  return count->integer(0) > 0;
}

// The tables, indexes and their SQL, one line each in a fixed order.
std::string schema_text(BackendConnection& connection) {
  const std::unique_ptr<BackendStatement> rows = connection.prepare(fleet_sql::schema_objects);
  std::string text;
  while (rows->step())
    text += rows->text(0) + '|' + rows->text(1) + '|' + rows->text(2) + '|' + rows->text(3) + '\n';
  return text;
}

// Whether the open file holds exactly the tables that the upgrade steps make for `version`: a fleet
// database whose application id was lost (copied table by table, say), told apart from another
// program's file that happens to carry a user version.
bool holds_fleet_schema(BackendConnection& connection, int version) {
  if (version < 1 || version > fleet_schema_version) return false;
  const std::unique_ptr<BackendConnection> fresh =
      open_sqlite(":memory:", OpenMode::create_if_missing, std::chrono::milliseconds(0));
  for (int step = 0; step < version; ++step)
    fresh->execute(schema_steps[step].file, "cannot make the fleet's tables in memory");
  return schema_text(*fresh) == schema_text(connection);
}

// The schema version of the open file, after making sure that this program can read it at all.
int readable_version(BackendConnection& connection, OpenMode mode) {
  const int application_id = pragma_value(connection, fleet_sql::application_id);
  const int version = pragma_value(connection, fleet_sql::schema_version);
  // A file without the application id is a fleet database only while it is empty or holds the fleet's
  // tables exactly.
  if (application_id == 0 &&
      (version == 0 ? has_tables(connection) : !holds_fleet_schema(connection, version))) {
    throw FleetError("a SQLite database of another program, not a lite_report fleet database");
  }
  if (application_id != 0 && application_id != fleet_application_id) {
    throw FleetError("not a lite_report fleet database (application id " + std::to_string(application_id) +
                     ")");
  }
  refuse_unknown_schema_version(version);
  if (version == 0 && mode != OpenMode::create_if_missing) {
    throw FleetError("an empty database: `lite_report store` makes a fleet database");
  }
  return version;
}

// Keeps a file that store opens on a local disk in write-ahead-log mode; the mode stays with the file.
void use_write_ahead_log(SqliteConnection& connection, const std::string& path) {
  if (path == ":memory:" || !on_local_disk(path)) return;
  SqliteStatement set(connection, fleet_sql::write_ahead_log);
  set.step();
}

}  // namespace

std::unique_ptr<BackendConnection> open_sqlite(const std::string& path, OpenMode mode,
                                               std::chrono::milliseconds lock_wait) {
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, open_flags(mode), nullptr) != SQLITE_OK) {
    const std::string reason = handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
    sqlite3_close(handle);
    throw FleetError("cannot open the database " + path + ": " + reason);
  }
  auto connection = std::make_unique<SqliteConnection>(handle, lock_wait);
  sqlite3_busy_timeout(handle, static_cast<int>(lock_wait.count()));
  connection->execute(fleet_sql::enforce_foreign_keys, "the database refused a change");
  if (mode == OpenMode::create_if_missing) use_write_ahead_log(*connection, path);
  return connection;
}

// A file of the current version is only read where the command does not store, and by store where it
// carries the application id; an older one, or one of the fleet's tables without the id, is brought up to
// date (and given the id) by a writing command in place, and by a reading one in a private copy; under a
// write lock, after checking again what another process may have done meanwhile.
void SqliteConnection::prepare_schema(OpenMode mode, const std::function<void(int)>& upgrade_rows) {
  const bool current = readable_version(*this, mode) == fleet_schema_version;
  if (current && (mode != OpenMode::create_if_missing ||
                  pragma_value(*this, fleet_sql::application_id) == fleet_application_id)) {
    return;
  }
  if (mode == OpenMode::read_only) replace_with_private_copy();
  BackendTransaction transaction(*this);
  const int version = readable_version(*this, mode);
  for (int step = version; step < fleet_schema_version; ++step)
    execute(schema_steps[step].file, "the database refused a change");
  upgrade_rows(version);
  execute(fleet_sql::stamp(fleet_application_id, fleet_schema_version).c_str(),
          "the database refused a change");
  transaction.commit();
}

}  // namespace lite_report
