/*
 * Opens a fleet database behind one interface: the operand's kind picks a PostgreSQL connection or
 * a SQLite file, then the schema is prepared or upgraded, and a read-only open also begins a
 * reading snapshot that the destructor rolls back. Statement forwards each call to the back end's
 * prepared statement. It turns NaN into NULL on the way in and NULL into NaN on the way out, so
 * callers see one convention on both back ends.
 */
#include "report/fleet/fleet_database.h"

#include <cmath>
#include <string>

#include "report/fleet/fleet_postgres.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_sqlite.h"
#include "report/read/server_uri.h"

namespace lite_report {

DatabaseKind database_kind(const std::string& operand) {
  // A server URI is tested before the misspelling check, so only an operand that is no accepted
  // URI can be refused as misspelt.
  if (is_server_uri(operand)) return DatabaseKind::server;
  if (looks_like_misspelt_server(operand)) return DatabaseKind::misspelt_server;
  return DatabaseKind::file;
}

namespace {

std::unique_ptr<BackendConnection> connect(const std::string& operand, const std::string& shown_name,
                                           OpenMode mode, std::chrono::milliseconds lock_wait) {
  switch (database_kind(operand)) {
    case DatabaseKind::server: {
      // A non-empty refusal stops the connection before anything is sent to the server.
      const std::string refusal = password_refusal(operand);
      if (!refusal.empty()) throw FleetError(refusal);
      return connect_postgres(libpq_uri(operand), shown_name, lock_wait, mode != OpenMode::read_only);
    }
    case DatabaseKind::misspelt_server:
      // Refused here because the SQLite branch below would otherwise open a file of this name.
      throw FleetError(
          shown_name +
          ": neither a SQLite file nor a server's URI: a server is named postgresql://HOST/DATABASE"
          " (or postgres://...)");
    case DatabaseKind::file:
      break;
  }
  return open_sqlite(operand, mode, lock_wait);
}

}  // namespace

Statement::Statement(FleetDatabase& database, const char* sql)
    : statement_(database.connection().prepare(sql)) {}

Statement& Statement::bind(int position, std::int64_t value) {
  statement_->bind_integer(position, value);
  return *this;
}

Statement& Statement::bind(int position, double value) {
  // real() below reads NULL back as NaN, so a missing rate survives the round trip.
  if (std::isnan(value)) {
    statement_->bind_null(position);
  } else {
    statement_->bind_real(position, value);
  }
  return *this;
}

Statement& Statement::bind(int position, const std::string& text) {
  statement_->bind_text(position, text);
  return *this;
}

Statement& Statement::bind_blob(int position, const std::string& bytes) {
  statement_->bind_blob(position, bytes);
  return *this;
}

Statement& Statement::bind(int position, const std::optional<std::string>& text) {
  // An empty optional binds NULL; a present one goes through the plain overloads, so an optional
  // holding NaN is NULL too.
  if (text) return bind(position, *text);
  statement_->bind_null(position);
  return *this;
}

Statement& Statement::bind(int position, const std::optional<double>& value) {
  if (value) return bind(position, *value);
  statement_->bind_null(position);
  return *this;
}

bool Statement::step() { return statement_->step(); }

void Statement::reset() { statement_->reset(); }

void Statement::run() { statement_->run(); }

std::int64_t Statement::integer(int column) const { return statement_->integer(column); }

double Statement::real(int column) const { return is_null(column) ? std::nan("") : statement_->real(column); }

std::string Statement::text(int column) const { return statement_->text(column); }

bool Statement::is_null(int column) const { return statement_->is_null(column); }

// name_ is declared before connection_, so it is already masked when connect receives it for its
// messages.
FleetDatabase::FleetDatabase(const std::string& operand, OpenMode mode, StoredRowsUpgrade upgrade_rows,
                             std::chrono::milliseconds lock_wait)
    : name_(masked_operand(operand)), connection_(connect(operand, name_, mode, lock_wait)) {
  try {
    // The callback captures this, so upgrade_rows works on the whole FleetDatabase inside the
    // upgrade's transaction.
    connection_->prepare_schema(mode, [this, upgrade_rows](int version) { upgrade_rows(*this, version); });
    if (mode == OpenMode::read_only) {
      execute(connection_->begin_reading());
      // Set only after begin_reading succeeded, so the destructor rolls back only a snapshot that
      // was actually opened.
      reading_ = true;
    }
  } catch (const FleetError& error) {
    // Schema and snapshot errors get the masked name in front; errors of connect, raised in the
    // initializer, are not caught here.
    throw FleetError(name_ + ": " + error.what());
  }
}

// A reading snapshot ends without a change to keep.
FleetDatabase::~FleetDatabase() {
  if (reading_) connection_->roll_back_quietly();
}

std::int64_t stored_run_count(FleetDatabase& database) {
  Statement count(database, fleet_sql::run_count);
  count.step();
  return count.integer(0);
}

}  // namespace lite_report
