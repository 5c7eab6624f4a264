#include "report/fleet/fleet_postgres.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "report/fleet/fleet_schema.h"
#include "report/fleet/fleet_sql.h"
#include "report/read/number_text.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

constexpr Oid bytea_type = 17;
constexpr char lock_timeout_state[] = "55P03";
constexpr char insufficient_privilege_state[] = "42501";

// libpq's message on one line: its lines joined by "; ", the level words ("ERROR:", "FATAL:") kept.
std::string one_line(const char* message) {
  std::string line;
  bool line_start = false;
  for (const char* character = message; character != nullptr && *character != '\0'; ++character) {
    if (*character == '\n') {
      line_start = true;
    } else if (!line_start || (*character != ' ' && *character != '\t')) {
      if (line_start && !line.empty()) line += "; ";
      line += *character;
      line_start = false;
    }
  }
  return line.empty() ? "no answer from the server" : line;
}

// Keeps the server's notices off standard error: lite_report prints only its own words.
void ignore_notice(void*, const char*) {}

// A statement's values as libpq takes them: pointers into the statement's own texts, which outlive the call.
struct ParameterValues {
  ParameterValues(const std::vector<std::optional<std::string>>& values,
                  const std::vector<int>& value_formats)
      : formats(value_formats) {
    for (const std::optional<std::string>& value : values) {
      pointers.push_back(value ? value->data() : nullptr);
      lengths.push_back(value ? static_cast<int>(value->size()) : 0);
    }
  }
  int count() const { return static_cast<int>(pointers.size()); }

  std::vector<const char*> pointers;
  std::vector<int> lengths;
  const std::vector<int>& formats;
};

// How many statements are sent ahead before their answers are read: the answers wait in the socket's
// buffers, which must not fill while this side still sends.
constexpr int most_sent_ahead = 256;

class PostgresConnection : public BackendConnection {
 public:
  PostgresConnection(PGconn* connection, std::chrono::milliseconds lock_wait)
      : connection_(connection), lock_wait_(lock_wait) {}
  ~PostgresConnection() override { PQfinish(connection_); }

  FleetBackend backend() const override { return FleetBackend::postgres; }
  std::unique_ptr<BackendStatement> prepare(const char* sql) override;
  void execute(const char* sql, const char* what) override {
    collect_sent();
    PGresult* result = PQexec(connection_, sql);
    check(result, what);
    PQclear(result);
  }
  void roll_back_quietly() override {
    try {
      collect_sent();
    } catch (const FleetError&) {
      // The statements sent ahead are rolled back with the rest.
    }
    PQclear(PQexec(connection_, fleet_sql::roll_back));
  }
  const char* begin_writing() const override { return fleet_sql::server_begin_writing; }
  const char* begin_reading() const override { return fleet_sql::server_begin_reading; }
  void prepare_schema(OpenMode mode, const std::function<void(int)>& upgrade_rows) override;

  // Throws (and frees `result`) unless it holds a finished command or rows.
  void check(PGresult* result, const std::string& what) const {
    const ExecStatusType status = PQresultStatus(result);
    if (result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return;
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // A statement sent ahead has its own message; the connection's is that of its latest answer.
    const char* own_message = result != nullptr ? PQresultErrorMessage(result) : "";
    // A server that stopped, or a connection cut, refused nothing: the connection is gone.
    const std::string failed =
        PQstatus(connection_) == CONNECTION_BAD ? "the connection to the server was lost" : what;
    std::string message =
        failed + ": " + one_line(*own_message != '\0' ? own_message : PQerrorMessage(connection_));
    if (state != nullptr && std::string(state) == lock_timeout_state) {
      message += " (another session held a lock for longer than the " +
                 format_double(static_cast<double>(lock_wait_.count()) / 1000.0) +
                 " s that this command waits)";
    }
    const bool refused_right = state != nullptr && std::string(state) == insufficient_privilege_state;
    PQclear(result);
    if (refused_right) throw FleetRefusal(message);
    throw FleetError(message);
  }
  PGconn* handle() const { return connection_; }
  const std::string& prepared_name(const std::string& sql);
  void send(const std::string& name, const ParameterValues& values);
  void collect_sent(PGresult** rows = nullptr);

 private:
  PGconn* connection_;
  std::chrono::milliseconds lock_wait_;
  // Statements sent in pipeline mode whose answers are not read yet.
  int sent_count_ = 0;
  // Each statement's text, prepared once on this connection, to the name the server knows it by.
  std::unordered_map<std::string, std::string> prepared_names_;
};

// The name under which `sql` is prepared on the server, preparing it on first use: a statement run
// again (one per row a store writes) is then parsed and planned by the server only once.
const std::string& PostgresConnection::prepared_name(const std::string& sql) {
  const auto known = prepared_names_.find(sql);
  if (known != prepared_names_.end()) return known->second;
  collect_sent();
  const std::string name = "lite_report_" + std::to_string(prepared_names_.size() + 1);
  PGresult* result = PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr);
  check(result, "the database refused a step");
  PQclear(result);
  return prepared_names_.emplace(sql, name).first->second;
}

