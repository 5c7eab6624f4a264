// The fleet commands, whole: store, history, drift, retire, alias, baseline, copy, html and metrics on
// hand-made reports and on result files written from chosen numbers (fleet_sample), each test in a fresh
// folder of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fixtures.h"
#include "fleet_sample.h"
#include "phase_keys.h"
#include "report/cli/store_command.h"
#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_html.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/file_identity.h"
#include "report/read/number_text.h"
#include "report/read/result_parser.h"
#include "report/read/text_form.h"
#include "sqlite_rows.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;

void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::string row_counts(const std::string& database) {
  return query(
      database,
      "SELECT (SELECT count(*) FROM runs), (SELECT count(*) FROM phases), (SELECT count(*) FROM timed_runs)");
}

class FleetTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = report_test::fresh_test_folder("fleet-test");
    database_ = (folder_ / "fleet.db").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // The hand-made processors_lite report of 4 processes under a name the program would give it.
  std::string named_fixture() const {
    const std::string named =
        path("results_processors_lite_mac_clusters @ CET time Tue Dec  1 10:00:00 2026\n @ node-0.txt");
    write_text(named, report_test::fixture_text(report_test::processors_file_n4));
    return named;
  }

  // Weekly runs of hosts node-a, node-b and node-c (see fleet_sample::weekly_runs); in the last week node-c
  // takes `last_week_slowdown` times as long as in the first.
  std::vector<std::string> weekly_runs(int weeks, double last_week_slowdown) const {
    return write_runs(
        fleet_sample::weekly_runs(weeks, {"node-a", "node-b", "node-c"}, 2, last_week_slowdown));
  }

  // Four weekly runs in which node-c takes 2.5, 2.51, 2.52 and then 2.5 × 1.6 seconds.
  std::vector<std::string> node_c_slowing_down() const {
    auto runs = fleet_sample::weekly_runs(4, {"node-a", "node-b", "node-c"}, 2, 1.6);
    for (std::size_t week = 0; week < 3; ++week) runs[week].worker_seconds[2] = 2.5 + 0.01 * week;
    return write_runs(runs);
  }

  // The result files of `runs`, each in a folder of its own.
  std::vector<std::string> write_runs(const std::vector<fleet_sample::SampleRun>& runs) const {
    std::vector<std::string> files;
    for (const auto& run : runs) {
      const std::string folder = path("week" + std::to_string(files.size()));
      fs::create_directories(folder);
      files.push_back(fleet_sample::write_result_file(run, folder));
    }
    return files;
  }

  // Every fleet command refuses the database with `message` (metrics, which reads an operand that is no
  // SQLite file as a result file, with `metrics_message` where given), as either side of copy, and none
  // writes its page, metrics or copy. Each command's other arguments are ones it takes on a fleet database.
  void expect_every_command_refuses(const std::string& message, const char* metrics_message = nullptr) const {
    const std::string fleet = path("other_fleet.db");
    ASSERT_EQ(run({"store", fleet, named_fixture()}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"store", database_, named_fixture()},
        {"history", database_},
        {"drift", database_},
        {"retire", database_, "node-a"},
        {"alias", database_, "node-b", "node-z"},
        {"baseline", database_, "--since", "2026-12-01", "--reason", "new firmware"},
        {"copy", database_, path("copied.db")},
        {"copy", fleet, database_},
        {"html", database_, "-o", path("page.html")},
        {"metrics", database_, "-o", path("fleet.prom")}};
    // The commands whose synopsis in the usage names a DB (or copy's SRC and DST) are the ones tried.
    std::set<std::string> named_in_usage;
    std::istringstream usage(run({"--help"}).out);
    for (std::string line; std::getline(usage, line);) {
      if (line.rfind("usage: lite_report ", 0) != 0 && line.rfind("       lite_report ", 0) != 0) continue;
      std::istringstream words(line.substr(std::string("usage: lite_report ").size()));
      std::string name, synopsis;
      words >> name;
      std::getline(words, synopsis);
      if (synopsis.find("DB") != std::string::npos || synopsis.find("SRC") != std::string::npos)
        named_in_usage.insert(name);
    }
    std::set<std::string> tried;
    for (const auto& command : commands) tried.insert(command[0]);
    EXPECT_EQ(tried, named_in_usage)
        << "a fleet command without its case here, or a case of no fleet command";
    for (const auto& command : commands) {
      const CommandOutcome refused = run(command);
      const std::string expected = command[0] == "metrics" && metrics_message ? metrics_message : message;
      EXPECT_EQ(refused.status, exit_error) << command[0];
      EXPECT_NE(refused.err.find(expected), std::string::npos)
          << testing::PrintToString(command) << ": " << refused.err;
    }
    for (const char* output : {"page.html", "fleet.prom", "copied.db"})
      EXPECT_FALSE(fs::exists(path(output)));
  }

  // What the numbers changed by hand above need: the host rates and summaries made anew from them.
  void rebuild_summaries() const {
    FleetDatabase database(database_, OpenMode::existing_only, upgrade_stored_rows);
    rebuild_derived_tables(database);
  }

  CommandOutcome store(std::vector<std::string> files) const {
    files.insert(files.begin(), {"store", database_});
    return run(files);
  }

  fs::path folder_;
  std::string database_;
};

// ---- store ----

TEST_F(FleetTest, StoreKeepsTheRunsMetadataAndEveryNumberWithPhaseRankAndHost) {
  const std::string file = named_fixture();
  const CommandOutcome stored = store({file});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out, "stored as run 1: " + printable(file) + "\n");
  EXPECT_EQ(
      query(database_,
            "SELECT program, stream, run_time, local_time, time_source, date_text, time_zone,"
            " coordinator_host, process_count FROM runs"),
      "processors_lite|result_file|2026-12-01 09:00:00|2026-12-01 10:00:00|name|Tue Dec  1 10:00:00 2026|"
      "CET|node-0|4\n");

  // Every timed run of the report, and nothing else, with its rank and host.
  const Report report = read_report_file(file);
  std::ostringstream expected;
  for (const Phase& phase : report.phases) {
    if (phase.single)
      expected << phase.key << "|0|node-0|" << phase.single->seconds << '|' << phase.single->rate << '\n';
    for (const WorkerRun& worker : phase.workers)
      expected << phase.key << '|' << worker.rank << '|' << worker.host << '|' << worker.run.seconds << '|'
               << worker.run.rate << '\n';
  }
  std::ostringstream found;
  sqlite3* connection = nullptr;
  sqlite3_open(database_.c_str(), &connection);
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(
      connection,
      "SELECT t.phase, rank, host, seconds, rate FROM timed_runs t JOIN phases USING (run_id, phase)"
      " ORDER BY position, rank",
      -1, &rows, nullptr);
  while (sqlite3_step(rows) == SQLITE_ROW) {
    found << sqlite3_column_text(rows, 0) << '|' << sqlite3_column_int(rows, 1) << '|'
          << sqlite3_column_text(rows, 2) << '|' << sqlite3_column_double(rows, 3) << '|'
          << sqlite3_column_double(rows, 4) << '\n';
  }
  sqlite3_finalize(rows);
  sqlite3_close(connection);
  EXPECT_EQ(found.str(), expected.str());
  EXPECT_EQ(
      query(database_, "SELECT phase, overall_rate, improvement, mean_rate FROM phases ORDER BY position"),
      "effective_frequency|3.75|NULL|1.25\nfloat_streaming|161.061|3.0|53.6871\n"
      "integer_streaming|110.405|2.46774|36.8016\nlogic_streaming|322.467|3.00321|107.489\n");
}

TEST_F(FleetTest, AFileWhoseNameHoldsNoDateIsOrderedByItsModificationTime) {
  const std::string file = path("renamed.txt");
  write_text(file, report_test::fixture_text(report_test::processors_file_n4));
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24 * 400));
  ASSERT_EQ(store({file}).status, 0);
  const std::string row =
      query(database_, "SELECT time_source, date_text, coordinator_host, run_time FROM runs");
  EXPECT_EQ(row.substr(0, row.rfind('|') + 1), "file|NULL|NULL|");
  // About 400 days ago: a year before this one, or two.
  const int year = std::stoi(row.substr(row.rfind('|') + 1, 4));
  const std::time_t now = std::time(nullptr);
  EXPECT_GE(1900 + std::localtime(&now)->tm_year - year, 1) << row;
}

TEST_F(FleetTest, AFileWithTheSameContentIsNotStoredTwice) {
  const std::string file = named_fixture();
  const std::string copy = path("copy of the same run.txt");
  fs::copy_file(file, copy);
  const CommandOutcome first = store({file, file});
  EXPECT_EQ(first.out,
            "stored as run 1: " + printable(file) + "\nalready stored as run 1: " + printable(file) + "\n");
  const CommandOutcome again = store({copy});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "already stored as run 1: " + printable(copy) + "\n");
  EXPECT_EQ(row_counts(database_), "1|4|12\n");

  // Another run is another file.
  const std::string other = report_test::fixture_path(report_test::memory_file_n3);
  EXPECT_EQ(store({other}).out, "stored as run 2: " + printable(other) + "\n");
}

TEST_F(FleetTest, TwoRunsThatShareTheirNameButNotTheirNumbersAreTwoRuns) {
  // The same program, date, zone and coordinator name a run's result file and its console log (the real-run
  // test stores both); two runs started in the same second in two folders share them too, and only their
  // numbers tell them apart.
  auto run = fleet_sample::weekly_runs(1, {"node-a"}, 0, 1)[0];
  fs::create_directories(path("first"));
  const std::string first = fleet_sample::write_result_file(run, path("first"));
  run.worker_seconds = {3.0};
  fs::create_directories(path("second"));
  const std::string second = fleet_sample::write_result_file(run, path("second"));
  EXPECT_EQ(store({first, second}).out,
            "stored as run 1: " + printable(first) + "\nstored as run 2: " + printable(second) + "\n");
}

struct DamagedCase {
  const char* name;
  void (*damage)(std::string& text);
};

const DamagedCase damaged_cases[] = {
    {"cut_in_the_middle", [](std::string& text) { text.resize(text.size() / 2); }},
    {"a_rate_that_is_no_number", [](std::string& text) { text.replace(text.find("53.6871"), 7, "fast!!!"); }},
    {"a_rank_out_of_order",
     [](std::string& text) { text.replace(text.find("Thread:2 @node-b The"), 8, "Thread:7"); }},
    {"a_stated_sum_its_workers_do_not_give",
     [](std::string& text) { text.replace(text.find("It was: 161.061"), 15, "It was: 261.061"); }},
    {"empty", [](std::string& text) { text.clear(); }},
};

// A host name that one back end would keep and the other cut or refuse is refused by store on either
// back end, and by metrics of result files, naming its line; show still shows every byte of it.
TEST_F(FleetTest, AHostNameWithANulByteOrBytesThatAreNotUtf8IsNotStoredAndItsLineIsNamed) {
  // A NUL, a lead byte without its continuation, and a byte that never begins a character.
  for (const std::string& bad : {std::string("node\0b", 6),
                                 std::string("node\xc3"
                                             "b"),
                                 std::string("\xffnode")}) {
    std::string text = report_test::fixture_text(report_test::processors_file_n4);
    const std::size_t first = text.find("Thread:2 @node-b ");
    ASSERT_NE(first, std::string::npos);
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first), '\n');
    for (std::size_t at = text.find("@node-b "); at != std::string::npos; at = text.find("@node-b ", at))
      text.replace(at, 7, "@" + bad);
    const std::string file = path("bad-host.txt");
    write_text(file, text);
    EXPECT_EQ(run({"show", file}).status, 0);
    for (const auto& command :
         std::vector<std::vector<std::string>>{{"store", database_, file},
                                               {"metrics", file, "-o", path("out.prom")}}) {
      const CommandOutcome refused = run(command);
      EXPECT_EQ(refused.status, exit_error) << command[0];
      EXPECT_NE(refused.err.find(printable(file) + ":" + std::to_string(line) + ": "), std::string::npos)
          << command[0] << ": " << refused.err;
      EXPECT_NE(refused.err.find("worker 2's host name as UTF-8 text without a NUL byte"), std::string::npos)
          << refused.err;
    }
  }
  EXPECT_FALSE(fs::exists(database_) && row_counts(database_) != "0|0|0\n");
}

class DamagedFile : public FleetTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, IsRefusedAsShowRefusesItAndNothingOfItIsStored) {
  const std::string good = named_fixture();
  std::string text = report_test::fixture_text(report_test::processors_file_n4);
  GetParam().damage(text);
  const std::string damaged = path("damaged.txt");
  write_text(damaged, text);

