// The fleet's write lock on a server, run under tests/support/postgres_server.sh (PG_FLEET_URI names the
// server's fleet database, its password in PGPASSFILE). Another writer that holds the lock for longer than
// store waits: store names the database and every file it did not store, and says who held the lock;
// the reading commands meanwhile read as before, never waiting for a writer.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fleet_sample.h"
#include "report/cli/store_command.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

// A session of its own on the server, for what a database's administrator does beside the fleet.
class AdminSession {
 public:
  explicit AdminSession(const std::string& uri) {
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {uri.c_str(), nullptr};
    session_.reset(PQconnectdbParams(keys, values, 1));
    if (PQstatus(session_.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(session_.get()));
  }
  void run(const char* sql) {
    PGresult* result = PQexec(session_.get(), sql);
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error(PQerrorMessage(session_.get()));
  }

 private:
  std::unique_ptr<PGconn, void (*)(PGconn*)> session_{nullptr, PQfinish};
};

// The fleet's lock that retire, alias and copy on the server take alone and stores share, held alone by
// another session until closed.
class HeldWriteLock {
 public:
  explicit HeldWriteLock(const std::string& uri) {
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {uri.c_str(), nullptr};
    session_.reset(PQconnectdbParams(keys, values, 1));
    if (PQstatus(session_.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(session_.get()));
    PGresult* result = PQexec(session_.get(), "BEGIN; SELECT pg_advisory_xact_lock(1279873093)");
    const bool taken = PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
    if (!taken) throw std::runtime_error(PQerrorMessage(session_.get()));
  }

 private:
  std::unique_ptr<PGconn, void (*)(PGconn*)> session_{nullptr, PQfinish};
};

TEST(PostgresLock, StoreGivesUpOnALockHeldLongerThanItsWaitAndReadersDoNotWait) {
  const char* uri = std::getenv("PG_FLEET_URI");
  if (uri == nullptr) GTEST_SKIP() << "run under tests/support/postgres_server.sh";
  const fs::path folder = fs::temp_directory_path() / ("postgres-lock-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  std::vector<std::string> files;
  for (const auto& sample : fleet_sample::weekly_runs(3, {"node-a", "node-b"}, 1, 1)) {
    const fs::path week = folder / ("week" + std::to_string(files.size()));
    fs::create_directories(week);
    files.push_back(fleet_sample::write_result_file(sample, week.string()));
  }
  ASSERT_EQ(run({"store", uri, files[0]}).status, 0);
  const std::string history_before = run({"history", uri}).out;

  std::istringstream in;
  std::ostringstream out, err;
  Console console{in, out, err, std::nullopt, std::nullopt};
  int status = 0;
  CommandOutcome history_while_held{};
  {
    HeldWriteLock other_writer(uri);
    status = store_files(uri, {files[1], files[2]}, console, std::chrono::milliseconds(200));
    history_while_held = run({"history", uri});
  }
  EXPECT_EQ(status, exit_error);
  EXPECT_EQ(out.str(), "");
  const std::string database = uri;
  EXPECT_NE(err.str().find("lite_report: cannot store in the database " + database + ": "), std::string::npos)
      << err.str();
  EXPECT_NE(
      err.str().find("(another session held a lock for longer than the 0.2 s that this command waits)\n"),
      std::string::npos)
      << err.str();
  for (const std::string& file : {files[1], files[2]}) {
    EXPECT_NE(err.str().find("lite_report: not stored in " + database + ": " + printable(file) + "\n"),
              std::string::npos)
        << err.str();
  }
  EXPECT_EQ(history_while_held.status, 0) << history_while_held.err;
  EXPECT_EQ(history_while_held.out, history_before);
  // Once the lock is free the same files are stored.
  EXPECT_EQ(run({"store", uri, files[1], files[2]}).status, 0);
  EXPECT_NE(run({"history", uri}).out.find("run 3"), std::string::npos);
  fs::remove_all(folder);
}

// A reading command kept waiting by an administrator's lock on a table says that another session held a
// lock, and blames no store: it is no store.
TEST(PostgresLock, AReaderHeldOffByAnAdministratorsLockBlamesNoStore) {
  const char* uri = std::getenv("PG_FLEET_URI");
  if (uri == nullptr) GTEST_SKIP() << "run under tests/support/postgres_server.sh";
  const fs::path folder = fs::temp_directory_path() / ("postgres-admin-lock-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto samples = fleet_sample::weekly_runs(1, {"node-a"}, 1, 1);
  ASSERT_EQ(run({"store", uri, fleet_sample::write_result_file(samples[0], folder.string())}).status, 0);
  AdminSession administrator(uri);
  administrator.run("BEGIN; LOCK TABLE host_series IN ACCESS EXCLUSIVE MODE");
  std::string message;
  try {
    FleetDatabase database(uri, OpenMode::read_only, upgrade_stored_rows, std::chrono::milliseconds(200));
    load_summaries(database, {});
  } catch (const FleetError& error) {
    message = error.what();
  }
  administrator.run("ROLLBACK");
  EXPECT_NE(message.find("(another session held a lock for longer than the 0.2 s that this command waits)"),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("store"), std::string::npos) << message;
  EXPECT_EQ(message.find("writer"), std::string::npos) << message;
  fs::remove_all(folder);
}

// A database whose schema holds another program's table `runs` and no fleet_schema is no fleet database,
// and no empty one either: every command says so, and store makes no table beside the foreign one.
TEST(PostgresLock, ADatabaseOfAnotherProgramIsNotCalledEmpty) {
  const char* uri = std::getenv("PG_FLEET_URI");
  if (uri == nullptr) GTEST_SKIP() << "run under tests/support/postgres_server.sh";
  AdminSession administrator(uri);
  administrator.run("CREATE SCHEMA elsewhere; CREATE TABLE elsewhere.runs (run_id integer, note text)");
  const std::string foreign = std::string(uri) + "?options=-c%20search_path%3Delsewhere";
  const fs::path folder = fs::temp_directory_path() / ("postgres-foreign-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto samples = fleet_sample::weekly_runs(1, {"node-a"}, 1, 1);
  const std::string file = fleet_sample::write_result_file(samples[0], folder.string());
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"history", foreign}, {"drift", foreign}, {"store", foreign, file}}) {
    const CommandOutcome refused = run(command);
    EXPECT_EQ(refused.status, exit_error) << command[0];
    EXPECT_NE(
        refused.err.find(
            ": not a lite_report fleet database: it holds 1 table of another program (runs) and no fleet_schema"),
        std::string::npos)
        << command[0] << ": " << refused.err;
    EXPECT_EQ(refused.err.find("empty"), std::string::npos) << refused.err;
  }
  // store made no table there: the schema still holds the one table.
  const std::string after_store = run({"history", foreign}).err;
  administrator.run("DROP SCHEMA elsewhere CASCADE");
  EXPECT_NE(after_store.find("it holds 1 table of another program (runs)"), std::string::npos) << after_store;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lite_report