// Sends statement `name` without waiting for its answer, in libpq's pipeline mode; the answers are read
// by collect_sent, before any statement whose answer is waited for.
void PostgresConnection::send(const std::string& name, const ParameterValues& values) {
  if (sent_count_ >= most_sent_ahead) collect_sent();
  if (PQpipelineStatus(connection_) == PQ_PIPELINE_OFF && PQenterPipelineMode(connection_) != 1) {
    check(nullptr, "the database refused a step");
  }
  const int sent = PQsendQueryPrepared(connection_, name.c_str(), values.count(), values.pointers.data(),
                                       values.lengths.data(), values.formats.data(), 0);
  if (sent == 1) {
    ++sent_count_;
    return;
  }
  collect_sent();
  check(nullptr, "the database refused a step");
}

// Reads the answers to the statements sent ahead and leaves pipeline mode; throws the first refusal. The
// statements after a refused one are not run: the server skips them up to the sync.
// The rows of the last statement sent ahead that returns rows are kept in `rows` where it is given (the
// caller frees them), else dropped.
void PostgresConnection::collect_sent(PGresult** rows) {
  if (PQpipelineStatus(connection_) == PQ_PIPELINE_OFF) return;
  const bool synced = PQpipelineSync(connection_) == 1;
  PGresult* refusal = nullptr;
  // Each statement's answer ends with a null result.
  for (int unanswered = sent_count_; unanswered > 0;) {
    PGresult* result = PQgetResult(connection_);
    if (result == nullptr) {
      --unanswered;
    } else if (rows != nullptr && PQresultStatus(result) == PGRES_TUPLES_OK) {
      PQclear(*rows);
      *rows = result;
    } else if (refusal == nullptr && PQresultStatus(result) != PGRES_COMMAND_OK &&
               PQresultStatus(result) != PGRES_TUPLES_OK) {
      refusal = result;
    } else {
      PQclear(result);
    }
  }
  if (synced) PQclear(PQgetResult(connection_));  // the sync's own answer
  sent_count_ = 0;
  const bool left = PQexitPipelineMode(connection_) == 1;
  if (refusal != nullptr) check(refusal, "the database refused a step");
  if (!synced || !left) check(nullptr, "the database refused a step");
}

// A statement with its values as text (bytes in binary), run when first stepped; its rows read as text.
class PostgresStatement : public BackendStatement {
 public:
  PostgresStatement(PostgresConnection& connection, const char* sql)
      : connection_(connection), sql_(fleet_sql::server_form(sql)) {}
  ~PostgresStatement() override { PQclear(result_); }

  void bind_integer(int position, std::int64_t value) override { set(position, std::to_string(value), 0); }
  void bind_real(int position, double value) override { set(position, exact_double_text(value), 0); }
  void bind_text(int position, const std::string& text) override { set(position, text, 0); }
  void bind_blob(int position, const std::string& bytes) override { set(position, bytes, 1); }
  void bind_null(int position) override { set(position, std::nullopt, 0); }
  bool step() override;
  void run() override {
    reset();
    connection_.send(connection_.prepared_name(sql_), ParameterValues(values_, formats_));
  }
  void reset() override {
    PQclear(result_);
    result_ = nullptr;
  }
  std::int64_t integer(int column) const override { return std::strtoll(value(column), nullptr, 10); }
  double real(int column) const override { return std::strtod(value(column), nullptr); }
  std::string text(int column) const override;
  bool is_null(int column) const override { return PQgetisnull(result_, row_, column) != 0; }