  const CommandOutcome shown = run({"show", damaged});
  ASSERT_EQ(shown.status, exit_error);
  const CommandOutcome stored = store({damaged, good});
  EXPECT_EQ(stored.status, exit_error);
  EXPECT_EQ(stored.err, shown.err);
  // The good file after it is still stored, and of the damaged one nothing.
  EXPECT_EQ(stored.out, "stored as run 1: " + printable(good) + "\n");
  EXPECT_EQ(row_counts(database_), "1|4|12\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, testing::ValuesIn(damaged_cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FleetTest, AMissingFileIsRefusedAsShowRefusesIt) {
  const CommandOutcome stored = store({path("no such file")});
  EXPECT_EQ(stored.status, exit_error);
  EXPECT_EQ(stored.err, run({"show", path("no such file")}).err);
}

TEST_F(FleetTest, ARunThatFailsHalfwayLeavesNothingOfItself) {
  ASSERT_EQ(store({weekly_runs(1, 1)[0]}).status, 0);
  // The database refuses the third worker's row of the next run; the rows before it must go again.
  execute(database_,
          "CREATE TRIGGER refuse AFTER INSERT ON timed_runs WHEN NEW.rank = 3 AND NEW.run_id > 1"
          " BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
  const std::string before = row_counts(database_);
  const std::string second = named_fixture();
  const CommandOutcome stored = store({second});
  EXPECT_EQ(stored.status, exit_error);
  EXPECT_NE(stored.err.find("refused for the test"), std::string::npos) << stored.err;
  EXPECT_EQ(row_counts(database_), before);
}

// Count of the runs that `connection` sees, or -1 where it cannot read them.
int visible_runs(sqlite3* connection) {
  int runs = -1;
  const auto note = [](void* found, int, char** values, char**) {
    *static_cast<int*>(found) = std::atoi(values[0]);
    return 0;
  };
  sqlite3_exec(connection, "SELECT count(*) FROM runs", note, &runs, nullptr);
  return runs;
}

// On a local disk store keeps the file in write-ahead-log mode: a reader in the middle of its reading
// holds no lock that store waits for, and goes on seeing the runs as they were when it began.
TEST_F(FleetTest, AReaderInTheMiddleOfItsReadingDoesNotHoldStoreOff) {
  ASSERT_EQ(store({named_fixture()}).status, 0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(visible_runs(reader), 1);
  std::istringstream in;
  std::ostringstream out, err;
  Console console{in, out, err, std::nullopt, std::nullopt};
  const int status = store_files(database_, weekly_runs(2, 1), console, std::chrono::milliseconds(200));
  EXPECT_EQ(visible_runs(reader), 1);
  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  EXPECT_EQ(visible_runs(reader), 3);
  sqlite3_close(reader);

  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("stored as run 3: "), std::string::npos) << out.str();
}

// Another connection holds the write lock for longer than store waits: store names the database and every
// file it did not store. The wait is made short here through store's own parameter; the program's is
// fleet_lock_wait, which its help states.
TEST_F(FleetTest, StoreGivesUpOnALockHeldLongerThanItsWaitAndNamesEveryFileItDidNotStore) {
  ASSERT_EQ(store({named_fixture()}).status, 0);
  const std::vector<std::string> files = weekly_runs(2, 1);
  sqlite3* other_writer = nullptr;
  ASSERT_EQ(sqlite3_open(database_.c_str(), &other_writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other_writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::istringstream in;
  std::ostringstream out, err;
  Console console{in, out, err, std::nullopt, std::nullopt};
  const int status = store_files(database_, files, console, std::chrono::milliseconds(200));
  sqlite3_exec(other_writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other_writer);

  EXPECT_EQ(status, exit_error);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "lite_report: cannot store in the database " + database_ +
                           ": the database refused a change: database is locked (another writer held its lock"
                           " for longer than the 0.2 s that store waits)\n"
                           "lite_report: not stored in " +
                           database_ + ": " + printable(files[0]) + "\n" + "lite_report: not stored in " +
                           database_ + ": " + printable(files[1]) + "\n");
  EXPECT_EQ(row_counts(database_), "1|4|12\n");
  EXPECT_NE(run({"store", "--help"})
                .out.find("--wait S  wait up to S seconds (default " +
                          std::to_string(fleet_lock_wait.count()) + ")"),
            std::string::npos);
}

TEST_F(FleetTest, StoreThatCannotOpenItsDatabaseNamesEveryFile) {
  const std::string database = path("no such folder/fleet.db");
  const std::string file = named_fixture();
  const CommandOutcome refused = run({"store", database, file, "-"});
  EXPECT_EQ(refused.status, exit_error);
  // The database is named once in the line that says what failed.
  const std::string first_line = refused.err.substr(0, refused.err.find('\n'));
  EXPECT_EQ(first_line,
            "lite_report: cannot open the database " + database + ": unable to open database file");
  EXPECT_NE(refused.err.find("\nlite_report: not stored in " + database + ": " + printable(file) +
                             "\nlite_report: not stored in " + database + ": -\n"),
            std::string::npos)
      << refused.err;
}

// ---- the schema's version ----

struct ForeignDatabase {
  const char* name;
  std::optional<std::string> setup_sql;  // run on a database that store made; absent: a text file instead
  std::string message;
  const char* metrics_message;  // where metrics, reading the file as a result file, says otherwise
};

const std::string newer_version = std::to_string(fleet_schema_version + 1);
const ForeignDatabase foreign_databases[] = {
    {"newer_schema", "PRAGMA user_version = " + newer_version,
     "has schema version " + newer_version + ", newer than version " + std::to_string(fleet_schema_version) +
         " that this lite_report reads: use a newer lite_report",
     nullptr},
    {"another_programs_file", "PRAGMA application_id = 7",
     "not a lite_report fleet database (application id 7)", nullptr},
    {"a_text_file", std::nullopt, "file is not a database",
     ":1: expected the title line of processors_lite or memory_lite, found \"not a database at all"},
};

class ForeignFile : public FleetTest, public testing::WithParamInterface<ForeignDatabase> {};

TEST_P(ForeignFile, IsRefusedWithItsReasonByEveryCommand) {
  if (GetParam().setup_sql) {
    ASSERT_EQ(store({named_fixture()}).status, 0);
    execute(database_, *GetParam().setup_sql);
  } else {
    write_text(database_,
               "not a database at all, but long enough to have a header of 100 bytes..........\n"
               "......................................................................\n");
  }
  expect_every_command_refuses(GetParam().message, GetParam().metrics_message);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignFile, testing::ValuesIn(foreign_databases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FleetTest, ASQLiteFileOfAnotherProgramIsNotTouched) {
  execute(database_, "CREATE TABLE accounts (id INTEGER)");
  const CommandOutcome refused = store({named_fixture()});
  EXPECT_EQ(refused.status, exit_error);
  EXPECT_NE(refused.err.find("a SQLite database of another program"), std::string::npos) << refused.err;
  EXPECT_EQ(query(database_, "SELECT name FROM sqlite_schema"), "accounts\n");
}

// Another program's SQLite file that happens to carry a user version as the fleet's schema does: its
// tables tell it apart, and nothing of it is changed.
TEST_F(FleetTest, ASQLiteFileOfAnotherProgramWithAUserVersionIsRefusedByEveryCommand) {
  execute(database_, "CREATE TABLE accounts (id INTEGER); PRAGMA user_version = 1");
  expect_every_command_refuses("a SQLite database of another program");
  EXPECT_EQ(query(database_, "SELECT name FROM sqlite_schema"), "accounts\n");
  EXPECT_EQ(query(database_, "PRAGMA application_id"), "0\n");
}

// A fleet database whose header lost the application id (its tables copied into a new file) is known by
// its tables: read as it is, and given the id again by the next store. A table more makes it a stranger.
TEST_F(FleetTest, AFleetDatabaseWithoutItsApplicationIdIsKnownByItsTables) {
  ASSERT_EQ(store({named_fixture()}).status, 0);
  execute(database_, "PRAGMA application_id = 0");
  // Read as it is: the fixture's slow node-c lags its peers.
  EXPECT_EQ(run({"drift", database_}).status, exit_findings);
  EXPECT_EQ(query(database_, "PRAGMA application_id"), "0\n") << "a reading command writes nothing";
  ASSERT_EQ(store({report_test::fixture_path(report_test::memory_file_n3)}).status, 0);
  EXPECT_EQ(query(database_, "PRAGMA application_id"), std::to_string(fleet_application_id) + "\n");

  execute(database_, "PRAGMA application_id = 0; CREATE TABLE notes (text TEXT)");
  const CommandOutcome refused = run({"history", database_});
  EXPECT_EQ(refused.status, exit_error);
  EXPECT_NE(refused.err.find("a SQLite database of another program"), std::string::npos) << refused.err;
}

TEST_F(FleetTest, StandardInputIsNoDatabase) {
  const std::string file = named_fixture();
  const std::vector<std::vector<std::string>> commands = {{"store", "-", file},
                                                          {"history", "-"},
                                                          {"drift", "-"},
                                                          {"html", "-", "-o", path("page.html")}};
  for (const auto& command : commands) {
    const CommandOutcome refused = run(command, report_test::fixture_text(report_test::memory_file_n3));
    EXPECT_EQ(refused.status, exit_error) << command[0];
    EXPECT_EQ(refused.err.rfind("lite_report: DB cannot be - (standard input): name a file\nusage: ", 0), 0u)
        << refused.err;
  }
  EXPECT_FALSE(fs::exists("-")) << "a database named -";
}

// A DB that keeps nothing once the command ends (an unset $DB, SQLite's memory and URI forms) is refused
// before anything is stored, by every fleet command and for either side of copy; no file is made.
TEST_F(FleetTest, ADatabaseThatKeepsNothingIsRefusedByEveryCommand) {
  const std::string file = named_fixture();
  ASSERT_EQ(store({file}).status, 0);
  const std::string copied = path("copied.db");
  for (const std::string& transient :
       {std::string(""), std::string(":memory:"), std::string("file:") + path("x.db") + "?mode=memory",
        std::string("file::memory:?cache=shared"), std::string("file:") + path("y.db")}) {
    const std::vector<std::vector<std::string>> commands = {{"store", transient, file},
                                                            {"history", transient},
                                                            {"drift", transient},
                                                            {"retire", transient, "node-0"},
                                                            {"alias", transient, "node-0", "node-9"},
                                                            {"html", transient, "-o", path("page.html")},
                                                            {"metrics", transient, "-o", path("out.prom")},
                                                            {"copy", database_, transient},
                                                            {"copy", transient, copied}};
    for (const auto& command : commands) {
      const CommandOutcome refused = run(command);
      EXPECT_EQ(refused.status, exit_error) << command[0] << " " << transient;
      EXPECT_EQ(refused.out, "") << command[0] << " " << transient;
      EXPECT_EQ(refused.err.rfind("lite_report: DB cannot be " + (transient.empty() ? "empty" : transient) +
                                      ": nothing stored there lasts beyond the command; name a file",
                                  0),
                0u)
          << command[0] << ": " << refused.err;
    }
  }
  EXPECT_FALSE(fs::exists(path("x.db")));
  EXPECT_FALSE(fs::exists(path("y.db")));
  EXPECT_FALSE(fs::exists(copied));
  EXPECT_FALSE(fs::exists(path("page.html")));
  // A file of such a name is taken when named as a path.
  EXPECT_EQ(run({"store", path(":memory:"), file}).status, 0);
  EXPECT_TRUE(fs::exists(path(":memory:")));
}

// A server's URI that carries a password, however its key or scheme is spelt, is refused before any
// connection by every command, is never taken for a file's name, and its password is never shown.
TEST_F(FleetTest, AServersUriWithAPasswordIsRefusedAndItsPasswordNeverShown) {
  const std::string file = named_fixture();
  for (const std::string uri :
       {"POSTGRESQL://fleet:s3cret@127.0.0.1:1/fleet", "postgresql://127.0.0.1:1/fleet?pass%77ord=s3cret",
        "postgresql://127.0.0.1:1/fleet?%70assword=s3cret", "postgres://127.0.0.1:1/fleet?password%3Ds3cret",
        "Postgres://127.0.0.1:1/fleet?sslpassword=s3cret"}) {
    for (const auto& command : std::vector<std::vector<std::string>>{{"store", uri, file},
                                                                     {"history", uri},
                                                                     {"copy", database_, uri},
                                                                     {"copy", uri, database_}}) {
      const CommandOutcome refused = run(command);
      EXPECT_EQ(refused.status, exit_error) << command[0] << " " << uri;
      EXPECT_EQ(refused.err.find("s3cret"), std::string::npos) << refused.err;
      EXPECT_NE(refused.err.find("a password is not taken on the command line"), std::string::npos)
          << refused.err;
    }
  }
  EXPECT_FALSE(fs::exists("POSTGRESQL:")) << "an upper-case URI taken for a file's name";
  EXPECT_FALSE(fs::exists("Postgres:"));
  EXPECT_FALSE(fs::exists(database_)) << "copy opened its source before it refused the other side";
}

TEST_F(FleetTest, AnOlderDatabaseIsBroughtUpToTheCurrentVersion) {
  // Version 0: the empty database file that an older store, or sqlite3 itself, leaves.
  execute(database_, "PRAGMA user_version = 0");
  ASSERT_TRUE(fs::exists(database_));
  ASSERT_EQ(store({named_fixture()}).status, 0);
  EXPECT_EQ(query(database_, "PRAGMA user_version"), std::to_string(fleet_schema_version) + "\n");
  EXPECT_EQ(query(database_, "PRAGMA application_id"), std::to_string(0x4c495445) + "\n");
  // And a database of the current version opens as it is.
  EXPECT_EQ(run({"history", database_}).status, 0);
}

TEST_F(FleetTest, TheReadingCommandsMakeNoDatabase) {
  const CommandOutcome refused = run({"history", database_});
  EXPECT_EQ(refused.status, exit_error);
  EXPECT_NE(refused.err.find("cannot open the database " + database_), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(database_));
}

// ---- history and drift ----

TEST_F(FleetTest, HistoryListsEachRunInDateOrderAgainstTheHostsEarlierMedian) {
  std::vector<std::string> files = node_c_slowing_down();
  std::reverse(files.begin(), files.end());  // stored newest first: the dates order them
  ASSERT_EQ(store(files).status, 0);
  const CommandOutcome history =
      run({"history", database_, "--host", "node-c", "--phase", "float_streaming"});
  ASSERT_EQ(history.status, 0) << history.err;
  // 2.5, 2.51 and 2.52 seconds give the printed rates 53.6871, 53.4732 and 53.261; the medians are of
  // those printed figures (53.5802 of the first two). 2.5 × 1.6 seconds give 33.5544, -37.3 % against the
  // median of the three before.
  EXPECT_EQ(
      history.out,
      "processors_lite, Float Streaming. (float_streaming, Millions Executions/sec.)\n"
      "  node-c\n"
      "    2026-12-01 10:00:00  run 4  53.6871\n"
      "    2026-12-08 10:00:00  run 3  53.4732  -0.4 % against the median 53.6871 of 1 earlier run\n"
      "    2026-12-15 10:00:00  run 2  53.261  -0.6 % against the median 53.5802 of 2 earlier runs\n"
      "    2026-12-22 10:00:00  run 1  33.5544  -37.3 % against the median 53.4732 of 3 earlier runs\n");
  // The options read as every command reads them: "--name=value", and anywhere among the operands.
  EXPECT_EQ(run({"history", "--host=node-c", database_, "--phase=float_streaming"}).out, history.out);
}

TEST_F(FleetTest, HistoryWithoutFiltersShowsEveryHostAndPhase) {
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  const CommandOutcome history = run({"history", database_});
  const std::vector<std::string> phases = report_test::worker_phase_keys(layout::processors_lite);
  for (const std::string& phase : phases) {
    EXPECT_NE(history.out.find("(" + phase + ","), std::string::npos) << phase;
  }
  // Per phase its line and, per host, the host's line and its two runs; then two closing lines.
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'),
            static_cast<std::ptrdiff_t>(phases.size() * (1 + 3 * 3) + 2));
}

// The keys of every program's phases with per-worker lines, in byte order, as an error lists them.
std::string every_worker_phase_key() {
  std::vector<std::string> keys;
  for (const layout::ProgramLayout* program : layout::programs) {
    const std::vector<std::string> program_keys = report_test::worker_phase_keys(*program);
    keys.insert(keys.end(), program_keys.begin(), program_keys.end());
  }
  std::sort(keys.begin(), keys.end());
  std::string joined;
  for (const std::string& key : keys) joined += (joined.empty() ? "" : ", ") + key;
  return joined;
}

// Filters that match nothing are errors that say which filter and what is stored instead.
struct UnmatchedFilterCase {
  const char* name;
  std::vector<std::string> filter;
  std::string message;
};

const UnmatchedFilterCase unmatched_filter_cases[] = {
    {"phase_named_in_part",
     {"--phase", "float"},
     "lite_report: no stored phase float (stored: " + every_worker_phase_key() + ")\n"},
    {"unknown_host", {"--host", "node-z"}, "lite_report: no stored host node-z\n"},
    {"host_without_that_phase",
     {"--host", "node-c", "--phase=low_speeds"},
     "lite_report: host node-c has no stored rates in phase low_speeds\n"},
    {"host_in_its_printed_form",
     {"--host", "node-b\\xe2\\x80\\x8b"},
     "lite_report: no stored host node-b\\\\xe2\\\\x80\\\\x8b; history prints the host node-b\\xe2\\x80\\x8b with its bytes"
     " escaped: give the bytes themselves, in a shell as --host $'node-b\\xe2\\x80\\x8b'\n"},
};

class UnmatchedFilter : public FleetTest, public testing::WithParamInterface<UnmatchedFilterCase> {};

TEST_P(UnmatchedFilter, IsAnErrorThatNamesIt) {
  std::string text = report_test::fixture_text(report_test::memory_file_n3);
  for (std::size_t at = text.find("@node-b"); at != std::string::npos; at = text.find("@node-b", at + 1))
    text.replace(at, 7, "@node-b\xe2\x80\x8b");
  write_text(path("memory.txt"), text);
  std::vector<std::string> files = weekly_runs(2, 1);
  files.push_back(path("memory.txt"));
  ASSERT_EQ(store(files).status, 0);
  std::vector<std::string> command{"history", database_};
  command.insert(command.end(), GetParam().filter.begin(), GetParam().filter.end());
  const CommandOutcome history = run(command);
  EXPECT_EQ(history.status, exit_error);
  EXPECT_EQ(history.out, "");
  EXPECT_EQ(history.err, GetParam().message);
  // The host given by its bytes is found.
  EXPECT_EQ(run({"history", database_, "--host", "node-b\xe2\x80\x8b"}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnmatchedFilter, testing::ValuesIn(unmatched_filter_cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FleetTest, AnEmptyDatabaseHasNoHistoryButIsNoError) {
  ASSERT_EQ(store({report_test::fixture_path(report_test::processors_console_n1)}).status, 0);
  const CommandOutcome history = run({"history", database_});
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(history.out, "no stored worker rates\n");
}

// 12 weekly runs of four hosts, node-d slowed in the last; the hand-made report dated 10:00 CET on the day
// of the first week's 10:00 UTC, and so an hour before it;
// a rate that is no number, an infinite one, and two ranks on one host in the first half of the runs.
// History and drift print what the test data's golden files hold: the figures of the straightforward
// computation, each point against a sorted copy of all the host's earlier points.
TEST_F(FleetTest, HistoryAndDriftOfAnIrregularFleetPrintTheGoldenFigures) {
  std::vector<std::string> files =
      write_runs(fleet_sample::weekly_runs(12, {"node-a", "node-b", "node-c", "node-d"}, 3, 1.5));
  files.push_back(named_fixture());
  ASSERT_EQ(store(files).status, 0);
  execute(database_,
          "UPDATE timed_runs SET rate = NULL WHERE run_id = 5 AND host = 'node-a';"
          "UPDATE timed_runs SET rate = 9e999 WHERE run_id = 3 AND host = 'node-d';"
          "UPDATE timed_runs SET host = 'node-b' WHERE run_id <= 6 AND host = 'node-c'");
  rebuild_summaries();
  const std::string golden = std::string(REPORT_TEST_DATA) + "/fleet_irregular_";
  const CommandOutcome history = run({"history", database_});
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(history.out, report_test::read_text(golden + "history.txt"));
  EXPECT_EQ(run({"history", database_, "--host", "node-b"}).out,
            report_test::read_text(golden + "history_node_b.txt"));
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, exit_findings) << drift.err;
  EXPECT_EQ(drift.out, report_test::read_text(golden + "drift.txt"));
}

// A filtered history reads only its host's or phase's rows: SQLite finds them in an index of the hosts'
// rates and never scans a table.
TEST_F(FleetTest, FilteredHistoryLooksItsRowsUpByTheIndex) {
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  // A host's points, and the peers' rates of a week, are read from an index alone, never the whole table.
  for (const char* sql : {fleet_sql::series_points, fleet_sql::rates_between}) {
    const std::string plan = query(database_, std::string("EXPLAIN QUERY PLAN ") + sql);
    EXPECT_NE(plan.find("SEARCH host_rates USING COVERING INDEX host_rates_by_"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
  }
  // And finds what the host's lines of the whole history hold.
  const std::string whole = run({"history", database_}).out;
  const std::string of_host = run({"history", database_, "--host", "node-a"}).out;
  const std::string first_lines = of_host.substr(0, of_host.find("  node-a\n") + 9);
  EXPECT_EQ(whole.find(first_lines), 0u) << of_host;
  EXPECT_EQ(std::count(of_host.begin(), of_host.end(), '\n'), 3 * (1 + 1 + 2) + 2);
}

// The page reads a phase's rates in time order straight from the index on (program, phase, run time):
// neither a scan of the table nor a sort of every rate, so that it holds one stretch of a band at a time.
// (The first and last times are two lookups from one constant row, which the plan lists as its scan.)
TEST_F(FleetTest, PageReadsThePhasesRatesInTimeOrderFromTheIndex) {
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  for (const char* sql : {fleet_sql::phase_time_span, fleet_sql::phase_rates_in_time_order}) {
    const std::string plan = query(database_, std::string("EXPLAIN QUERY PLAN ") + sql);
    EXPECT_NE(plan.find("SEARCH host_rates USING COVERING INDEX host_rates_by_time"), std::string::npos)
        << plan;
    EXPECT_EQ(plan.find("SCAN host_rates"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
}

struct DriftCase {
  const char* name;
  double slowdown;  // node-c's seconds in the last week, as a multiple of before
  std::vector<std::string> tolerance;
  int status;
  int drifting_lines;
};

const DriftCase drift_cases[] = {
    {"much_slower_by_default", 1.6, {}, exit_findings, 3},
    {"within_a_wide_tolerance", 1.6, {"--tolerance", "40"}, 0, 0},
    {"just_beyond_the_tolerance", 1.6, {"--tolerance", "37"}, exit_findings, 3},
    {"a_little_slower", 1.05, {}, 0, 0},
    // Nothing drifts at a tolerance of 0, but the slower of the other two hosts then lags its peers.
    {"faster", 0.5, {"--tolerance", "0"}, exit_findings, 0},
};

class Drifting : public FleetTest, public testing::WithParamInterface<DriftCase> {};

TEST_P(Drifting, NamesEveryHostWhoseLatestRateFellBelowItsOwnMedian) {
  ASSERT_EQ(store(weekly_runs(4, GetParam().slowdown)).status, 0);
  std::vector<std::string> command = {"drift", database_};
  command.insert(command.end(), GetParam().tolerance.begin(), GetParam().tolerance.end());
  const CommandOutcome drift = run(command);
  EXPECT_EQ(drift.status, GetParam().status) << drift.out << drift.err;
  int drifting_lines = 0;
  std::istringstream lines(drift.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("DRIFT ", 0) != 0) continue;
    ++drifting_lines;
    EXPECT_EQ(line.rfind("DRIFT node-c: processors_lite, ", 0), 0u) << line;
  }
  EXPECT_EQ(drifting_lines, GetParam().drifting_lines) << drift.out;
  EXPECT_NE(drift.out.find(std::to_string(GetParam().drifting_lines) + " of 9 host and phase histories"),
            std::string::npos)
      << drift.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Drifting, testing::ValuesIn(drift_cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FleetTest, DriftLineSaysWhatFellAndAgainstWhat) {
  ASSERT_EQ(store(node_c_slowing_down()).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_NE(
      drift.out.find("DRIFT node-c: processors_lite, Float Streaming. 33.5544 Millions Executions/sec. on "
                     "2026-12-22 10:00:00 (run 4) is -37.3 % against its median 53.4732 of 3 earlier runs\n"),
      std::string::npos)
      << drift.out;
}

TEST_F(FleetTest, AHostWithOneRunOrARateThatIsNoNumberDoesNotDrift) {
  ASSERT_EQ(store(weekly_runs(1, 1)).status, 0);
  EXPECT_EQ(run({"drift", database_}).status, 0);
  // A second run whose rates are all nan: nothing to judge, and no regression called.
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  execute(database_, "UPDATE timed_runs SET rate = NULL WHERE run_id = 2");
  rebuild_summaries();
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, 0) << drift.out;
  EXPECT_NE(run({"history", database_, "--host", "node-a"}).out.find("run 2  nan\n"), std::string::npos);
}

TEST_F(FleetTest, BadFleetCommandLinesAreUsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"store", database_},
      {"history"},
      {"drift", database_, "extra"},
      {"html", database_},
      {"history", database_, "--host"},
      {"drift", database_, "--since", "2026-12-01"},
      {"drift", database_, "--tolerance", "-1"},
      {"html", database_, "--tolerance=5%", "-o", path("page.html")},
      {"history", database_, "--phase"},
      {"store", database_, "--host=a", named_fixture()}};
  for (const auto& command : bad) {
    const CommandOutcome refused = run(command);
    EXPECT_EQ(refused.status, exit_error) << command.size();
    EXPECT_NE(refused.err.find("usage: lite_report"), std::string::npos) << refused.err;
  }
}

// ---- the median, not the mean ----

// node-c's seconds in four weekly runs, the last one judged against the three before, one of which is
// far off: so that the median of the earlier runs and their mean give different verdicts.
struct OutlierDriftCase {
  const char* name;
  std::vector<double> node_c_seconds;
  int status;
  int drifting_lines;
};

const OutlierDriftCase outlier_drift_cases[] = {
    // Earlier rates 53.7, 5.37 and 53.7: the median 53.7 puts the latest 46.3 13.8 % below it; their mean
    // (37.6) would put it above.
    {"slow_outlier_earlier", {2.5, 25, 2.5, 2.9}, exit_findings, 3},
    // Earlier rates 53.7, 537 and 53.7: the latest 53.7 is the median itself; the mean (215) would put it
    // 75 % below.
    {"fast_outlier_earlier", {2.5, 0.25, 2.5, 2.5}, 0, 0},
};

class DriftWithAnOutlier : public FleetTest, public testing::WithParamInterface<OutlierDriftCase> {};

TEST_P(DriftWithAnOutlier, JudgesTheLatestRunAgainstTheMedianNotTheMean) {
  std::vector<std::string> files;
  std::vector<fleet_sample::SampleRun> runs =
      fleet_sample::weekly_runs(4, {"node-a", "node-b", "node-c"}, 2, 1);
  for (std::size_t week = 0; week < runs.size(); ++week) {
    runs[week].worker_seconds[2] = GetParam().node_c_seconds[week];
    const std::string folder = path("week" + std::to_string(week));
    fs::create_directories(folder);
    files.push_back(fleet_sample::write_result_file(runs[week], folder));
  }
  ASSERT_EQ(store(files).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, GetParam().status) << drift.out << drift.err;
  std::size_t drifting_lines = 0;
  for (std::size_t at = drift.out.find("DRIFT node-c: "); at != std::string::npos;
       at = drift.out.find("DRIFT node-c: ", at + 1)) {
    ++drifting_lines;
  }
  EXPECT_EQ(drifting_lines, static_cast<std::size_t>(GetParam().drifting_lines))
      << "drift judged node-c's latest run against another figure than the median of its earlier runs:\n"
      << drift.out;
  EXPECT_NE(drift.out.find(std::to_string(GetParam().drifting_lines) + " of 9 host and phase histories"),
            std::string::npos)
      << drift.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DriftWithAnOutlier, testing::ValuesIn(outlier_drift_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// One run's workers, one of them far off, so that the median of a phase's workers and their mean give
// different verdicts on the others.
struct OutlierCheckCase {
  const char* name;
  std::vector<double> worker_seconds;
  int status;
  std::vector<int> slow_ranks;  // in every streaming phase
};

const OutlierCheckCase outlier_check_cases[] = {
    // Rates 53.7, 53.7, 53.7, 46.3 and 5.37: worker 4 is 13.8 % below the median 53.7, yet above 90 % of
    // the mean (42.5).
    {"slow_outlier", {2.5, 2.5, 2.5, 2.9, 25}, exit_findings, {4, 5}},
    // Rates 53.7, 53.7, 53.7, 51.6 and 537: none is 10 % below the median 53.7; all but worker 5 are far
    // below the mean (150).
    {"fast_outlier", {2.5, 2.5, 2.5, 2.6, 0.25}, 0, {}},
};

class CheckWithAnOutlier : public FleetTest, public testing::WithParamInterface<OutlierCheckCase> {};

TEST_P(CheckWithAnOutlier, NamesTheWorkersBelowTheMedianNotTheMean) {
  const OutlierCheckCase& c = GetParam();
  const fleet_sample::SampleRun sample{"Tue Dec  1 10:00:00 2026",
                                       "head",
                                       {"node-1", "node-2", "node-3", "node-4", "node-5"},
                                       c.worker_seconds};
  const CommandOutcome checked = run({"check", fleet_sample::write_result_file(sample, folder_.string())});
  EXPECT_EQ(checked.status, c.status) << checked.out << checked.err;
  std::vector<int> named;
  const std::regex worker_line(" worker ([0-9]+) @ node-[0-9]+: ");
  std::smatch match;
  std::istringstream lines(checked.out);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, worker_line)) named.push_back(std::stoi(match[1]));
  }
  std::vector<int> expected;
  for (int phase = 0; phase < 3; ++phase)
    expected.insert(expected.end(), c.slow_ranks.begin(), c.slow_ranks.end());
  EXPECT_EQ(named, expected) << "check judged the workers against another figure than their phase's median:\n"
                             << checked.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckWithAnOutlier, testing::ValuesIn(outlier_check_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- metrics ----

TEST_F(FleetTest, MetricsFromResultFilesAreThoseOfTheirDatabaseAndNeverOverwriteAnInput) {
  const std::vector<std::string> files = weekly_runs(4, 1.6);
  ASSERT_EQ(store(files).status, 0);
  const CommandOutcome from_database = run({"metrics", database_, "-o", path("db.prom")});
  ASSERT_EQ(from_database.status, 0) << from_database.err;
  std::vector<std::string> command{"metrics", "--tolerance=10", "-o", path("files.prom")};
  command.insert(command.end(), files.begin(), files.end());
  const CommandOutcome from_files = run(command);
  ASSERT_EQ(from_files.status, 0) << from_files.err;
  const std::string metrics = report_test::read_text(path("db.prom"));
  EXPECT_EQ(report_test::read_text(path("files.prom")), metrics);
  // node-c, 2.5 s and 4 s for 2^27 executions: its latest rate in base units, and drifting.
  EXPECT_NE(
      metrics.find("\nlite_rate_executions_per_second{program=\"processors_lite\",phase=\"float_streaming\","
                   "host=\"node-c\"} 33554400\n"),
      std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find(
                "\nlite_drifting{program=\"processors_lite\",phase=\"float_streaming\",host=\"node-c\"} 1\n"),
            std::string::npos);
  EXPECT_NE(metrics.find(
                "\nlite_drifting{program=\"processors_lite\",phase=\"float_streaming\",host=\"node-a\"} 0\n"),
            std::string::npos);

  for (const std::vector<std::string>& over_input :
       {std::vector<std::string>{"metrics", database_, "-o", database_},
        std::vector<std::string>{"metrics", files[0], "-o", files[0]}}) {
    const CommandOutcome refused = run(over_input);
    EXPECT_EQ(refused.status, exit_error);
    EXPECT_NE(refused.err.find("it is a file that this command reads"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(run({"metrics", database_}).status, exit_error) << "no -o";
}

// ---- messages ----

// store and copy explain only what they take: no PCT, no exit status 1, and copy no FILE.
TEST_F(FleetTest, StoreAndCopyHelpPrintOnlyTheNotesThatApply) {
  struct HelpCase {
    const char* command;
    bool file_note;
  };
  for (const HelpCase help_case : {HelpCase{"store", true}, HelpCase{"copy", false}}) {
    const std::string help = run({help_case.command, "--help"}).out;
    EXPECT_EQ(help.find("FILE is a result file") != std::string::npos, help_case.file_note) << help;
    EXPECT_EQ(help.find("PCT"), std::string::npos) << help;
    EXPECT_EQ(help.find("drifting hosts found"), std::string::npos) << help;
    EXPECT_NE(help.find("DB is a fleet database"), std::string::npos) << help;
    EXPECT_NE(help.find("Exit status: 0 all well, 2 bad input"), std::string::npos) << help;
  }
  // drift still names its exit status 1 and its PCT.
  const std::string drift = run({"drift", "--help"}).out;
  EXPECT_NE(drift.find("1 slow workers, regressions or drifting hosts found"), std::string::npos) << drift;
  EXPECT_NE(drift.find("PCT is a percentage"), std::string::npos) << drift;
}

// One database under two spellings, or through a link, is no copy: refused, and nothing written.
TEST_F(FleetTest, CopyIntoTheSameDatabaseUnderAnotherNameIsRefused) {
  ASSERT_EQ(store({named_fixture()}).status, 0);
  fs::create_symlink(database_, path("link.db"));
  const auto size_before = fs::file_size(database_);
  for (const std::string& same : {path("./fleet.db"), path("week0/../fleet.db"), path("link.db")}) {
    fs::create_directories(path("week0"));
    const CommandOutcome refused = run({"copy", database_, same});
    EXPECT_EQ(refused.status, exit_error) << same;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "lite_report: copy takes two different databases: " + database_ + " and " + same +
                               " are one\n");
  }
  EXPECT_EQ(fs::file_size(database_), size_before);
  // Another file is a copy.
  EXPECT_EQ(run({"copy", database_, path("other.db")}).status, 0);
}

// A server that cannot be reached is named once, with what failed, not "cannot store in" it as well.
TEST_F(FleetTest, AServerThatCannotBeReachedIsNamedOnce) {
  const std::string uri = "postgresql://fleet@127.0.0.1:1/fleet?connect_timeout=5";
  const CommandOutcome refused = run({"store", uri, named_fixture()});
  EXPECT_EQ(refused.status, exit_error);
  const std::string first_line = refused.err.substr(0, refused.err.find('\n'));
  EXPECT_EQ(first_line.rfind("lite_report: cannot connect to the database " + uri + ": ", 0), 0u)
      << first_line;
  EXPECT_EQ(first_line.find(uri), first_line.rfind(uri)) << first_line;
}

// ---- the tie rule and the order of the hosts ----

TEST_F(FleetTest, TheDriftingCommandsStateTheirTieRule) {
  for (const char* command : {"drift", "html"}) {
    const CommandOutcome help = run({command, "--help"});
    EXPECT_NE(help.out.find("exactly PCT % below"), std::string::npos) << command << ": " << help.out;
  }
}

TEST_F(FleetTest, HistoryAndDriftListTheHostsInNaturalOrder) {
  auto runs = fleet_sample::weekly_runs(3, {"node-10", "node-2", "node-1", "node-01"}, 0, 1.6);
  runs.back().worker_seconds[1] = 2.5 * 1.6;  // node-2 slowed as well as node-10
  ASSERT_EQ(store(write_runs(runs)).status, 0);
  // The words that follow `before` at the start of a line, up to `after`.
  const auto hosts_in = [](const std::string& text, const std::string& before, char after) {
    std::string hosts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(before, 0) == 0 && line[before.size()] != ' ') {
        hosts += line.substr(before.size(), line.find(after, before.size()) - before.size()) + ' ';
      }
    }
    return hosts;
  };
  const std::string history = run({"history", database_, "--phase", "float_streaming"}).out;
  EXPECT_EQ(hosts_in(history, "  ", '\n'), "node-01 node-1 node-2 node-10 ") << history;
  const std::string drift = run({"drift", database_}).out;
  EXPECT_EQ(hosts_in(drift, "DRIFT ", ':'), "node-2 node-10 node-2 node-10 node-2 node-10 ") << drift;
}

// ---- html ----

TEST_F(FleetTest, HtmlShowsEveryHostMarksTheDriftingOnesAndNeedsNothingFromElsewhere) {
  ASSERT_EQ(store(weekly_runs(4, 1.6)).status, 0);
  const std::string page_path = path("fleet.html");
  const CommandOutcome written = run({"html", database_, "-o", page_path});
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string page = report_test::read_text(page_path);
  for (const char* host : {"node-a", "node-b", "node-c"})
    EXPECT_NE(page.find(host), std::string::npos) << host;
  // node-c drifts in all three phases: marked in each table and in the summary, the others nowhere.
  int drifting_rows = 0;
  for (std::size_t at = page.find("<tr class=\"drifting\""); at != std::string::npos;
       at = page.find("<tr class=\"drifting\"", at + 1)) {
    ++drifting_rows;
    EXPECT_EQ(page.compare(page.find("</span>", at) + 7, 6, "node-c"), 0);
  }
  EXPECT_EQ(drifting_rows, 3);
  EXPECT_NE(page.find("<li class=\"drift\"><b>node-c</b>"), std::string::npos);
  // Three charts, and nothing to fetch: no script, no link, no address but the SVG namespace.
  int charts = 0;
  for (std::size_t at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1))
    ++charts;
  EXPECT_EQ(charts, 3);
  for (const char* outside : {"<script", "<link", "src=", "url(", "@import", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  std::string without_namespace = page;
  for (std::size_t at; (at = without_namespace.find("http://www.w3.org/2000/svg")) != std::string::npos;)
    without_namespace.erase(at, 26);
  EXPECT_EQ(without_namespace.find("http"), std::string::npos);
}

// Each node its own weekly job: every host has a row of its own latest run in each phase's table, the
// drifting host first and named in the alert box too.
TEST_F(FleetTest, HtmlTablesShowEveryHostsOwnLatestRunWhicheverJobItCameFrom) {
  const std::vector<std::string> hosts = {"node-1", "node-2", "node-3", "node-10", "node-11"};
  std::vector<std::string> files = write_runs(fleet_sample::per_node_runs(4, hosts, 2, 1.6));
  files.pop_back();  // node-11's last job has not run yet: its latest run is a week older
  ASSERT_EQ(store(files).status, 0);
  const std::string page_path = path("fleet.html");
  ASSERT_EQ(run({"html", database_, "-o", page_path}).status, 0);
  const std::string page = report_test::read_text(page_path);
  const std::string first_table =
      page.substr(page.find("<table>"), page.find("</table>") - page.find("<table>"));
  std::string rows;
  // The host and the date of each row but the heading's.
  for (std::size_t at = first_table.find("<tr "); at != std::string::npos;
       at = first_table.find("<tr ", at + 1)) {
    const std::size_t host = first_table.find("</span>", at);
    rows += first_table.substr(host + 7, first_table.find("</td>", host) - host - 7) + "|" +
            first_table.substr(first_table.find("<td>", host) + 4, 19) + "\n";
  }
  // node-3 (slowed in its last job, on 22 December at 10:02) first, then the others in natural order.
  EXPECT_EQ(rows,
            "node-3|2026-12-22 10:02:00\nnode-1|2026-12-22 10:00:00\nnode-2|2026-12-22 10:01:00\n"
            "node-10|2026-12-22 10:03:00\nnode-11|2026-12-15 10:04:00\n");
  EXPECT_NE(page.find("<li class=\"drift\"><b>node-3</b>"), std::string::npos);
  int drifting_rows = 0;
  for (std::size_t at = page.find("<tr class=\"drifting\" data-host=\"node-3\""); at != std::string::npos;
       at = page.find("<tr class=\"drifting\" data-host=\"node-3\"", at + 1))
    ++drifting_rows;
  EXPECT_EQ(drifting_rows, 3);
}

// Two hosts drift: each has a line of its own in a colour of its own, its name beside it, and the band
// holds the others.
TEST_F(FleetTest, HtmlDrawsEachDriftingHostApartAndTheOthersAsABand) {
  auto runs = fleet_sample::weekly_runs(4, {"node-1", "node-2", "node-3", "node-4"}, 3, 1.6);
  runs.back().worker_seconds[1] = 2.5 * 1.6;
  ASSERT_EQ(store(write_runs(runs)).status, 0);
  const std::string page_path = path("fleet.html");
  ASSERT_EQ(run({"html", database_, "-o", page_path}).status, 0);
  const std::string page = report_test::read_text(page_path);
  const std::string chart = page.substr(0, page.find("</svg>"));
  std::set<std::string> colours;
  for (const char* host : {"node-2", "node-4"}) {
    const std::size_t line = chart.find("<g class=\"host\" data-host=\"" + std::string(host) + "\">");
    ASSERT_NE(line, std::string::npos) << host;
    const std::size_t stroke = chart.find("stroke=\"", line) + 8;
    colours.insert(chart.substr(stroke, chart.find('"', stroke) - stroke));
    EXPECT_NE(chart.find(std::string("\">") + host + "</text>", line), std::string::npos) << host;
  }
  EXPECT_EQ(colours.size(), 2u);
  EXPECT_EQ(chart.find("data-host=\"node-1\""), std::string::npos);  // in the band only
  EXPECT_NE(chart.find("<g class=\"band\"><polygon"), std::string::npos);
  EXPECT_NE(page.find("the 2 hosts that do not drift"), std::string::npos);
}

// A run a day after the one before it: the last date is written, dates of runs between the first and the
// last where they fit, and no label comes within a label's width (about 72 px for "2026-12-01" at 12 px)
// of another.
TEST_F(FleetTest, HtmlDateLabelsNeverOverprint) {
  auto runs = fleet_sample::weekly_runs(8, {"node-1", "node-2"}, 1, 1);
  runs.push_back(runs.back());
  runs.back().date = "Wed Jan 20 10:00:00 2027";
  runs.back().worker_seconds = {2.6, 2.6};
  ASSERT_EQ(store(write_runs(runs)).status, 0);
  const std::string page_path = path("fleet.html");
  ASSERT_EQ(run({"html", database_, "-o", page_path}).status, 0);
  const std::string page = report_test::read_text(page_path);
  const std::string chart = page.substr(0, page.find("</svg>"));
  std::vector<std::pair<double, double>> spans;
  std::string dates;
  const std::string label = "<text class=\"date\" x=\"";
  for (std::size_t at = chart.find(label); at != std::string::npos; at = chart.find(label, at + 1)) {
    const double x = std::stod(chart.substr(at + label.size()));
    const std::size_t anchor = chart.find("text-anchor=\"", at) + 13;
    const std::string how = chart.substr(anchor, chart.find('"', anchor) - anchor);
    const double left = how == "start" ? x : how == "end" ? x - 72 : x - 36;
    spans.emplace_back(left, left + 72);
    const std::size_t text = chart.find('>', at) + 1;
    dates += chart.substr(text, 10) + ' ';
  }
  EXPECT_NE(dates.find("2027-01-20"), std::string::npos) << dates;
  EXPECT_GE(spans.size(), 3u) << dates;  // the first, the last, and one between at the least
  std::sort(spans.begin(), spans.end());
  for (std::size_t index = 1; index < spans.size(); ++index)
    EXPECT_LT(spans[index - 1].second, spans[index].first) << dates;
}

// The page is refused under any name of the database: the same path spelled otherwise, a symbolic link
// and a hard link to it.
TEST_F(FleetTest, HtmlNeverWritesOverTheDatabase) {
  ASSERT_EQ(store({named_fixture()}).status, 0);
  fs::create_symlink(database_, path("link.db"));
  fs::create_hard_link(database_, path("hard.db"));
  const std::string before = report_test::read_text(database_);
  for (const std::string& name : {folder_.string() + "/./fleet.db", path("link.db"), path("hard.db")}) {
    const CommandOutcome refused = run({"html", database_, "-o", name});
    EXPECT_EQ(refused.status, exit_error) << name;
    EXPECT_NE(refused.err.find("it is a file that this command reads"), std::string::npos) << refused.err;
    EXPECT_EQ(report_test::read_text(database_), before) << name;
  }
  EXPECT_TRUE(fs::is_symlink(path("link.db")));
}

TEST_F(FleetTest, StoreReadsStandardInputOnceAndNeverItsOwnStandardOutput) {
  const std::string text = report_test::fixture_text(report_test::processors_file_n4);
  const CommandOutcome stored = run({"store", database_, "-"}, text);
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out, "stored as run 1: standard input\n");

  const CommandOutcome twice = run({"store", database_, "-", "-"}, text);
  EXPECT_EQ(twice.status, exit_error);
  EXPECT_NE(twice.err.find("can be read only once"), std::string::npos) << twice.err;

  // `lite_report store DB run.txt >>run.txt` would write into the file it stores.
  const std::string file = named_fixture();
  const CommandOutcome over_itself =
      run({"store", database_, file}, "", std::nullopt, identity_of_path(file));
  EXPECT_EQ(over_itself.status, exit_error);
  EXPECT_EQ(over_itself.err, run({"show", file}, "", std::nullopt, identity_of_path(file)).err);
  EXPECT_EQ(row_counts(database_), "1|4|12\n");
}

// Host names on the page: in the text form that every other output uses, and as markup that no host can
// break.
struct PageTextCase {
  const char* name;
  std::string host;
  std::string shown;
};

// A case to a row; the escapes stand apart from the letters after them.
// clang-format off
const PageTextCase page_text_cases[] = {
    {"markup", "<b>&\"x'</b>", "&lt;b&gt;&amp;&quot;x'&lt;/b&gt;"},
    {"utf8_kept", "n\xc3\xb6" "de-\xe2\x82\xac", "n\xc3\xb6" "de-\xe2\x82\xac"},
    // A host of bytes that are not UTF-8 is not stored (AHostNameWithANulByteOrBytesThatAreNotUtf8...).
    {"c1_and_c0_controls", "\xc2\x9b" "1m\x1b\t", "\\xc2\\x9b1m\\x1b\\x09"},
    {"backslash_stays_apart_from_escapes", "a\\xff", "a\\\\xff"},
    // Two hosts that differ by a character that shows as nothing, or by one that turns the text around.
    {"zero_width_space", "node-a\xe2\x80\x8b", "node-a\\xe2\\x80\\x8b"},
    {"right_to_left_override", "\xe2\x80\xae" "a-edon", "\\xe2\\x80\\xae" "a-edon"},
};
// clang-format on

class PageText : public FleetTest, public testing::WithParamInterface<PageTextCase> {};

TEST_P(PageText, HostNamesShowEveryByteAndBreakNoMarkup) {
  const std::string host = GetParam().host;
  const std::string file = path("host.txt");
  write_text(file, [&] {
    std::string text = report_test::fixture_text(report_test::processors_file_n4);
    for (std::size_t at = text.find("@node-b"); at != std::string::npos; at = text.find("@node-b", at + 1)) {
      text.replace(at, 7, "@" + host);
    }
    return text;
  }());
  ASSERT_EQ(store({file}).status, 0);
  const std::string page = path("page.html");
  ASSERT_EQ(run({"html", database_, "-o", page}).status, 0);
  EXPECT_NE(report_test::read_text(page).find("data-host=\"" + GetParam().shown + "\""), std::string::npos);
  EXPECT_EQ(markup_text(printable(host)), GetParam().shown);
  // The terminal shows the same text form, without the markup.
  EXPECT_NE(run({"history", database_}).out.find("  " + printable(host) + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageText, testing::ValuesIn(page_text_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- a fleet's lifetime: upgrade, retire, rename, windows, one host's gate, peers ----

// A host's lines of drift's or metrics' output, or history's: those that name it.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Two runs in two zones on one day, and the two readings of an hour at the autumn change: whichever is
// stored first, history lists them in the order they ran and shows each in its own local time, and drift
// judges the later (node-c half as slow again) against the earlier.
struct ZoneOrderCase {
  const char* name;
  const char* earlier_name_time;  // the zone and date of the earlier run's name
  const char* later_name_time;
  const char* earlier_local;
  const char* later_local;
  bool later_stored_first;
};

const ZoneOrderCase zone_order_cases[] = {
    {"tokyo_then_utc", "JST time Tue Dec  1 09:00:00 2026", "UTC time Tue Dec  1 03:00:00 2026",
     "2026-12-01 09:00:00", "2026-12-01 03:00:00", false},
    {"utc_stored_first", "JST time Tue Dec  1 09:00:00 2026", "UTC time Tue Dec  1 03:00:00 2026",
     "2026-12-01 09:00:00", "2026-12-01 03:00:00", true},
    {"autumn_fold", "CEST time Sun Oct 25 02:30:00 2026", "CET time Sun Oct 25 02:10:00 2026",
     "2026-10-25 02:30:00", "2026-10-25 02:10:00", false},
    {"autumn_fold_winter_stored_first", "CEST time Sun Oct 25 02:30:00 2026",
     "CET time Sun Oct 25 02:10:00 2026", "2026-10-25 02:30:00", "2026-10-25 02:10:00", true},
};

class ZoneOrder : public FleetTest, public testing::WithParamInterface<ZoneOrderCase> {};

TEST_P(ZoneOrder, HistoryAndDriftGoByTheInstant) {
  const ZoneOrderCase& order = GetParam();
  const auto runs = fleet_sample::weekly_runs(2, {"node-a", "node-b", "node-c"}, 2, 1.5);
  const auto write_run = [&](const fleet_sample::SampleRun& run, const char* name_time) {
    const std::string file =
        path(std::string("results_processors_lite_mac_clusters @ ") + name_time + "\n @ node-0.txt");
    write_text(file, fleet_sample::result_text(run));
    return file;
  };
  const std::string earlier = write_run(runs[0], order.earlier_name_time);
  const std::string later = write_run(runs[1], order.later_name_time);
  ASSERT_EQ(store(order.later_stored_first ? std::vector<std::string>{later, earlier}
                                           : std::vector<std::string>{earlier, later})
                .status,
            0);
  const std::string earlier_run = order.later_stored_first ? "2" : "1";
  const std::string later_run = order.later_stored_first ? "1" : "2";
  const CommandOutcome history =
      run({"history", database_, "--host", "node-c", "--phase", "float_streaming"});
  ASSERT_EQ(history.status, 0) << history.err;
  const std::vector<std::string> points = lines_with(history.out, "  run ");
  ASSERT_EQ(points.size(), 2u) << history.out;
  EXPECT_EQ(points[0].rfind(std::string("    ") + order.earlier_local + "  run " + earlier_run + "  ", 0), 0u)
      << history.out;
  EXPECT_EQ(points[0].find("against"), std::string::npos) << history.out;
  EXPECT_EQ(points[1].rfind(std::string("    ") + order.later_local + "  run " + later_run + "  ", 0), 0u)
      << history.out;
  EXPECT_NE(points[1].find("  -33.3 % against the median "), std::string::npos) << history.out;
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, exit_findings) << drift.err;
  EXPECT_EQ(lines_with(drift.out, "DRIFT node-c: ").size(), 3u) << drift.out;
  EXPECT_NE(drift.out.find(std::string(" on ") + order.later_local + " (run " + later_run + ") is -33.3 %"),
            std::string::npos)
      << drift.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoneOrder, testing::ValuesIn(zone_order_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// A week is the cluster's own: the nodes' jobs of one Monday morning in Tokyo, the first before 09:00 JST
// and so on Sunday in UTC, are peers of one week, the week of that Monday, and node-c (half as slow
// again) lags all three.
TEST_F(FleetTest, PeersAreOfTheWeekOfTheirLocalDate) {
  const struct {
    const char* host;
    const char* name_time;
    bool slowed;
  } jobs[] = {{"node-a", "JST time Mon Dec  7 08:30:00 2026", false},
              {"node-b", "JST time Mon Dec  7 09:30:00 2026", false},
              {"node-c", "JST time Mon Dec  7 10:30:00 2026", true}};
  std::vector<std::string> files;
  for (const auto& job : jobs) {
    const auto runs = fleet_sample::weekly_runs(2, {job.host}, 0, 1.5);
    files.push_back(path(std::string("results_processors_lite_mac_clusters @ ") + job.name_time + "\n @ " +
                         job.host + ".txt"));
    write_text(files.back(), fleet_sample::result_text(runs[job.slowed ? 1 : 0]));
  }
  ASSERT_EQ(store(files).status, 0);
  EXPECT_EQ(query(database_, "SELECT run_time FROM runs WHERE run_id = 1"), "2026-12-06 23:30:00\n");
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, exit_findings) << drift.err;
  const std::vector<std::string> lags = lines_with(drift.out, "LAG ");
  ASSERT_EQ(lags.size(), 3u) << drift.out;
  for (const std::string& lag : lags) {
    EXPECT_EQ(lag.rfind("LAG node-c: ", 0), 0u) << drift.out;
    EXPECT_NE(lag.find(" of 3 hosts in the week of 2026-12-07"), std::string::npos) << drift.out;
  }
}

// A zone abbreviation that names zones of different offsets refuses the file, naming the abbreviation and
// asking for the zone; --time-zone then reads it; a zone name outside the zone database is a usage error.
TEST_F(FleetTest, AnAmbiguousZoneIsRefusedUntilTheZoneIsNamed) {
  const ZoneSetting in_utc("UTC");
  const std::string file =
      path("results_processors_lite_mac_clusters @ CST time Tue Dec  1 10:00:00 2026\n @ node-0.txt");
  write_text(file, fleet_sample::result_text(fleet_sample::weekly_runs(1, {"node-a"}, 0, 1)[0]));
  const CommandOutcome refused = store({file});
  EXPECT_EQ(refused.status, exit_error);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("not stored: " + printable(file) +
                             ": the zone abbreviation CST of 2026-12-01 10:00:00"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--time-zone"), std::string::npos) << refused.err;
  for (const char* zone : {"../../../etc/passwd", "Nowhere/City", "/usr/share/zoneinfo/UTC"}) {
    const CommandOutcome bad = run({"store", database_, "--time-zone", zone, file});
    EXPECT_EQ(bad.status, exit_error) << zone;
    EXPECT_NE(bad.err.find("--time-zone takes a zone of the system's zone database"), std::string::npos)
        << bad.err;
  }
  const CommandOutcome not_the_zones = run({"store", database_, "--time-zone", "Asia/Tokyo", file});
  EXPECT_EQ(not_the_zones.status, exit_error);
  EXPECT_NE(not_the_zones.err.find("not stored: " + printable(file) +
                                   ": the zone abbreviation CST of 2026-12-01 "
                                   "10:00:00 is not Asia/Tokyo's at that time"),
            std::string::npos)
      << not_the_zones.err;
  const CommandOutcome stored = run({"store", database_, "--time-zone", "America/Chicago", file});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(query(database_, "SELECT run_time, local_time, time_zone FROM runs"),
            "2026-12-01 16:00:00|2026-12-01 10:00:00|CST\n");
}

// The three weekly runs from which the version 1 fixture was stored, node-c half as slow again in the last.
std::vector<fleet_sample::SampleRun> version_one_runs() {
  return fleet_sample::weekly_runs(3, {"node-a", "node-b", "node-c"}, 2, 1.5);
}

// A database of version 4 ordered its runs by their local times, the UTC run at 03:00 before the JST run at
// 09:00 the same day. The upgrade reads each as an instant: the JST run comes first, and drift judges the
// UTC run (node-c half as slow again) against it. The CST run, whose abbreviation names zones of different
// offsets, keeps its local time read as UTC, and the upgrade says so. A reader upgrades a private copy;
// the owner's next store (of the CET report, 09:00 UTC) upgrades the file.
TEST_F(FleetTest, ADatabaseOfVersionFourIsUpgradedToRunsInInstantOrder) {
  // Stored and upgraded where no zone of the machine reads CST.
  const ZoneSetting zone("UTC");
  execute(database_, report_test::read_text(std::string(REPORT_TEST_DATA) + "/fleet_version_4.sql"));
  ASSERT_EQ(query(database_, "PRAGMA user_version"), "4\n");
  const std::string notice =
      "lite_report: the upgrade to schema version 5 read the local time of 1 run as UTC: the zone "
      "abbreviation of each gives no one offset here\n";
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, exit_findings);
  EXPECT_EQ(drift.err, notice);
  EXPECT_EQ(lines_with(drift.out, "DRIFT node-c: ").size(), 3u) << drift.out;
  EXPECT_NE(drift.out.find(" on 2026-12-01 03:00:00 (run 2) is -33.3 % against its median "),
            std::string::npos)
      << drift.out;
  EXPECT_EQ(query(database_, "PRAGMA user_version"), "4\n");
  const CommandOutcome stored = store({named_fixture()});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.err, notice);
  EXPECT_EQ(query(database_, "PRAGMA user_version"), std::to_string(fleet_schema_version) + "\n");
  EXPECT_EQ(query(database_, "SELECT run_id, run_time, local_time FROM runs ORDER BY run_id"),
            "1|2026-12-01 00:00:00|2026-12-01 09:00:00\n2|2026-12-01 03:00:00|2026-12-01 03:00:00\n"
            "3|2026-12-02 10:00:00|2026-12-02 10:00:00\n4|2026-12-01 09:00:00|2026-12-01 10:00:00\n");
  EXPECT_EQ(query(database_,
                  "SELECT DISTINCT run_id, run_time, local_time FROM host_rates WHERE run_id < 3"
                  " ORDER BY run_id"),
            "1|2026-12-01 00:00:00|2026-12-01 09:00:00\n2|2026-12-01 03:00:00|2026-12-01 03:00:00\n");
  const CommandOutcome history =
      run({"history", database_, "--host", "node-c", "--phase", "float_streaming"});
  EXPECT_EQ(history.err, "");
  const std::vector<std::string> points = lines_with(history.out, "  run ");
  ASSERT_EQ(points.size(), 3u) << history.out;
  EXPECT_EQ(points[0].rfind("    2026-12-01 09:00:00  run 1  ", 0), 0u) << history.out;
  EXPECT_EQ(points[1].rfind("    2026-12-01 03:00:00  run 2  ", 0), 0u) << history.out;
  EXPECT_EQ(points[2].rfind("    2026-12-01 10:00:00  run 4  ", 0), 0u) << history.out;
}

TEST_F(FleetTest, ADatabaseOfVersionOneIsUpgradedInPlaceAndReadsAsOneStoredNow) {
  execute(database_, report_test::read_text(std::string(REPORT_TEST_DATA) + "/fleet_version_1.sql"));
  ASSERT_EQ(query(database_, "PRAGMA user_version"), "1\n");
  const std::vector<std::string> files = write_runs(version_one_runs());
  // The first write brings it up to date; the files it holds are known by their bytes, moved to a table
  // of their own.
  const CommandOutcome again = store(files);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lines_with(again.out, "already stored as run ").size(), 3u) << again.out;
  EXPECT_EQ(query(database_, "PRAGMA user_version"), std::to_string(fleet_schema_version) + "\n");
  EXPECT_EQ(query(database_, "SELECT count(*) FROM pragma_table_info('runs') WHERE name = 'content'"), "0\n");
  EXPECT_EQ(query(database_, "SELECT run_id, length(content) FROM run_contents ORDER BY run_id"),
            "1|" + std::to_string(fs::file_size(files[0])) + "\n2|" +
                std::to_string(fs::file_size(files[1])) + "\n3|" + std::to_string(fs::file_size(files[2])) +
                "\n");
  // Every reading command prints what it prints of the same files stored by this version.
  const std::string fresh = path("fresh.db");
  ASSERT_EQ(run({"store", fresh, files[0], files[1], files[2]}).status, 0);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"history"}, {"drift"}, {"history", "--host", "node-c"}}) {
    std::vector<std::string> upgraded = command, made_now = command;
    upgraded.insert(upgraded.begin() + 1, database_);
    made_now.insert(made_now.begin() + 1, fresh);
    const CommandOutcome from_upgraded = run(upgraded), from_fresh = run(made_now);
    EXPECT_EQ(from_upgraded.status, from_fresh.status) << command[0];
    EXPECT_EQ(from_upgraded.out, from_fresh.out) << command[0];
  }
  EXPECT_EQ(lines_with(run({"drift", database_}).out, "DRIFT node-c: ").size(), 3u);
  ASSERT_EQ(run({"html", database_, "-o", path("upgraded.html")}).status, 0);
  ASSERT_EQ(run({"html", fresh, "-o", path("fresh.html")}).status, 0);
  EXPECT_EQ(report_test::read_text(path("upgraded.html")), report_test::read_text(path("fresh.html")));
}

// The reading commands never write to the file: an older one (here also without write permission) reads
// as the same runs stored by this version, and stays as it was, byte for byte, until the first store
// upgrades it.
TEST_F(FleetTest, ReadersReadAnOlderDatabaseWithoutWritingToIt) {
  execute(database_, report_test::read_text(std::string(REPORT_TEST_DATA) + "/fleet_version_1.sql"));
  const std::vector<std::string> files = write_runs(version_one_runs());
  const std::string fresh = path("fresh.db");
  ASSERT_EQ(run({"store", fresh, files[0], files[1], files[2]}).status, 0);
  fs::permissions(database_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string bytes_before = report_test::read_text(database_);
  const std::vector<std::vector<std::string>> readers = {{"history"},
                                                         {"history", "--host", "node-c", "--latest"},
                                                         {"drift"},
                                                         {"drift", "--host", "node-a"}};
  for (const std::vector<std::string>& command : readers) {
    std::vector<std::string> older = command, made_now = command;
    older.insert(older.begin() + 1, database_);
    made_now.insert(made_now.begin() + 1, fresh);
    const CommandOutcome from_older = run(older), from_fresh = run(made_now);
    EXPECT_EQ(from_older.status, from_fresh.status) << command[0] << ": " << from_older.err;
    EXPECT_EQ(from_older.out, from_fresh.out) << command[0];
  }
  for (const char* command : {"html", "metrics"}) {
    ASSERT_EQ(run({command, database_, "-o", path("older.out")}).status, 0) << command;
    ASSERT_EQ(run({command, fresh, "-o", path("fresh.out")}).status, 0) << command;
    EXPECT_EQ(report_test::read_text(path("older.out")), report_test::read_text(path("fresh.out")))
        << command;
  }
  EXPECT_EQ(report_test::read_text(database_), bytes_before);
  EXPECT_EQ(query(database_, "PRAGMA user_version"), "1\n");
  // The first write brings it up to date in place.
  fs::permissions(database_, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(store({files[0]}).status, 0);
  EXPECT_EQ(query(database_, "PRAGMA user_version"), std::to_string(fleet_schema_version) + "\n");
}

TEST_F(FleetTest, ARetiredHostIsKeptAndShownButNoLongerJudgedUntilALaterRunBringsItBack) {
  ASSERT_EQ(store(node_c_slowing_down()).status, 0);
  ASSERT_EQ(run({"drift", database_}).status, exit_findings);
  const CommandOutcome retired = run({"retire", database_, "node-c"});
  ASSERT_EQ(retired.status, 0) << retired.err;
  EXPECT_EQ(retired.out.rfind("retired node-c as of ", 0), 0u) << retired.out;
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, 0) << drift.out;
  EXPECT_EQ(drift.out, "0 of 6 host and phase histories more than 10 % below their own median\n");
  const std::string history = run({"history", database_}).out;
  EXPECT_EQ(lines_with(history, "  node-c (retired)").size(), 3u) << history;
  EXPECT_EQ(lines_with(history, "(run 4) is").size() + lines_with(history, "  run 4  ").size(), 9u);
  ASSERT_EQ(run({"metrics", database_, "-o", path("fleet.prom")}).status, 0);
  const std::string metrics = report_test::read_text(path("fleet.prom"));
  EXPECT_TRUE(lines_with(metrics, "node-c").empty()) << metrics;
  EXPECT_EQ(lines_with(metrics, "lite_drifting{").size(), 6u) << metrics;
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  EXPECT_NE(report_test::read_text(path("page.html")).find("node-c</td>"), std::string::npos);
  EXPECT_EQ(report_test::read_text(path("page.html")).find("DRIFT"), std::string::npos);
  // A host that never stored a rate cannot be retired, and nothing is retired with it.
  const CommandOutcome unknown = run({"retire", database_, "node-a", "node-x"});
  EXPECT_EQ(unknown.status, exit_error);
  EXPECT_NE(unknown.err.find("no stored host node-x"), std::string::npos) << unknown.err;
  EXPECT_EQ(query(database_, "SELECT host FROM retired_hosts"), "node-c\n");
  // Stored files of its past leave it retired; a run dated after its retirement brings it back.
  auto later = fleet_sample::weekly_runs(1, {"node-a", "node-b", "node-c"}, 2, 1.6);
  later[0].date = "Tue Dec 20 10:00:00 2050";
  ASSERT_EQ(store({write_runs(later)[0]}).status, 0);
  EXPECT_EQ(query(database_, "SELECT count(*) FROM retired_hosts"), "0\n");
  EXPECT_EQ(lines_with(run({"history", database_}).out, "(retired)").size(), 0u);
}

TEST_F(FleetTest, ARenamedHostKeepsItsHistoryUnderItsNewName) {
  // Three weeks as node-c, the fourth as node-z: as though node-z had run all four.
  auto as_c = fleet_sample::weekly_runs(4, {"node-a", "node-b", "node-c"}, 2, 1.6);
  auto as_z = fleet_sample::weekly_runs(4, {"node-a", "node-b", "node-z"}, 2, 1.6);
  const std::vector<std::string> files_c = write_runs({as_c.begin(), as_c.begin() + 3});
  ASSERT_EQ(store(files_c).status, 0);
  const CommandOutcome renamed = run({"alias", database_, "node-c", "node-z"});
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(renamed.out, "renamed node-c to node-z: its 3 runs now count in the history of node-z\n");
  ASSERT_EQ(store({write_runs({as_z[3]})[0]}).status, 0);
  const std::string always_z = path("always_z.db");
  fs::create_directories(path("z"));
  std::vector<std::string> files_z;
  for (const auto& sample : as_z) {
    const std::string folder = path("z/" + std::to_string(files_z.size()));
    fs::create_directories(folder);
    files_z.push_back(fleet_sample::write_result_file(sample, folder));
  }
  std::vector<std::string> store_z = {"store", always_z};
  store_z.insert(store_z.end(), files_z.begin(), files_z.end());
  ASSERT_EQ(run(store_z).status, 0);
  EXPECT_EQ(run({"history", database_}).out, run({"history", always_z}).out);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.out, run({"drift", always_z}).out);
  EXPECT_EQ(lines_with(drift.out, "DRIFT node-z: ").size(), 3u) << drift.out;
  EXPECT_NE(drift.out.find("of 3 earlier runs"), std::string::npos) << drift.out;
  // The old name is gone, and a name that is no host, or the same name, renames nothing.
  EXPECT_EQ(run({"history", database_, "--host", "node-c"}).status, exit_error);
  for (const auto& bad : {std::vector<std::string>{"alias", database_, "node-c", "node-y"},
                          std::vector<std::string>{"alias", database_, "node-z", "node-z"}}) {
    const CommandOutcome refused = run(bad);
    EXPECT_EQ(refused.status, exit_error) << bad[2];
    EXPECT_FALSE(refused.err.empty());
  }
  // A rename of the new name carries the old one with it: its later runs land under the newest name.
  ASSERT_EQ(run({"alias", database_, "node-z", "node-q"}).status, 0);
  EXPECT_EQ(query(database_, "SELECT old_host, new_host FROM host_aliases ORDER BY old_host"),
            "node-c|node-q\nnode-z|node-q\n");
  EXPECT_EQ(lines_with(run({"history", database_, "--host", "node-q"}).out, "  run ").size(), 3u * 4);
}

TEST_F(FleetTest, HistorySinceADayAndLatestOnly) {
  ASSERT_EQ(store(node_c_slowing_down()).status, 0);
  const std::string whole = run({"history", database_, "--phase", "float_streaming"}).out;
  const CommandOutcome since =
      run({"history", database_, "--phase", "float_streaming", "--since", "2026-12-15"});
  ASSERT_EQ(since.status, 0) << since.err;
  // The runs from 15 December on, each still against all its earlier runs: the lines of the whole history.
  for (const std::string& line : lines_with(since.out, "  run "))
    EXPECT_NE(whole.find(line + "\n"), std::string::npos) << line;
  EXPECT_EQ(lines_with(since.out, "  run ").size(), 6u) << since.out;
  EXPECT_EQ(lines_with(since.out, "2026-12-15 10:00:00  run 3  ").front().find("of 2 earlier runs") !=
                std::string::npos,
            true);
  EXPECT_TRUE(lines_with(since.out, "2026-12-08").empty());
  const CommandOutcome latest = run({"history", database_, "--phase", "float_streaming", "--latest"});
  ASSERT_EQ(latest.status, 0) << latest.err;
  EXPECT_EQ(lines_with(latest.out, "  run ").size(), 3u);
  for (const std::string& line : lines_with(latest.out, "  run ")) {
    EXPECT_EQ(line.find("    2026-12-22 10:00:00  run 4  "), 0u) << line;
    EXPECT_NE(whole.find(line + "\n"), std::string::npos) << line;
  }
  for (const auto& bad : {std::vector<std::string>{"history", database_, "--since", "15.12.2026"},
                          std::vector<std::string>{"history", database_, "--since", "2026-12-15", "--latest"},
                          std::vector<std::string>{"history", database_, "--latest=yes"}}) {
    const CommandOutcome refused = run(bad);
    EXPECT_EQ(refused.status, exit_error) << bad[2];
    EXPECT_NE(refused.err.find("usage: lite_report"), std::string::npos) << refused.err;
  }
}

struct HostGateCase {
  const char* name;
  std::vector<std::string> hosts;
  int status;
  std::size_t drifting_lines;
  std::size_t judged;
};

const HostGateCase host_gate_cases[] = {
    {"a_steady_host", {"node-a"}, 0, 0, 3},
    {"the_slow_host", {"node-c"}, exit_findings, 3, 3},
    {"both", {"node-a", "node-c"}, exit_findings, 3, 6},
    {"a_host_twice", {"node-b", "node-b"}, 0, 0, 3},
};

class DriftOfHosts : public FleetTest, public testing::WithParamInterface<HostGateCase> {};

TEST_P(DriftOfHosts, JudgesOnlyThoseHostsAndExitsForThemAlone) {
  ASSERT_EQ(store(node_c_slowing_down()).status, 0);
  std::vector<std::string> command = {"drift", database_};
  for (const std::string& host : GetParam().hosts) command.insert(command.end(), {"--host", host});
  const CommandOutcome drift = run(command);
  EXPECT_EQ(drift.status, GetParam().status) << drift.out << drift.err;
  EXPECT_EQ(lines_with(drift.out, "DRIFT node-c: ").size(), GetParam().drifting_lines) << drift.out;
  EXPECT_NE(drift.out.find(std::to_string(GetParam().drifting_lines) + " of " +
                           std::to_string(GetParam().judged) + " host and phase histories"),
            std::string::npos)
      << drift.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DriftOfHosts, testing::ValuesIn(host_gate_cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FleetTest, DriftAndMetricsOfAHostThatIsNotStoredAreErrors) {
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  for (const auto& command :
       {std::vector<std::string>{"drift", database_, "--host", "node-x"},
        std::vector<std::string>{"metrics", database_, "--host", "node-x", "-o", path("node.prom")}}) {
    const CommandOutcome refused = run(command);
    EXPECT_EQ(refused.status, exit_error) << command[0];
    EXPECT_NE(refused.err.find("no stored host node-x"), std::string::npos) << refused.err;
  }
  EXPECT_FALSE(fs::exists(path("node.prom")));
}

// Four weeks in which node-c is always 30 % slower than node-a and node-b: steady against its own median.
std::vector<fleet_sample::SampleRun> node_c_always_slower() {
  auto runs = fleet_sample::weekly_runs(4, {"node-a", "node-b", "node-c"}, 2, 1);
  for (auto& run : runs) run.worker_seconds[2] /= 0.7;
  return runs;
}

TEST_F(FleetTest, AHostAlwaysSlowerThanItsPeersLagsInDriftMetricsAndThePage) {
  ASSERT_EQ(store(write_runs(node_c_always_slower())).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, exit_findings) << drift.out;
  EXPECT_TRUE(lines_with(drift.out, "DRIFT ").empty()) << drift.out;
  const std::vector<std::string> lags = lines_with(drift.out, "LAG ");
  ASSERT_EQ(lags.size(), 3u) << drift.out;
  for (const std::string& line : lags) {
    EXPECT_EQ(line.rfind("LAG node-c: processors_lite, ", 0), 0u) << line;
    EXPECT_NE(line.find(" on 2026-12-22 10:00:00 (run 4) is "), std::string::npos) << line;
    EXPECT_NE(line.find(" of 3 hosts in the week of 2026-12-21"), std::string::npos) << line;
    const std::size_t at = line.find(") is ") + 5;
    EXPECT_NEAR(std::stod(line.substr(at)), -30.0, 0.7) << line;
  }
  EXPECT_NE(
      drift.out.find("0 of 9 host and phase histories more than 10 % below their own median\n"
                     "3 of 9 host and phase histories more than 10 % below the median of their peers in "
                     "the same week\n"),
      std::string::npos)
      << drift.out;
  // Within a wider tolerance nothing lags, and only node-c's own gate fails.
  EXPECT_EQ(run({"drift", database_, "--tolerance", "35"}).status, 0);
  EXPECT_EQ(run({"drift", database_, "--host", "node-a"}).status, 0);
  EXPECT_EQ(run({"drift", database_, "--host", "node-c"}).status, exit_findings);
  ASSERT_EQ(run({"metrics", database_, "-o", path("fleet.prom")}).status, 0);
  const std::string metrics = report_test::read_text(path("fleet.prom"));
  EXPECT_NE(
      metrics.find("lite_lagging{program=\"processors_lite\",phase=\"float_streaming\",host=\"node-c\"} 1\n"),
      std::string::npos)
      << metrics;
  EXPECT_NE(
      metrics.find("lite_lagging{program=\"processors_lite\",phase=\"float_streaming\",host=\"node-a\"} 0\n"),
      std::string::npos)
      << metrics;
  EXPECT_EQ(lines_with(metrics, "lite_drifting{").size(), 9u);
  // node-c lags in each of the three phases, and no host drifts.
  std::size_t flagged = 0;
  for (const std::string& line : lines_with(metrics, "} 1")) flagged += line.rfind("lite_lagging{", 0) == 0;
  EXPECT_EQ(flagged, 3u) << metrics;
  for (const std::string& line : lines_with(metrics, "lite_drifting{")) EXPECT_EQ(line.back(), '0') << line;
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  EXPECT_EQ(lines_with(page, "<li class=\"lag\"><b>node-c</b>").size(), 3u) << page;
  EXPECT_EQ(lines_with(page, "data-host=\"node-c\"><td class=\"host\">").size(), 3u);
  for (const std::string& row : lines_with(page, "data-host=\"node-c\"><td class=\"host\">"))
    EXPECT_NE(row.find("&#9660; lags its peers</td></tr>"), std::string::npos) << row;
}

// More lags than a handful are grouped on the page as drifts are: a line per phase naming the five
// furthest below their peers and counting the rest, which the phase's table marks.
TEST_F(FleetTest, ManyLagsAreGroupedByPhaseOnThePage) {
  std::vector<std::string> hosts;
  for (int number = 1; number <= 20; ++number) hosts.push_back("node-" + std::to_string(number));
  std::vector<fleet_sample::SampleRun> runs = fleet_sample::weekly_runs(1, hosts, 0, 1.0);
  // The last six hosts half as slow again: one week, so nothing drifts, and they lag their peers.
  for (std::size_t worker = 14; worker < 20; ++worker) runs[0].worker_seconds[worker] *= 1.5;
  ASSERT_EQ(store(write_runs(runs)).status, 0);
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  EXPECT_TRUE(lines_with(page, "<li class=\"lag\">").empty()) << page;
  EXPECT_NE(page.find("<p>18 lags (latest rate more than 10 % below"), std::string::npos) << page;
  const std::vector<std::string> groups = lines_with(page, "<li class=\"lag-group\">");
  ASSERT_EQ(groups.size(), 3u) << page;
  for (const std::string& group : groups) {
    EXPECT_NE(group.find(": 6 hosts lagging; furthest below their peers: <b>node-"), std::string::npos)
        << group;
    std::size_t named = 0;
    for (std::size_t at = group.find("<b>"); at != std::string::npos; at = group.find("<b>", at + 1)) ++named;
    EXPECT_EQ(named, 5u) << group;
    EXPECT_NE(group.find(" and 1 more in <a href=\"#processors_lite-"), std::string::npos) << group;
    EXPECT_EQ(group.find("<b>node-1</b>"), std::string::npos) << group;
  }
  std::size_t lagging_rows = 0;
  for (const std::string& row : lines_with(page, "&#9660; lags its peers</td></tr>")) {
    ++lagging_rows;
    const std::string host =
        row.substr(row.find("data-host=\"") + 11, row.find("\"><td") - row.find("data-host=\"") - 11);
    EXPECT_GE(std::stoi(host.substr(5)), 15) << row;
  }
  EXPECT_EQ(lagging_rows, 18u);
}

TEST_F(FleetTest, AHostWithoutPeersInItsWeekOrWhosePeersAreRetiredDoesNotLag) {
  ASSERT_EQ(store(write_runs(node_c_always_slower())).status, 0);
  ASSERT_EQ(run({"retire", database_, "node-a", "node-b"}).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, 0) << drift.out;
  EXPECT_EQ(drift.out, "0 of 3 host and phase histories more than 10 % below their own median\n");
  ASSERT_EQ(run({"metrics", database_, "-o", path("fleet.prom")}).status, 0);
  EXPECT_TRUE(lines_with(report_test::read_text(path("fleet.prom")), "lite_lagging{").empty());
}

TEST_F(FleetTest, MetricsOfOneHostAreThatHostsLinesOfTheWholeFleet) {
  ASSERT_EQ(store(node_c_slowing_down()).status, 0);
  ASSERT_EQ(run({"metrics", database_, "-o", path("fleet.prom")}).status, 0);
  const CommandOutcome node = run({"metrics", database_, "--host", "node-c", "-o", path("node.prom")});
  ASSERT_EQ(node.status, 0) << node.err;
  const std::string fleet = report_test::read_text(path("fleet.prom"));
  const std::string of_node = report_test::read_text(path("node.prom"));
  std::string expected;
  std::istringstream lines(fleet);
  for (std::string line; std::getline(lines, line);) {
    const bool sample = line[0] != '#' && line.find("host=") != std::string::npos;
    if (!sample || line.find("host=\"node-c\"") != std::string::npos) expected += line + '\n';
  }
  EXPECT_EQ(of_node, expected);
  EXPECT_EQ(lines_with(of_node, "lite_drifting{").size(), 3u);
  EXPECT_EQ(lines_with(of_node, "node-a").size(), 0u);
}

// ---- labels: clusters, partitions and batch jobs ----

// Weekly runs of `hosts` in which every worker takes `scale` times as long, every week, and host
// `slow_host` (where it names one) 1 / 0.7 times as long again: at 0.7 of its peers' rate, always.
std::vector<fleet_sample::SampleRun> weekly_runs_of_kind(const std::vector<std::string>& hosts, double scale,
                                                         std::size_t slow_host) {
  auto runs = fleet_sample::weekly_runs(4, hosts, hosts.size(), 1);
  for (auto& run : runs) {
    for (double& seconds : run.worker_seconds) seconds *= scale;
    if (slow_host < hosts.size()) run.worker_seconds[slow_host] /= 0.7;
  }
  return runs;
}

std::vector<std::string> numbered_hosts(const std::string& stem, int count) {
  std::vector<std::string> hosts;
  for (int number = 1; number <= count; ++number)
    hosts.push_back(stem + (number < 10 ? "0" : "") + std::to_string(number));
  return hosts;
}

class LabelTest : public FleetTest {
 protected:
  // The result files of `runs` in folders of their own under `prefix`.
  std::vector<std::string> write_runs_in(const std::string& prefix,
                                         const std::vector<fleet_sample::SampleRun>& runs) const {
    std::vector<std::string> files;
    for (const auto& run : runs) {
      const std::string folder = path(prefix + "-" + std::to_string(files.size()));
      fs::create_directories(folder);
      files.push_back(fleet_sample::write_result_file(run, folder));
    }
    return files;
  }

  // Stores `runs` with the labels `labels` (store's options); fails the test where store does.
  void store_with(const std::vector<std::string>& labels, const std::string& prefix,
                  const std::vector<fleet_sample::SampleRun>& runs) const {
    std::vector<std::string> command = {"store", database_};
    command.insert(command.end(), labels.begin(), labels.end());
    for (const std::string& file : write_runs_in(prefix, runs)) command.push_back(file);
    const CommandOutcome stored = run(command);
    ASSERT_EQ(stored.status, 0) << stored.err;
  }
};

// A fleet of 12 nodes at a rate of 50 and 4 nodes of an older partition at 30, four weekly runs of each
// partition: nodes of one partition are peers of each other only.
struct MixedFleetCase {
  const char* name;
  bool partitions;                   // stored with --partition, else without
  std::size_t slow_new, slow_old;    // the host at 0.7 of its peers in each partition; 99: none
  std::vector<std::string> lagging;  // the LAG lines' starts, each in all three phases
  std::string peers;                 // what a LAG line says of the peers
};

const MixedFleetCase mixed_fleet_cases[] = {
    {"partitions_of_two_speeds", true, 99, 99, {}, ""},
    {"an_old_node_below_its_old_peers", true, 99, 3, {"LAG old04: "}, " of 4 hosts of partition old in "},
    {"a_new_node_below_its_new_peers", true, 11, 99, {"LAG new12: "}, " of 12 hosts of partition new in "},
    // Without the partitions every old node lags the new ones, every week: what they are kept for.
    {"without_partitions",
     false,
     99,
     99,
     {"LAG old01: ", "LAG old02: ", "LAG old03: ", "LAG old04: "},
     " of 16 hosts in "},
};

class MixedFleet : public LabelTest, public testing::WithParamInterface<MixedFleetCase> {};

TEST_P(MixedFleet, LagsOnlyBelowPeersOfItsOwnPartition) {
  const MixedFleetCase& fleet = GetParam();
  const auto labels = [&](const char* partition) {
    return fleet.partitions ? std::vector<std::string>{"--partition", partition} : std::vector<std::string>{};
  };
  store_with(labels("new"), "new", weekly_runs_of_kind(numbered_hosts("new", 12), 1, fleet.slow_new));
  store_with(labels("old"), "old", weekly_runs_of_kind(numbered_hosts("old", 4), 50.0 / 30, fleet.slow_old));
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, fleet.lagging.empty() ? 0 : exit_findings) << drift.out;
  EXPECT_TRUE(lines_with(drift.out, "DRIFT ").empty()) << drift.out;
  const std::vector<std::string> lags = lines_with(drift.out, "LAG ");
  ASSERT_EQ(lags.size(), 3 * fleet.lagging.size()) << drift.out;
  for (const std::string& start : fleet.lagging) {
    const std::vector<std::string> of_host = lines_with(drift.out, start);
    ASSERT_EQ(of_host.size(), 3u) << drift.out;
    for (const std::string& line : of_host) {
      EXPECT_NE(line.find(fleet.peers + "the week of 2026-12-21"), std::string::npos) << line;
      const std::size_t at = line.find(") is ") + 5;
      EXPECT_NEAR(std::stod(line.substr(at)), fleet.partitions ? -30.0 : -40.0, 0.7) << line;
    }
  }
  // The metrics say the same: as many lagging series, each labelled with its partition.
  ASSERT_EQ(run({"metrics", database_, "-o", path("fleet.prom")}).status, 0);
  const std::string metrics = report_test::read_text(path("fleet.prom"));
  EXPECT_EQ(lines_with(metrics, "lite_lagging{").size(), 48u);
  std::size_t lagging = 0;
  for (const std::string& line : lines_with(metrics, "lite_lagging{")) {
    lagging += line.back() == '1';
    EXPECT_EQ(line.find(",partition=\"") != std::string::npos, fleet.partitions) << line;
  }
  EXPECT_EQ(lagging, 3 * fleet.lagging.size()) << metrics;
  // The page has a section per partition, each with its own charts and tables, after a table of both.
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  const std::size_t lagging_rows = lines_with(page, "&#9660; lags its peers</td></tr>").size();
  EXPECT_EQ(lagging_rows, 3 * fleet.lagging.size()) << page;
  if (!fleet.partitions) {
    EXPECT_EQ(page.find("class=\"kind\""), std::string::npos);
    return;
  }
  const std::string lags_of_old = fleet.slow_old < 99 ? "3" : "0",
                    lags_of_new = fleet.slow_new < 99 ? "3" : "0";
  EXPECT_NE(
      page.find("<tr><td class=\"host\"><a href=\"#kind-1\">No cluster, partition new</a></td><td>12</td>"
                "<td>36</td><td>0</td><td>" +
                lags_of_new +
                "</td></tr>\n<tr><td class=\"host\"><a href=\"#kind-2\">No cluster, partition "
                "old</a></td><td>4</td><td>12</td><td>0</td><td>" +
                lags_of_old + "</td></tr>\n"),
      std::string::npos)
      << page;
  const std::size_t old_section =
      page.find("<section class=\"kind\" id=\"kind-2\"><h2>No cluster, partition old</h2>");
  ASSERT_NE(old_section, std::string::npos);
  EXPECT_LT(page.find("<section class=\"kind\" id=\"kind-1\"><h2>No cluster, partition new</h2>"),
            old_section);
  EXPECT_EQ(page.find("data-host=\"old01\""), page.find("data-host=\"old01\"", old_section))
      << "old01 of new";
  EXPECT_NE(page.find("id=\"processors_lite-float_streaming--old\""), std::string::npos);
  // The old partition's charts are drawn from its own rates alone: as on a page of the old nodes only.
  std::vector<std::string> old_only = {"store", path("old.db"), "--partition", "old"};
  for (const std::string& file :
       write_runs_in("old-only", weekly_runs_of_kind(numbered_hosts("old", 4), 50.0 / 30, fleet.slow_old)))
    old_only.push_back(file);
  ASSERT_EQ(run(old_only).status, 0);
  ASSERT_EQ(run({"html", path("old.db"), "-o", path("old.html")}).status, 0);
  const std::string old_page = report_test::read_text(path("old.html"));
  const auto first_chart = [](const std::string& text, std::size_t from) {
    const std::size_t start = text.find("<svg ", from);
    return text.substr(start, text.find("</svg>", start) - start);
  };
  EXPECT_EQ(first_chart(page, old_section), first_chart(old_page, 0));
}

INSTANTIATE_TEST_SUITE_P(Peers, MixedFleet, testing::ValuesIn(mixed_fleet_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// Two clusters whose nodes have the same names: alpha's node-c slows down in the last week, beta's node-a
// does; each is named, after its cluster, by every command, and neither touches the other's history.
class TwoClusters : public LabelTest {
 protected:
  void SetUp() override {
    LabelTest::SetUp();
    const std::vector<std::string> hosts = {"node-a", "node-b", "node-c"};
    store_with({"--cluster", "alpha"}, "alpha", fleet_sample::weekly_runs(4, hosts, 2, 1.5));
    // Files of their own: the same bytes stored again are the run stored, whatever the labels.
    auto beta_runs = fleet_sample::weekly_runs(4, hosts, 0, 1.5);
    for (auto& run : beta_runs) {
      run.coordinator = "login";
      for (double& seconds : run.worker_seconds) seconds *= 1.002;
    }
    store_with({"--cluster", "beta"}, "beta", beta_runs);
  }
};

TEST_F(TwoClusters, KeepApartInHistoryDriftAndMetrics) {
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, exit_findings);
  EXPECT_EQ(lines_with(drift.out, "DRIFT alpha/node-c: ").size(), 3u) << drift.out;
  EXPECT_EQ(lines_with(drift.out, "DRIFT beta/node-a: ").size(), 3u) << drift.out;
  EXPECT_EQ(lines_with(drift.out, "DRIFT ").size(), 6u) << drift.out;
  const CommandOutcome alpha = run({"drift", database_, "--cluster", "alpha"});
  EXPECT_EQ(lines_with(alpha.out, "DRIFT ").size(), 3u) << alpha.out;
  EXPECT_EQ(lines_with(alpha.out, "DRIFT alpha/node-c: ").size(), 3u) << alpha.out;
  EXPECT_EQ(run({"drift", database_, "--cluster", "beta", "--host", "node-c"}).status, 0);
  EXPECT_EQ(run({"drift", database_, "--cluster", "alpha", "--host", "node-c"}).status, exit_findings);
  // history names each host after its cluster; a host of two clusters is shown in both.
  const CommandOutcome history = run({"history", database_, "--host", "node-a", "--latest"});
  ASSERT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(lines_with(history.out, "  alpha/node-a").size(), 3u) << history.out;
  EXPECT_EQ(lines_with(history.out, "  beta/node-a").size(), 3u) << history.out;
  const CommandOutcome of_beta = run({"history", database_, "--cluster", "beta", "--host", "node-a"});
  EXPECT_EQ(lines_with(of_beta.out, "  alpha/").size(), 0u) << of_beta.out;
  EXPECT_EQ(lines_with(of_beta.out, " -33.").size(), 3u) << of_beta.out;
  ASSERT_EQ(run({"metrics", database_, "--cluster", "beta", "-o", path("beta.prom")}).status, 0);
  const std::string metrics = report_test::read_text(path("beta.prom"));
  EXPECT_EQ(lines_with(metrics, "cluster=\"alpha\"").size(), 0u) << metrics;
  EXPECT_NE(
      metrics.find("lite_drifting{program=\"processors_lite\",phase=\"float_streaming\",host=\"node-a\","
                   "cluster=\"beta\"} 1\n"),
      std::string::npos)
      << metrics;
  // Names that match nothing are errors.
  const CommandOutcome unknown = run({"drift", database_, "--cluster", "gamma"});
  EXPECT_EQ(unknown.status, exit_error);
  EXPECT_NE(unknown.err.find("no stored cluster gamma (stored: alpha, beta)"), std::string::npos)
      << unknown.err;
}

TEST_F(TwoClusters, KeepApartOnThePage) {
  ASSERT_EQ(run({"html", database_, "-o", path("page.html")}).status, 0);
  const std::string page = report_test::read_text(path("page.html"));
  const std::size_t alpha =
      page.find("<section class=\"kind\" id=\"kind-1\"><h2>Cluster alpha, no partition</h2>");
  const std::size_t beta =
      page.find("<section class=\"kind\" id=\"kind-2\"><h2>Cluster beta, no partition</h2>");
  ASSERT_NE(alpha, std::string::npos) << page;
  ASSERT_NE(beta, std::string::npos) << page;
  ASSERT_LT(alpha, beta);
  // Each section lists its own drifting host: alpha's node-c, beta's node-a.
  const std::string of_alpha = page.substr(alpha, beta - alpha), of_beta = page.substr(beta);
  EXPECT_EQ(lines_with(of_alpha, "<li class=\"drift\"><b>node-c</b>").size(), 3u) << of_alpha;
  EXPECT_EQ(lines_with(of_alpha, "<li class=\"drift\">").size(), 3u) << of_alpha;
  EXPECT_EQ(lines_with(of_beta, "<li class=\"drift\"><b>node-a</b>").size(), 3u) << of_beta;
  EXPECT_EQ(lines_with(of_beta, "<li class=\"drift\">").size(), 3u) << of_beta;
  // Kept to one cluster, the page is that cluster's alone, without the table of kinds.
  ASSERT_EQ(run({"html", database_, "--cluster", "beta", "-o", path("beta.html")}).status, 0);
  const std::string beta_page = report_test::read_text(path("beta.html"));
  EXPECT_EQ(beta_page.find("class=\"kind\""), std::string::npos);
  EXPECT_EQ(lines_with(beta_page, "<li class=\"drift\"><b>node-a</b>").size(), 3u) << beta_page;
  EXPECT_EQ(lines_with(beta_page, "<li class=\"drift\"><b>node-c</b>").size(), 0u) << beta_page;
}

TEST_F(TwoClusters, RetireAndAliasWorkPerCluster) {
  const CommandOutcome ambiguous = run({"retire", database_, "node-c"});
  EXPECT_EQ(ambiguous.status, exit_error);
  EXPECT_NE(ambiguous.err.find("host node-c is stored in the clusters alpha, beta: name one with --cluster"),
            std::string::npos)
      << ambiguous.err;
  const CommandOutcome retired = run({"retire", database_, "--cluster", "alpha", "node-c"});
  ASSERT_EQ(retired.status, 0) << retired.err;
  EXPECT_EQ(retired.out.rfind("retired alpha/node-c as of ", 0), 0u) << retired.out;
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(lines_with(drift.out, "DRIFT ").size(), 3u) << drift.out;
  EXPECT_EQ(lines_with(drift.out, "DRIFT beta/node-a: ").size(), 3u) << drift.out;
  EXPECT_EQ(lines_with(run({"history", database_, "--latest"}).out, "(retired)").size(), 3u);
  const CommandOutcome renamed = run({"alias", database_, "--cluster", "beta", "node-a", "node-x"});
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(renamed.out,
            "renamed beta/node-a to beta/node-x: its 4 runs now count in the history of beta/node-x\n");
  const std::string history = run({"history", database_, "--latest"}).out;
  EXPECT_EQ(lines_with(history, "  alpha/node-a").size(), 3u) << history;
  EXPECT_EQ(lines_with(history, "  beta/node-a").size(), 0u) << history;
  EXPECT_EQ(lines_with(history, "  beta/node-x").size(), 3u) << history;
  EXPECT_EQ(run({"alias", database_, "--cluster", "gamma", "node-b", "node-y"}).status, exit_error);
}

// --program and --only keep drift to what one job judges: a node's own job DRIFT of its own program, the
// week's last job LAG alone.
TEST_F(LabelTest, DriftJudgesOneProgramAndOneVerdictWhenAsked) {
  ASSERT_EQ(store(node_c_slowing_down()).status, 0);
  ASSERT_EQ(store({report_test::fixture_path("memory_file_n3.txt")}).status, 0);
  struct Case {
    std::vector<std::string> options;
    int status;
    std::size_t drifts, lags, memory_lines;
  };
  const Case cases[] = {
      {{}, exit_findings, 3, 0, 0},
      {{"--only", "drift"}, exit_findings, 3, 0, 0},
      // LAG alone names node-c below its peers, though it drifts too.
      {{"--only", "lag"}, exit_findings, 0, 3, 0},
      {{"--program", "memory_lite"}, 0, 0, 0, 0},
      {{"--program", "processors_lite", "--host", "node-a"}, 0, 0, 0, 0},
  };
  for (const Case& each : cases) {
    std::vector<std::string> command = {"drift", database_};
    command.insert(command.end(), each.options.begin(), each.options.end());
    const CommandOutcome drift = run(command);
    const std::string label = testing::PrintToString(each.options);
    EXPECT_EQ(drift.status, each.status) << label << drift.out << drift.err;
    EXPECT_EQ(lines_with(drift.out, "DRIFT node-c: ").size(), each.drifts) << label << drift.out;
    EXPECT_EQ(lines_with(drift.out, "LAG node-c: ").size(), each.lags) << label << drift.out;
  }
  EXPECT_EQ(run({"drift", database_, "--only", "both"}).status, exit_error);
  ASSERT_EQ(run({"metrics", database_, "-o", path("all.prom")}).status, 0);
  const std::string all = report_test::read_text(path("all.prom"));
  EXPECT_NE(all.find("program=\"processors_lite\""), std::string::npos) << all;
  ASSERT_EQ(run({"metrics", database_, "--program", "memory_lite", "-o", path("memory.prom")}).status, 0);
  const std::string metrics = report_test::read_text(path("memory.prom"));
  EXPECT_EQ(metrics.find("processors_lite"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("program=\"memory_lite\""), std::string::npos) << metrics;
}

// A batch job stores one run: another run of the same job id of the same cluster within a week of it is
// refused, naming the run stored and its attempt; the same id of another cluster, or long after, is
// another job.
TEST_F(LabelTest, ASecondRunOfOneJobIsRefused) {
  const auto runs = fleet_sample::per_node_runs(3, {"node-a", "node-b"}, 2, 1);  // weeks 1 to 3, 2 a week
  const std::vector<std::string> files = write_runs_in("job", runs);
  ASSERT_EQ(
      run({"store", database_, "--cluster", "alpha", "--job", "4711", "--attempt", "0", files[0]}).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> labels;
    std::size_t file;
    bool stored;
  };
  const Case cases[] = {
      {"the same job, requeued", {"--cluster", "alpha", "--job", "4711", "--attempt", "1"}, 1, false},
      {"the same job a week on", {"--cluster", "alpha", "--job", "4711"}, 2, false},
      {"the same id in another cluster", {"--cluster", "beta", "--job", "4711"}, 1, true},
      {"the same id long after", {"--cluster", "alpha", "--job", "4711"}, 4, true},
      {"another job", {"--cluster", "alpha", "--job", "4712"}, 3, true},
  };
  for (const Case& each : cases) {
    std::vector<std::string> command = {"store", database_};
    command.insert(command.end(), each.labels.begin(), each.labels.end());
    command.push_back(files[each.file]);
    const CommandOutcome stored = run(command);
    EXPECT_EQ(stored.status, each.stored ? 0 : exit_error) << each.name << stored.err;
    if (!each.stored) {
      EXPECT_NE(
          stored.err.find("job 4711 of cluster alpha stored a run already: run 1 of 2026-12-01 10:00:00, "
                          "attempt 0; a job stores one run"),
          std::string::npos)
          << each.name << stored.err;
    }
  }
  EXPECT_EQ(query(database_, "SELECT cluster, job_id, attempt FROM runs ORDER BY run_id"),
            "alpha|4711|0\nbeta|4711|NULL\nalpha|4711|NULL\nalpha|4712|NULL\n");
  // The labels are checked before anything is stored.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--ranks-per-node", "0"}, {"--attempt", "1"}, {"--cluster", ""}}) {
    std::vector<std::string> command = {"store", database_};
    command.insert(command.end(), wrong.begin(), wrong.end());
    command.push_back(files[5]);
    EXPECT_EQ(run(command).status, exit_error) << wrong[0];
  }
  EXPECT_EQ(query(database_, "SELECT count(*) FROM runs"), "4\n");
}

TEST_F(LabelTest, EveryLabelIsStoredAndCopied) {
  store_with({"--cluster", "alpha", "--partition", "fat", "--cpu-model", "Xeon Gold 6130", "--ranks-per-node",
              "32", "--job", "99", "--attempt", "2"},
             "labelled", {fleet_sample::weekly_runs(1, {"node-a"}, 1, 1)});
  const char* labels = "SELECT cluster, partition, cpu_model, ranks_per_node, job_id, attempt FROM runs";
  EXPECT_EQ(query(database_, labels), "alpha|fat|Xeon Gold 6130|32|99|2\n");
  ASSERT_EQ(run({"copy", database_, path("copy.db")}).status, 0);
  EXPECT_EQ(query(path("copy.db"), labels), "alpha|fat|Xeon Gold 6130|32|99|2\n");
}

// history --phase takes the phase's name as the report prints it as well as its key.
TEST_F(FleetTest, HistoryTakesThePhaseByItsPrintedName) {
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  const std::string by_key = run({"history", database_, "--phase", "float_streaming"}).out;
  ASSERT_NE(by_key.find("node-a"), std::string::npos) << by_key;
  for (const char* name : {"Float Streaming", "Float Streaming."}) {
    const CommandOutcome by_name = run({"history", database_, "--phase", name});
    EXPECT_EQ(by_name.status, 0) << name << by_name.err;
    EXPECT_EQ(by_name.out, by_key) << name;
  }
  EXPECT_EQ(run({"history", database_, "--phase", "Float"}).status, exit_error);
}

// A database of version 2 is brought up to date by the first store: its runs have no cluster and no
// partition, its renamed and retired hosts stay so, and every command reads it as the same runs stored,
// renamed and retired by this version.
TEST_F(FleetTest, ADatabaseOfVersionTwoIsUpgradedWithItsAliasesAndRetirements) {
  execute(database_, report_test::read_text(std::string(REPORT_TEST_DATA) + "/fleet_version_2.sql"));
  ASSERT_EQ(query(database_, "PRAGMA user_version"), "2\n");
  const std::vector<std::string> files = write_runs(version_one_runs());
  const CommandOutcome again = store(files);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lines_with(again.out, "already stored as run ").size(), 3u) << again.out;
  EXPECT_EQ(query(database_, "PRAGMA user_version"), std::to_string(fleet_schema_version) + "\n");
  EXPECT_EQ(query(database_, "SELECT DISTINCT cluster, partition, job_id FROM runs"), "||NULL\n");
  EXPECT_EQ(query(database_, "SELECT cluster, old_host, new_host FROM host_aliases"), "|node-a|node-x\n");
  EXPECT_EQ(query(database_, "SELECT cluster, host FROM retired_hosts"), "|node-b\n");
  const std::string fresh = path("fresh.db");
  ASSERT_EQ(run({"store", fresh, files[0], files[1], files[2]}).status, 0);
  ASSERT_EQ(run({"alias", fresh, "node-a", "node-x"}).status, 0);
  ASSERT_EQ(run({"retire", fresh, "node-b"}).status, 0);
  for (const std::vector<std::string>& command : {std::vector<std::string>{"history"},
                                                  {"drift", "--tolerance", "0.1"},
                                                  {"history", "--host", "node-x"}}) {
    std::vector<std::string> upgraded = command, made_now = command;
    upgraded.insert(upgraded.begin() + 1, database_);
    made_now.insert(made_now.begin() + 1, fresh);
    const CommandOutcome from_upgraded = run(upgraded), from_fresh = run(made_now);
    EXPECT_EQ(from_upgraded.status, from_fresh.status) << command[0];
    EXPECT_EQ(from_upgraded.out, from_fresh.out) << command[0];
  }
  EXPECT_EQ(lines_with(run({"history", database_, "--latest"}).out, "  node-b (retired)").size(), 3u);
}

// ---- baseline ----

// Six hosts whose rate falls from 50 to 43 from week `step_week` on, all at once (a firmware update), in
// `weeks` weekly runs of them all.
std::vector<fleet_sample::SampleRun> stepped_fleet(int weeks, int step_week) {
  auto runs =
      fleet_sample::weekly_runs(weeks, {"node-a", "node-b", "node-c", "node-d", "node-e", "node-f"}, 6, 1);
  for (int week = step_week; week < weeks; ++week) {
    for (double& seconds : runs[static_cast<std::size_t>(week)].worker_seconds) seconds *= 50.0 / 43.0;
  }
  return runs;
}

// Takes a SQLite file of version 5 back to the tables of version 4, whose run_time is the local time: of
// a fleet dated in UTC alone, the same text.
const std::string without_local_times =
    "DROP INDEX host_rates_by_series; DROP INDEX host_rates_by_time;"
    " ALTER TABLE host_rates DROP COLUMN local_time; ALTER TABLE runs DROP COLUMN local_time;"
    " CREATE INDEX host_rates_by_series ON host_rates (program, phase, cluster, host, run_time, run_id, rate);"
    " CREATE INDEX host_rates_by_time ON host_rates (program, phase, run_time, host, run_id, rate, cluster,"
    " partition);";

// The day of stored run `run_id`, "YYYY-MM-DD".
std::string day_of_run(const std::string& database, int run_id) {
  return query(database, "SELECT substr(run_time, 1, 10) FROM runs WHERE run_id = " + std::to_string(run_id))
      .substr(0, 10);
}

// The median of `rates`, computed here apart from the program's own.
double median_of(std::vector<double> rates) {
  std::sort(rates.begin(), rates.end());
  const std::size_t middle = rates.size() / 2;
  return rates.size() % 2 == 1 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2;
}

// A change every host took is one COMMON finding until the operator sets a baseline at its day;
// from then on the hosts are judged against their runs since that day, so that a host slowed later by
// another 20 % is named, against the median of its runs since the baseline, with its reason.
TEST_F(FleetTest, ABaselineAtAChangeEveryHostTookMakesItTheNormAndStillNamesALaterSlowdown) {
  auto runs = stepped_fleet(21, 12);
  runs.back().worker_seconds[5] *= 1.25;  // node-f, in the last week: 20 % below its rate since the step
  std::vector<std::string> files = write_runs(runs);
  const std::string last_week = files.back();
  files.pop_back();
  ASSERT_EQ(store(files).status, 0);
  const CommandOutcome before = run({"drift", database_});
  EXPECT_EQ(before.status, 1);
  EXPECT_EQ(lines_with(before.out, "COMMON processors_lite: 6 of 6 hosts of the fleet").size(), 1u)
      << before.out;
  EXPECT_EQ(lines_with(before.out, "DRIFT ").size(), 0u) << before.out;

  const std::string step_day = day_of_run(database_, 13);
  const CommandOutcome set = run({"baseline", database_, "--since", step_day, "--reason", "BIOS update"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "baseline since " + step_day + " (BIOS update) set for 18 host and phase histories\n");
  const CommandOutcome after = run({"drift", database_});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(after.out, "0 of 18 host and phase histories more than 10 % below their own median\n");

  ASSERT_EQ(store({last_week}).status, 0);
  const CommandOutcome slowed = run({"drift", database_});
  EXPECT_EQ(slowed.status, 1);
  const std::vector<std::string> named = lines_with(slowed.out, "DRIFT ");
  ASSERT_EQ(named.size(), 3u) << slowed.out;
  std::vector<double> since_step;
  std::istringstream rates(
      query(database_,
            "SELECT rate FROM host_rates WHERE host = 'node-f' AND phase = 'float_streaming'"
            " AND run_time >= '" +
                step_day + "' AND run_id < 21"));
  for (double rate = 0; rates >> rate;) since_step.push_back(rate);
  ASSERT_EQ(since_step.size(), 8u);
  const double latest = std::stod(query(database_,
                                        "SELECT rate FROM host_rates WHERE host = 'node-f' AND phase ="
                                        " 'float_streaming' AND run_id = 21"));
  const double change = (latest / median_of(since_step) - 1) * 100;
  EXPECT_NEAR(change, -20, 1);
  char change_text[32];
  std::snprintf(change_text, sizeof change_text, "%.1f %%", change);
  const std::string float_line = lines_with(slowed.out, "DRIFT node-f: processors_lite, Float Streaming")[0];
  EXPECT_NE(float_line.find(std::string("is ") + change_text + " against its median " +
                            format_double(median_of(since_step)) + " of 8 earlier runs (baseline of " +
                            step_day + ": BIOS update)"),
            std::string::npos)
      << float_line;
  for (const std::string& line : named) EXPECT_EQ(line.rfind("DRIFT node-f: ", 0), 0u) << line;
  const std::string history =
      run({"history", database_, "--host", "node-f", "--phase", "float_streaming"}).out;
  EXPECT_NE(history.find("  node-f\n    baseline of " + step_day + ": BIOS update\n"), std::string::npos)
      << history;
}

// Until a host has three runs since its baseline's day besides its latest, drift does not judge it for
// DRIFT (however slow its latest run) and says so once per baseline; with the third it does.
TEST_F(FleetTest, DriftWaitsForThreeRunsSinceTheBaseline) {
  auto runs = stepped_fleet(17, 12);
  runs[13].worker_seconds[0] *= 1.5;  // node-a, in run 14: one run since the day, not judged on it
  const std::vector<std::string> files = write_runs(runs);
  for (std::size_t stored = 0; stored < 13; ++stored) ASSERT_EQ(store({files[stored]}).status, 0);
  const std::string step_day = day_of_run(database_, 13);
  ASSERT_EQ(run({"baseline", database_, "--since", step_day, "--reason", "kernel 6.1"}).status, 0);
  // Run 13 holds no earlier run since the day, runs 14 and 15 hold 1 and 2, run 16 holds 3.
  for (std::size_t runs_since = 0; runs_since < 3; ++runs_since) {
    const CommandOutcome waiting = run({"drift", database_, "--only", "drift"});
    EXPECT_EQ(waiting.status, 0) << waiting.out;
    // node-a's slow run 14 is not judged for DRIFT on one run since the day, but lags its peers.
    if (runs_since == 1) {
      EXPECT_EQ(lines_with(run({"drift", database_}).out, "LAG node-a: ").size(), 3u);
    }
    EXPECT_EQ(waiting.out,
              "BASELINE 18 host and phase histories are not judged for drift yet: " +
                  std::string(runs_since == 0 ? "no" : "as few as " + std::to_string(runs_since)) +
                  " of the 3 earlier runs that drift takes since the baseline of " + step_day +
                  ": kernel 6.1\n0 of 18 host and phase histories more than 10 % below their own"
                  " median\n");
    ASSERT_EQ(store({files[13 + runs_since]}).status, 0);
  }
  EXPECT_EQ(run({"drift", database_}).out,
            "0 of 18 host and phase histories more than 10 % below their own median\n");
}

// A baseline of one host touches that host alone; what names nothing stored, or holds no day or reason,
// is refused with exit status 2 and sets nothing.
TEST_F(FleetTest, ABaselineKeepsToItsScopeAndRefusesWhatNamesNothing) {
  ASSERT_EQ(store(write_runs(stepped_fleet(5, 5))).status, 0);
  const CommandOutcome one_host =
      run({"baseline", database_, "--since", "2026-12-08", "--reason", "new DIMMs", "--host", "node-b"});
  ASSERT_EQ(one_host.status, 0) << one_host.err;
  EXPECT_EQ(one_host.out, "baseline since 2026-12-08 (new DIMMs) set for 3 host and phase histories\n");
  EXPECT_EQ(query(database_,
                  "SELECT DISTINCT host, baseline_since FROM host_series WHERE baseline_since"
                  " IS NOT NULL"),
            "node-b|2026-12-08\n");
  struct Refused {
    std::vector<std::string> options;
    const char* message;
  };
  const Refused refused[] = {
      {{"--since", "2026-12-08", "--reason", "x", "--host", "node-z"}, "node-z"},
      {{"--since", "2026-12-08", "--reason", "x", "--cluster", "other"}, "other"},
      {{"--since", "2026-12-08", "--reason", "x", "--partition", "fat"}, "partition fat"},
      {{"--since", "2026-12-08", "--reason", "x", "--partition", "p", "--host", "node-a"},
       "exclude each other"},
      {{"--since", "2026-02-30", "--reason", "x"}, "--since takes a day"},
      {{"--since", "2026-12-08"}, "--reason"},
      {{"--since", "2026-12-08", "--reason", ""}, "--reason"},
      {{"--reason", "x"}, "--since"},
  };
  for (const Refused& entry : refused) {
    std::vector<std::string> command{"baseline", database_};
    command.insert(command.end(), entry.options.begin(), entry.options.end());
    const CommandOutcome outcome = run(command);
    EXPECT_EQ(outcome.status, exit_error) << entry.message;
    EXPECT_NE(outcome.err.find(entry.message), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(query(database_, "SELECT scope, host, since, reason FROM baselines"),
            "host|node-b|2026-12-08|new DIMMs\n");
}

// A database of version 3 is read as it is by the reading commands (from an upgraded private copy) and
// brought up to date by the owner's next writing command, which may set a baseline at once.
TEST_F(FleetTest, ADatabaseOfVersionThreeIsUpgradedToHoldBaselines) {
  ASSERT_EQ(store(write_runs(stepped_fleet(6, 3))).status, 0);
  const std::string drift_before = run({"drift", database_}).out;
  execute(database_, without_local_times +
                         "DROP TABLE baselines; ALTER TABLE host_series DROP COLUMN baseline_since;"
                         " ALTER TABLE host_series DROP COLUMN baseline_reason; PRAGMA user_version = 3");
  const CommandOutcome read = run({"drift", database_});
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.out, drift_before);
  EXPECT_EQ(query(database_, "PRAGMA user_version"), "3\n");
  const std::string step_day = day_of_run(database_, 4);
  const CommandOutcome set = run({"baseline", database_, "--since", step_day, "--reason", "microcode"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(query(database_, "PRAGMA user_version"), std::to_string(fleet_schema_version) + "\n");
  EXPECT_EQ(query(database_,
                  "SELECT count(*), min(earlier_runs), max(earlier_runs) FROM host_series"
                  " WHERE baseline_since = '" +
                      step_day + "' AND earlier_median IS NULL"),
            "18|2|2\n");
}

// ---- a change common to most hosts of a kind ----

// The step fleet without a baseline: one COMMON finding, for the latest week, down by the median of the 18
// histories' changes (computed here from the stored rates), and no host named DRIFT on its own.
TEST_F(FleetTest, AChangeEveryHostTookIsOneCommonFindingRatherThanADriftPerHost) {
  ASSERT_EQ(store(write_runs(stepped_fleet(20, 12))).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, 1);
  std::vector<double> changes;
  for (const char* host : {"node-a", "node-b", "node-c", "node-d", "node-e", "node-f"}) {
    for (const std::string& phase : report_test::worker_phase_keys(layout::processors_lite)) {
      std::istringstream rates(query(database_, std::string("SELECT rate FROM host_rates WHERE host = '") +
                                                    host + "' AND phase = '" + phase +
                                                    "' ORDER BY run_time"));
      std::vector<double> earlier;
      for (double rate = 0; rates >> rate;) earlier.push_back(rate);
      ASSERT_GE(earlier.size(), 2u) << host << " " << phase;
      const double latest = earlier.back();
      earlier.pop_back();
      changes.push_back((latest / median_of(earlier) - 1) * 100);
    }
  }
  char down[32];
  std::snprintf(down, sizeof down, "%.1f %%", -median_of(changes));
  // The latest run is a Tuesday: its week starts the day before.
  const std::string latest_day = day_of_run(database_, 20);
  EXPECT_EQ(latest_day, "2027-04-13");
  EXPECT_EQ(drift.out,
            std::string("COMMON processors_lite: 6 of 6 hosts of the fleet are down by a median of ") + down +
                " in the week of 2027-04-12: a change common to them?\n18 of 18 host and phase"
                " histories more than 10 % below their own median\n");
}

// Which slowdowns of the last week are one common finding: at least three hosts, more than half of those
// judged, within the tolerance of each other; else each drifting host is named.
struct CommonCase {
  const char* name;
  std::vector<double> last_week_slowdowns;  // of node-a .. node-f
  std::size_t common_lines;
  std::size_t drift_lines;
};

class CommonChangeTest : public FleetTest, public testing::WithParamInterface<CommonCase> {};

TEST_P(CommonChangeTest, NamesACommonChangeOnlyWhereMostHostsDriftAlike) {
  auto runs = stepped_fleet(8, 8);
  for (std::size_t host = 0; host < 6; ++host)
    runs.back().worker_seconds[host] *= GetParam().last_week_slowdowns[host];
  ASSERT_EQ(store(write_runs(runs)).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(lines_with(drift.out, "COMMON ").size(), GetParam().common_lines) << drift.out;
  EXPECT_EQ(lines_with(drift.out, "DRIFT ").size(), GetParam().drift_lines) << drift.out;
  EXPECT_EQ(drift.status, GetParam().common_lines + GetParam().drift_lines > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Slowdowns, CommonChangeTest,
    testing::Values(CommonCase{"none", {1, 1, 1, 1, 1, 1}, 0, 0},
                    CommonCase{"two_of_six", {1.25, 1.25, 1, 1, 1, 1}, 0, 6},
                    CommonCase{"three_of_six_is_half", {1.25, 1.25, 1.25, 1, 1, 1}, 0, 9},
                    CommonCase{"four_of_six_alike", {1.25, 1.26, 1.25, 1.24, 1, 1}, 1, 0},
                    CommonCase{"four_of_six_unlike", {1.2, 1.5, 2.0, 1.3, 1, 1}, 0, 12}),
    [](const testing::TestParamInfo<CommonCase>& test) { return std::string(test.param.name); });

// Seconds since the epoch of a stored time "YYYY-MM-DD HH:MM:SS", read as UTC.
double epoch_seconds(const std::string& time) {
  std::tm fields{};
  strptime(time.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
  return static_cast<double>(timegm(&fields));
}

// The page marks a baseline on each chart of the hosts that follow it, at the start of its day on the
// chart's time axis (found here from the plot's edges, which the grid lines span, and the first and last
// runs' times), named with its reason; a page of a fleet without one holds no mark; a change common to all
// is one box above the drifts.
TEST_F(FleetTest, ThePageMarksTheBaselineAtItsDayOnEveryChartItTouches) {
  ASSERT_EQ(store(write_runs(stepped_fleet(20, 12))).status, 0);
  const std::string before_page = path("before.html");
  ASSERT_EQ(run({"html", database_, "-o", before_page}).status, 0);
  const std::string before = report_test::read_text(before_page);
  EXPECT_EQ(before.find("class=\"baseline\""), std::string::npos);
  EXPECT_NE(before.find("<div class=\"alarm common\"><p>COMMON processors_lite: 6 of 6 hosts of the fleet are"
                        " down by a median of "),
            std::string::npos);
  const std::string step_day = day_of_run(database_, 13);
  ASSERT_EQ(run({"baseline", database_, "--since", step_day, "--reason", "BIOS <2.1>"}).status, 0);
  const std::string page_path = path("page.html");
  ASSERT_EQ(run({"html", database_, "-o", page_path}).status, 0);
  const std::string page = report_test::read_text(page_path);
  std::smatch grid;
  ASSERT_TRUE(std::regex_search(page, grid, std::regex("<line x1=\"([0-9.]+)\" x2=\"([0-9.]+)\" y1=")));
  const double left = std::stod(grid[1]), right = std::stod(grid[2]);
  const double first =
      epoch_seconds(query(database_, "SELECT run_time FROM runs WHERE run_id = 1").substr(0, 19));
  const double last =
      epoch_seconds(query(database_, "SELECT run_time FROM runs WHERE run_id = 20").substr(0, 19));
  const double expected_x =
      left + (epoch_seconds(step_day + " 00:00:00") - first) / (last - first) * (right - left);
  const std::regex mark("<g class=\"baseline\" data-since=\"" + step_day + "\"><title>baseline " + step_day +
                        ": BIOS &lt;2.1&gt;</title><line x1=\"([0-9.]+)\"");
  std::size_t marks = 0;
  for (auto found = std::sregex_iterator(page.begin(), page.end(), mark); found != std::sregex_iterator();
       ++found) {
    ++marks;
    EXPECT_NEAR(std::stod((*found)[1]), expected_x, 0.06);
  }
  EXPECT_EQ(marks, 3u);
}

// copy carries the baselines with their reasons: the copy judges and shows them as the original does.
TEST_F(FleetTest, CopyKeepsTheBaselines) {
  auto runs = stepped_fleet(17, 12);
  runs.back().worker_seconds[1] *= 1.25;
  ASSERT_EQ(store(write_runs(runs)).status, 0);
  ASSERT_EQ(
      run({"baseline", database_, "--since", day_of_run(database_, 13), "--reason", "kernel 6.1"}).status, 0);
  const std::string copied = path("copy.db");
  ASSERT_EQ(run({"copy", database_, copied}).status, 0);
  for (const char* command : {"drift", "history"}) {
    const CommandOutcome original = run({command, database_}), copy = run({command, copied});
    EXPECT_EQ(copy.out, original.out) << command;
    EXPECT_EQ(copy.status, original.status) << command;
  }
  EXPECT_EQ(lines_with(run({"drift", copied}).out, "DRIFT node-b: ").size(), 3u);
}

}  // namespace
}  // namespace lite_report