 private:
  void set(int position, std::optional<std::string> value, int format) {
    const auto index = static_cast<std::size_t>(position - 1);
    if (values_.size() <= index) {
      values_.resize(index + 1);
      formats_.resize(index + 1);
    }
    values_[index] = std::move(value);
    formats_[index] = format;
  }
  const char* value(int column) const { return PQgetvalue(result_, row_, column); }

  PostgresConnection& connection_;
  std::string sql_;
  std::vector<std::optional<std::string>> values_;
  std::vector<int> formats_;
  PGresult* result_ = nullptr;
  int row_ = 0;
};

bool PostgresStatement::step() {
  if (result_ != nullptr) return ++row_ < PQntuples(result_);
  const std::string& name = connection_.prepared_name(sql_);
  connection_.collect_sent();
  const ParameterValues parameters(values_, formats_);
  PGresult* result =
      PQexecPrepared(connection_.handle(), name.c_str(), parameters.count(), parameters.pointers.data(),
                     parameters.lengths.data(), parameters.formats.data(), 0);
  connection_.check(result, "the database refused a step");
  result_ = result;
  row_ = 0;
  return row_ < PQntuples(result_);
}

// Text as it is; bytes come as PostgreSQL's hex text ("\x4c49...") and are turned back into bytes.
std::string PostgresStatement::text(int column) const {
  const char* text = value(column);
  const auto length = static_cast<std::size_t>(PQgetlength(result_, row_, column));
  if (PQftype(result_, column) != bytea_type) return std::string(text, length);
  std::size_t byte_count = 0;
  unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &byte_count);
  if (bytes == nullptr) throw FleetError("the server sent bytes that cannot be read");
  std::string content(reinterpret_cast<const char*>(bytes), byte_count);
  PQfreemem(bytes);
  return content;
}

std::unique_ptr<BackendStatement> PostgresConnection::prepare(const char* sql) {
  return std::make_unique<PostgresStatement>(*this, sql);
}

PGconn* open_connection(const std::string& uri) {
  // libpq takes the wait from the URI, else from a service file, else from PGCONNECT_TIMEOUT: the fleet's
  // wait goes in as PGCONNECT_TIMEOUT where that is not set, so that each of the three still overrides it.
  // A key of our own would override the service file's.
  const std::string wait = std::to_string(fleet_connect_wait.count());
  if (setenv("PGCONNECT_TIMEOUT", wait.c_str(), 0) != 0) throw FleetError("cannot set the connection's wait");
  std::vector<const char*> keys{"fallback_application_name"};
  std::vector<const char*> values{"lite_report"};
  keys.insert(keys.end(), {"dbname", nullptr});
  values.insert(values.end(), {uri.c_str(), nullptr});
  return PQconnectdbParams(keys.data(), values.data(), 1);
}

// Whether the server turned a connection away only for now: all its connections are taken, or it is
// starting up or recovering. The server's own words (in its messages' language, English by default).
bool turned_away_for_now(const std::string& message) {
  for (const char* words :
       {"too many clients", "remaining connection slots are reserved", "the database system is starting up",
        "the database system is not yet accepting"}) {
    if (message.find(words) != std::string::npos) return true;
  }
  return false;
}

// Connects, trying again while the server turns the connection away for now, after a pause that doubles
// from 50 ms up to 2 s and is drawn at random up to that (so that many jobs turned away together come back
// apart), until `patience` has passed.
PGconn* open_connection_patiently(const std::string& uri, std::chrono::milliseconds patience) {
  using clock = std::chrono::steady_clock;
  const clock::time_point give_up = clock::now() + patience;
  std::minstd_rand random(static_cast<unsigned>(std::random_device{}()));
  std::chrono::milliseconds pause{50};
  for (;;) {
    PGconn* handle = open_connection(uri);
    if (handle == nullptr || PQstatus(handle) == CONNECTION_OK ||
        !turned_away_for_now(PQerrorMessage(handle)) || clock::now() + pause > give_up)
      return handle;
    PQfinish(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % pause.count()));
    pause = std::min(pause * 2, std::chrono::milliseconds(2000));
  }
}

}  // namespace

ServerStore call_store_function(BackendConnection& server, const std::string& bytes,
                                const std::string& document, bool in_a_transaction_of_its_own) {
  auto& connection = static_cast<PostgresConnection&>(server);
  const std::string call = connection.prepared_name(fleet_sql::server_form(fleet_sql::call_store_function));
  const std::vector<std::string> around =
      in_a_transaction_of_its_own
          ? std::vector<std::string>{connection.prepared_name(fleet_sql::store_begin),
                                     connection.prepared_name(fleet_sql::store_share_fleet_lock),
                                     connection.prepared_name(fleet_sql::commit)}
          : std::vector<std::string>{};
  const std::vector<std::optional<std::string>> values{bytes, document};
  const std::vector<int> formats{1, 0};
  if (in_a_transaction_of_its_own) {
    connection.send(around[0], ParameterValues({}, {}));
    connection.send(around[1], ParameterValues({}, {}));
  }
  connection.send(call, ParameterValues(values, formats));
  if (in_a_transaction_of_its_own) connection.send(around[2], ParameterValues({}, {}));
  PGresult* rows = nullptr;
  try {
    connection.collect_sent(&rows);
  } catch (const FleetError&) {
    PQclear(rows);
    // The explicit transaction that a refused statement left open.
    if (in_a_transaction_of_its_own) connection.roll_back_quietly();
    throw;
  }
  const std::unique_ptr<PGresult, void (*)(PGresult*)> answer(rows, PQclear);
  if (rows == nullptr || PQntuples(rows) != 1) throw FleetError("the database gave no answer to a store");
  ServerStore store{PQgetvalue(rows, 0, 0), std::strtoll(PQgetvalue(rows, 0, 1), nullptr, 10),
                    PQgetvalue(rows, 0, 2), std::nullopt};
  if (PQgetisnull(rows, 0, 3) == 0) store.attempt = std::strtoll(PQgetvalue(rows, 0, 3), nullptr, 10);
  return store;
}

std::unique_ptr<BackendConnection> connect_postgres(const std::string& uri, const std::string& shown_name,
                                                    std::chrono::milliseconds lock_wait, bool writes) {
  PGconn* handle = open_connection_patiently(uri, lock_wait);
  if (handle == nullptr) throw FleetError("cannot connect to the database " + shown_name + ": out of memory");
  auto connection = std::make_unique<PostgresConnection>(handle, lock_wait);
  if (PQstatus(handle) != CONNECTION_OK) {
    throw FleetError("cannot connect to the database " + shown_name + ": " +
                     one_line(PQerrorMessage(handle)));
  }
  PQsetNoticeProcessor(handle, ignore_notice, nullptr);
  const std::chrono::milliseconds idle_limit = writes ? fleet_idle_limit : std::chrono::milliseconds(0);
  connection->execute(fleet_sql::postgres_session(lock_wait.count(), idle_limit.count()).c_str(),
                      "the server refused the session's settings");
  return connection;
}

namespace {

// The application id and schema version that fleet_schema holds; none in a database without the table.
std::optional<std::pair<int, int>> postgres_stamp(BackendConnection& connection) {
  const std::unique_ptr<BackendStatement> present = connection.prepare(fleet_sql::postgres_schema_present);
  if (!present->step() || present->text(0) != "t") return std::nullopt;
  const std::unique_ptr<BackendStatement> stamp = connection.prepare(fleet_sql::postgres_schema_stamp);
  if (!stamp->step()) return std::pair<int, int>{0, 0};
  return std::pair<int, int>{static_cast<int>(stamp->integer(0)), static_cast<int>(stamp->integer(1))};
}

// Whether the connecting role may make tables where the fleet's go; the writer and the reader may not, so
// that only the owner's first store makes them.
bool may_make_tables(BackendConnection& connection) {
  const std::unique_ptr<BackendStatement> privilege = connection.prepare(fleet_sql::postgres_may_make_tables);
  return privilege->step() && privilege->text(0) == "t";
}

constexpr char no_fleet_tables[] =
    "the database has no fleet tables yet, and this role cannot make them: the owner's first"
    " `lite_report store` makes them";

// Throws for a database without fleet_schema that holds tables of another program: it is not an empty
// database that store would make a fleet of, and its tables are not the fleet's.
void refuse_foreign_tables(BackendConnection& connection) {
  const std::unique_ptr<BackendStatement> tables = connection.prepare(fleet_sql::postgres_tables_present);
  if (!tables->step() || tables->integer(0) == 0) return;
  const std::int64_t count = tables->integer(0);
  throw FleetError("not a lite_report fleet database: it holds " + std::to_string(count) +
                   (count == 1 ? " table" : " tables") + " of another program (" +
                   printable(tables->text(1)) + (count == 1 ? "" : ", ...") + ") and no fleet_schema");
}

// The oldest schema version that a store brings up to date on a server.
constexpr int oldest_upgradable_server_version = first_server_step + 1;

// Throws for a database this program cannot use as it is; `upgrading`: a writing command (store, retire,
// alias), which brings a database of an older version it knows up to date.
void check_postgres_stamp(const std::pair<int, int>& stamp, bool upgrading) {
  if (stamp.first != fleet_application_id) {
    throw FleetError("not a lite_report fleet database (application id " + std::to_string(stamp.first) + ")");
  }
  refuse_unknown_schema_version(stamp.second);
  if (stamp.second < oldest_upgradable_server_version) {
    throw FleetError("the fleet database has schema version " + std::to_string(stamp.second) +
                     ", which this lite_report cannot bring up to date on a server");
  }
  if (stamp.second < fleet_schema_version && !upgrading) {
    throw FleetError("the fleet database has schema version " + std::to_string(stamp.second) +
                     ": the first store, retire or alias of its owner brings it up to date");
  }
}

// Takes a server's database through the steps from schema version `version` on, then makes the store
// function of the tables as they are now, within the caller's transaction. A step that changes no table
// (the one to version 6) is no statement for the server.
void take_server_steps(BackendConnection& connection, int version) {
  for (int step = version; step < fleet_schema_version; ++step) {
    if (*schema_steps[step].server != '\0')
      connection.execute(schema_steps[step].server, "the database refused a change");
  }
  connection.execute(fleet_sql::postgres_store_function().c_str(), "the database refused a change");
}

void stamp_current_version(BackendConnection& connection) {
  connection.execute(fleet_sql::postgres_stamp(fleet_application_id, fleet_schema_version).c_str(),
                     "the database refused a change");
}

// Brings a server's database of an older version up to date, within the caller's transaction: the steps
// after its version, the store function, and what the layers above do to the stored rows.
void upgrade_postgres_schema(BackendConnection& connection, int version,
                             const std::function<void(int)>& upgrade_rows) {
  if (version >= fleet_schema_version) return;
  take_server_steps(connection, version);
  upgrade_rows(version);
  stamp_current_version(connection);
}

}  // namespace

void PostgresConnection::prepare_schema(OpenMode mode, const std::function<void(int)>& upgrade_rows) {
  if (mode != OpenMode::create_if_missing) {
    const std::optional<std::pair<int, int>> stamp = postgres_stamp(*this);
    if (!stamp) refuse_foreign_tables(*this);
    if (!stamp && !may_make_tables(*this)) throw FleetError(no_fleet_tables);
    if (!stamp) throw FleetError("an empty database: `lite_report store` makes a fleet database");
    // retire and alias write, and bring an older database up to date as store does; the readers never.
    check_postgres_stamp(*stamp, mode == OpenMode::existing_only);
    if (stamp->second == fleet_schema_version) return;
  }
  // A fleet database whose tables are up to date is checked without a lock: the fleet's lock taken alone
  // would wait for every store under way, and hold off every store that comes after. An older one is
  // brought up to date under the lock below.
  if (const std::optional<std::pair<int, int>> stamp = postgres_stamp(*this);
      stamp && stamp->second >= fleet_schema_version) {
    return check_postgres_stamp(*stamp, false);
  }
  // Under the write lock, so that two first stores make the tables once, and upgrade them once.
  BackendTransaction transaction(*this);
  if (const std::optional<std::pair<int, int>> stamp = postgres_stamp(*this)) {
    check_postgres_stamp(*stamp, true);
    upgrade_postgres_schema(*this, stamp->second, upgrade_rows);
  } else {
    if (mode != OpenMode::create_if_missing)
      throw FleetError("an empty database: `lite_report store` makes a fleet database");
    refuse_foreign_tables(*this);
    if (!may_make_tables(*this)) throw FleetError(no_fleet_tables);
    take_server_steps(*this, first_server_step);
    stamp_current_version(*this);
  }
  transaction.commit();
}

}  // namespace lite_report
