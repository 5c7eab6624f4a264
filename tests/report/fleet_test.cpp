// The fleet database: store, history, drift and html on hand-made reports and on result files written
// from chosen numbers (fleet_sample), each test in a fresh folder of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "fleet_sample.h"
#include "command_run.h"
#include "report/file_identity.h"
#include "report/fleet_html.h"
#include "report/result_parser.h"
#include "report/text_form.h"

namespace lite_report {
namespace {

namespace fs = std::filesystem;


// Writes in binary mode, so the bytes land exactly as given with no newline translation; an
// existing file is truncated, and the file is complete once the stream closes at the end of the
// function.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// A query's rows, columns joined by '|', rows by '\n'; NULL reads as "NULL".
std::string query(const std::string& database, const std::string& sql) {
  // The database is opened read-only, so a query can neither create the file nor change it.
  sqlite3* connection = nullptr;
  sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string rows;
  // On a failed prepare the result is the SQLite error text instead of rows, so a failing
  // EXPECT_EQ shows the reason; the statement stays null, so the loop below is skipped.
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    rows = std::string("error: ") + sqlite3_errmsg(connection);
  }
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      // SQLite gives a null pointer for an SQL NULL, which is written as NULL; a row of 3.75 and
      // NULL reads "3.75|NULL".
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      rows += (column > 0 ? "|" : "") + std::string(text != nullptr ? text : "NULL");
    }
    rows += '\n';
  }
  // Finalizing a null statement does nothing, so this also holds after a failed prepare.
  sqlite3_finalize(statement);
  sqlite3_close(connection);
  return rows;
}

void execute(const std::string& database, const std::string& sql) {
  sqlite3* connection = nullptr;
  sqlite3_open(database.c_str(), &connection);
  char* message = nullptr;
  const int status = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &message);
  // A failed statement is a non-fatal expectation, with SQLite's own message attached; the message
  // is SQLite's to free, and freeing a null pointer does nothing.
  EXPECT_EQ(status, SQLITE_OK) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close(connection);
}

// One line of the three table sizes, runs, phases and timed_runs in that order; the 4-process
// processors fixture alone gives "1|4|12": one run, four phases and three worker rows in each.
std::string row_counts(const std::string& database) {
  return query(database,
               "SELECT (SELECT count(*) FROM runs), (SELECT count(*) FROM phases), (SELECT count(*) FROM timed_runs)");
}

// Each test gets a folder of its own under the temporary directory, named by process id and test
// name, so tests and concurrent test processes never share a database.
class FleetTest : public testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/', which would make the folder one inside another.
    std::string test_name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterised case looks like "IsRefused.../empty"; the '/' becomes '_' so the
    // folder stays one level deep.
    std::replace(test_name.begin(), test_name.end(), '/', '_');
    folder_ = fs::temp_directory_path() / ("fleet-test-" + std::to_string(::getpid()) + "-" + test_name);
    // Removing first clears anything a run under the same process id and test name left behind
    // when it ended before TearDown.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Only a path: no file exists until a command creates one, which the test that reading
    // commands make no database relies on.
    database_ = (folder_ / "fleet.db").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Names a file inside the test's folder; nothing is created.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // The hand-made processors_lite report of 4 processes under a name the program would give it.
  std::string named_fixture() const {
    // The name holds spaces and a newline, which is why outputs are compared through printable;
    // the store test expects its run time, zone CET and coordinator node-0 read from this name,
    // with time_source "name".
    const std::string named = path("results_processors_lite_mac_clusters @ CET time Tue Dec  1 10:00:00 2026\n @ node-0.txt");
    write_text(named, report_test::fixture_text(report_test::processors_file_n4));
    return named;
  }

  // Weekly runs of hosts node-a, node-b and node-c (see fleet_sample::weekly_runs); in the last week node-c
  // takes `last_week_slowdown` times as long as in the first.
  std::vector<std::string> weekly_runs(int weeks, double last_week_slowdown) const {
    // Files come back in the order fleet_sample gives the runs, the first week first; the history
    // test reverses them to show that dates, not storing order, decide the listing.
    std::vector<std::string> files;
    int week = 0;
    for (const auto& run : fleet_sample::weekly_runs(weeks, {"node-a", "node-b", "node-c"}, 2, last_week_slowdown)) {
      // Each run gets its own folder, week0, week1 and so on; calling this twice in one test
      // writes the same files over again.
      const std::string folder = path("week" + std::to_string(week++));
      fs::create_directories(folder);
      files.push_back(fleet_sample::write_result_file(run, folder));
    }
    return files;
  }

  // Takes the files by value so that prepending "store" and the database path leaves the caller's
  // vector alone; store({a, b}) runs "store DB a b".
  CommandOutcome store(std::vector<std::string> files) const {
    files.insert(files.begin(), {"store", database_});
    return run(files);
  }

  fs::path folder_;
  std::string database_;
};

// ---- store ----

TEST_F(FleetTest, StoreKeepsTheRunsMetadataAndEveryNumberWithPhaseRankAndHost) {
  // Store prints one line per operand, naming the run number it was given.
  const std::string file = named_fixture();
  const CommandOutcome stored = store({file});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out, "stored as run 1: " + printable(file) + "\n");
  EXPECT_EQ(query(database_, "SELECT program, stream, run_time, time_source, date_text, time_zone, coordinator_host,"
                             " process_count FROM runs"),
            "processors_lite|result_file|2026-12-01 10:00:00|name|Tue Dec  1 10:00:00 2026|CET|node-0|4\n");

  // Every timed run of the report, and nothing else, with its rank and host.
  const Report report = read_report_file(file);
  // The expected rows come from the parser's own reading of the same file; a phase's single run is
  // stored with rank 0 on the coordinator host node-0.
  std::ostringstream expected;
  for (const Phase& phase : report.phases) {
    if (phase.single) expected << phase.key << "|0|node-0|" << phase.single->seconds << '|' << phase.single->rate << '\n';
    for (const WorkerRun& worker : phase.workers)
      expected << phase.key << '|' << worker.rank << '|' << worker.host << '|' << worker.run.seconds << '|'
               << worker.run.rate << '\n';
  }
  // Both sides go through ostream's default formatting of doubles, so stored and parsed numbers
  // are compared at the same precision.
  std::ostringstream found;
  sqlite3* connection = nullptr;
  sqlite3_open(database_.c_str(), &connection);
  sqlite3_stmt* rows = nullptr;
  // Joining phases gives each row its phase's position, so rows come in report order and then by
  // rank, the same order as the expected text.
  sqlite3_prepare_v2(connection,
                     "SELECT t.phase, rank, host, seconds, rate FROM timed_runs t JOIN phases USING (run_id, phase)"
                     " ORDER BY position, rank",
                     -1, &rows, nullptr);
  while (sqlite3_step(rows) == SQLITE_ROW) {
    found << sqlite3_column_text(rows, 0) << '|' << sqlite3_column_int(rows, 1) << '|' << sqlite3_column_text(rows, 2)
          << '|' << sqlite3_column_double(rows, 3) << '|' << sqlite3_column_double(rows, 4) << '\n';
  }
  sqlite3_finalize(rows);
  sqlite3_close(connection);
  EXPECT_EQ(found.str(), expected.str());
  // Mean rate is the overall rate over the three worker rows: 3.75 / 3 = 1.25 and 161.061 / 3
  // gives 53.6871; the first phase has no improvement, stored as NULL.
  EXPECT_EQ(query(database_, "SELECT phase, overall_rate, improvement, mean_rate FROM phases ORDER BY position"),
            "effective_frequency|3.75|NULL|1.25\nfloat_streaming|161.061|3.0|53.6871\n"
            "integer_streaming|110.405|2.46774|36.8016\nlogic_streaming|322.467|3.00321|107.489\n");
}

// A name without the date makes store fall back to the file's modification time: time_source
// "file", with no date text and no coordinator host.
TEST_F(FleetTest, AFileWhoseNameHoldsNoDateIsOrderedByItsModificationTime) {
  const std::string file = path("renamed.txt");
  write_text(file, report_test::fixture_text(report_test::processors_file_n4));
  // Four hundred days back always crosses at least one new year, so the year check below holds on
  // any day the test runs.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24 * 400));
  ASSERT_EQ(store({file}).status, 0);
  const std::string row = query(database_, "SELECT time_source, date_text, coordinator_host, run_time FROM runs");
  // Everything up to the last '|' holds the fixed columns; run_time is the last column, and its
  // first four characters are the year.
  EXPECT_EQ(row.substr(0, row.rfind('|') + 1), "file|NULL|NULL|");
  // About 400 days ago: a year before this one, or two.
  const int year = std::stoi(row.substr(row.rfind('|') + 1, 4));
  const std::time_t now = std::time(nullptr);
  // tm_year counts from 1900.
  EXPECT_GE(1900 + std::localtime(&now)->tm_year - year, 1) << row;
}

// Deduplication goes by content: the same path twice in one command and a copy under another name
// in a later command all map to run 1, and the tables keep a single run's rows.
TEST_F(FleetTest, AFileWithTheSameContentIsNotStoredTwice) {
  const std::string file = named_fixture();
  const std::string copy = path("copy of the same run.txt");
  fs::copy_file(file, copy);
  const CommandOutcome first = store({file, file});
  EXPECT_EQ(first.out, "stored as run 1: " + printable(file) + "\nalready stored as run 1: " + printable(file) + "\n");
  const CommandOutcome again = store({copy});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "already stored as run 1: " + printable(copy) + "\n");
  EXPECT_EQ(row_counts(database_), "1|4|12\n");

  // Another run is another file.
  const std::string other = report_test::fixture_path(report_test::memory_file_n3);
  // Different content gets the next run number.
  EXPECT_EQ(store({other}).out, "stored as run 2: " + printable(other) + "\n");
}

// Both files are written from one sample run and differ only in their worker seconds; the two
// folders let the two files carry the same name.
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

// name becomes the case's test-name suffix; damage edits the fixture's text in place.
struct DamagedCase {
  const char* name;
  void (*damage)(std::string& text);
};

// Each edit searches for text the processors fixture holds; if it were missing, find would return
// npos and std::string::replace would throw std::out_of_range.
const DamagedCase damaged_cases[] = {
    {"cut_in_the_middle", [](std::string& text) { text.resize(text.size() / 2); }},
    {"a_rate_that_is_no_number", [](std::string& text) { text.replace(text.find("53.6871"), 7, "fast!!!"); }},
    {"a_rank_out_of_order", [](std::string& text) { text.replace(text.find("Thread:2 @node-b The"), 8, "Thread:7"); }},
    {"a_stated_sum_its_workers_do_not_give",
     [](std::string& text) { text.replace(text.find("It was: 161.061"), 15, "It was: 261.061"); }},
    {"empty", [](std::string& text) { text.clear(); }},
};

// Each case gets FleetTest's own folder and database.
class DamagedFile : public FleetTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, IsRefusedAsShowRefusesItAndNothingOfItIsStored) {
  const std::string good = named_fixture();
  std::string text = report_test::fixture_text(report_test::processors_file_n4);
  GetParam().damage(text);
  const std::string damaged = path("damaged.txt");
  write_text(damaged, text);

  // Show runs first so the damaged file's error is known; store must print exactly the same error.
  const CommandOutcome shown = run({"show", damaged});
  ASSERT_EQ(shown.status, exit_error);
  // The damaged file comes first: store goes on to the good file after refusing it, and still
  // exits with exit_error.
  const CommandOutcome stored = store({damaged, good});
  EXPECT_EQ(stored.status, exit_error);
  EXPECT_EQ(stored.err, shown.err);
  // The good file after it is still stored, and of the damaged one nothing.
  EXPECT_EQ(stored.out, "stored as run 1: " + printable(good) + "\n");
  EXPECT_EQ(row_counts(database_), "1|4|12\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, testing::ValuesIn(damaged_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that does not exist is reported by store with the same error text as show.
TEST_F(FleetTest, AMissingFileIsRefusedAsShowRefusesIt) {
  const CommandOutcome stored = store({path("no such file")});
  EXPECT_EQ(stored.status, exit_error);
  EXPECT_EQ(stored.err, run({"show", path("no such file")}).err);
}

TEST_F(FleetTest, ARunThatFailsHalfwayLeavesNothingOfItself) {
  // This stores run 1, which the trigger below leaves alone because it only fires for run ids
  // above 1.
  ASSERT_EQ(store({weekly_runs(1, 1)[0]}).status, 0);
  // The database refuses the third worker's row of the next run; the rows before it must go again.
  execute(database_,
          "CREATE TRIGGER refuse AFTER INSERT ON timed_runs WHEN NEW.rank = 3 AND NEW.run_id > 1"
          " BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
  // Counts are taken after the trigger exists, so the comparison shows that the second run's rows
  // for ranks 1 and 2, and its run and phase rows, were rolled back.
  const std::string before = row_counts(database_);
  const std::string second = named_fixture();
  const CommandOutcome stored = store({second});
  EXPECT_EQ(stored.status, exit_error);
  EXPECT_NE(stored.err.find("refused for the test"), std::string::npos) << stored.err;
  EXPECT_EQ(row_counts(database_), before);
}

// ---- the schema's version ----

struct ForeignDatabase {
  // Becomes the case's test-name suffix.
  const char* name;
  const char* setup_sql;  // run on a database that store made; nullptr: a text file instead
  // Text that the error of every command must contain.
  const char* message;
};

// A newer user_version, a foreign application_id and a file that is not SQLite at all.
const ForeignDatabase foreign_databases[] = {
    {"newer_schema", "PRAGMA user_version = 2",
     "has schema version 2, newer than version 1 that this lite_report reads: use a newer lite_report"},
    {"another_programs_file", "PRAGMA application_id = 7", "not a lite_report fleet database (application id 7)"},
    {"a_text_file", nullptr, "file is not a database"},
};

class ForeignFile : public FleetTest, public testing::WithParamInterface<ForeignDatabase> {};

TEST_P(ForeignFile, IsRefusedWithItsReasonByEveryCommand) {
  if (GetParam().setup_sql != nullptr) {
    ASSERT_EQ(store({named_fixture()}).status, 0);
    execute(database_, GetParam().setup_sql);
  } else {
    // Two lines of dots, together over 100 bytes, for the case whose expected message is SQLite's
    // "file is not a database".
    write_text(database_, "not a database at all, but long enough to have a header of 100 bytes..........\n"
                          "......................................................................\n");
  }
  // Both the writing command and the three reading ones must refuse with the same reason.
  const std::vector<std::vector<std::string>> commands = {{"store", database_, named_fixture()},
                                                          {"history", database_},
                                                          {"drift", database_},
                                                          {"html", database_, "-o", path("page.html")}};
  for (const auto& command : commands) {
    const CommandOutcome refused = run(command);
    EXPECT_EQ(refused.status, exit_error) << command[0];
    EXPECT_NE(refused.err.find(GetParam().message), std::string::npos) << command[0] << ": " << refused.err;
  }
  // html refused before creating its output file.
  EXPECT_FALSE(fs::exists(path("page.html")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignFile, testing::ValuesIn(foreign_databases),
                         [](const auto& info) { return std::string(info.param.name); });

// A SQLite file with a table of its own and no application id: store refuses and the schema still
// holds only that table.
TEST_F(FleetTest, ASQLiteFileOfAnotherProgramIsNotTouched) {
  execute(database_, "CREATE TABLE accounts (id INTEGER)");
  const CommandOutcome refused = store({named_fixture()});
  EXPECT_EQ(refused.status, exit_error);
  EXPECT_NE(refused.err.find("a SQLite database of another program"), std::string::npos) << refused.err;
  EXPECT_EQ(query(database_, "SELECT name FROM sqlite_schema"), "accounts\n");
}

TEST_F(FleetTest, AnOlderDatabaseIsBroughtUpToTheCurrentVersion) {
  // Version 0: the empty database file that an older store, or sqlite3 itself, leaves.
  execute(database_, "PRAGMA user_version = 0");
  ASSERT_TRUE(fs::exists(database_));
  ASSERT_EQ(store({named_fixture()}).status, 0);
  // Store upgraded the file in place: user_version is now 1 and the application id is set.
  EXPECT_EQ(query(database_, "PRAGMA user_version"), "1\n");
  EXPECT_EQ(query(database_, "PRAGMA application_id"), std::to_string(0x4c495445) + "\n");
  // And a database of the current version opens as it is.
  EXPECT_EQ(run({"history", database_}).status, 0);
}

// history on a missing path fails to open it and leaves no file behind.
TEST_F(FleetTest, TheReadingCommandsMakeNoDatabase) {
  const CommandOutcome refused = run({"history", database_});
  EXPECT_EQ(refused.status, exit_error);
  EXPECT_NE(refused.err.find("cannot open the database " + database_), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(database_));
}

// ---- history and drift ----

TEST_F(FleetTest, HistoryListsEachRunInDateOrderAgainstTheHostsEarlierMedian) {
  // node-c's last week is 1.6 times slower: 2.5 × 1.6 = 4 seconds instead of 2.5.
  std::vector<std::string> files = weekly_runs(4, 1.6);
  std::reverse(files.begin(), files.end());  // stored newest first: the dates order them
  ASSERT_EQ(store(files).status, 0);
  // Stored in reverse, the newest week is run 1 and the oldest run 4, while the listing still goes
  // by date.
  const CommandOutcome history = run({"history", database_, "--host", "node-c", "--phase", "float_streaming"});
  ASSERT_EQ(history.status, 0) << history.err;
  // 2.5, 2.51 and 2.52 seconds give the printed rates 53.6871, 53.4732 and 53.261; the medians are of
  // those printed figures (53.5802 of the first two). 2.5 × 1.6 seconds give 33.5544, -37.3 % against the
  // median of the three before.
  EXPECT_EQ(history.out,
            "processors_lite, Float Streaming. (float_streaming, Millions Executions/sec.)\n"
            "  node-c\n"
            "    2026-12-01 10:00:00  run 4  53.6871\n"
            "    2026-12-08 10:00:00  run 3  53.4732  -0.4 % against the median 53.6871 of 1 earlier run\n"
            "    2026-12-15 10:00:00  run 2  53.261  -0.6 % against the median 53.5802 of 2 earlier runs\n"
            "    2026-12-22 10:00:00  run 1  33.5544  -37.3 % against the median 53.4732 of 3 earlier runs\n");
  // The options read as every command reads them: "--name=value", and anywhere among the operands.
  EXPECT_EQ(run({"history", "--host=node-c", database_, "--phase=float_streaming"}).out, history.out);
}

// Two weeks of three hosts without slowdown, listed with no host or phase filter.
TEST_F(FleetTest, HistoryWithoutFiltersShowsEveryHostAndPhase) {
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  const CommandOutcome history = run({"history", database_});
  for (const char* phase : {"(float_streaming,", "(integer_streaming,", "(logic_streaming,"}) {
    EXPECT_NE(history.out.find(phase), std::string::npos) << phase;
  }
  // Each of the three phases gives a heading plus, for each of three hosts, a name line and two
  // run lines: 3 × (1 + 3 × 3) = 30, and two lines more.
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 3 * (1 + 3 * 3) + 2);
  // A filter that matches nothing prints this one line.
  EXPECT_EQ(run({"history", database_, "--host", "node-z"}).out, "no stored worker rates match\n");
}

struct DriftCase {
  // Becomes the case's test-name suffix.
  const char* name;
  double slowdown;  // node-c's seconds in the last week, as a multiple of before
  // Extra arguments appended to the drift command; empty means the default tolerance.
  std::vector<std::string> tolerance;
  // Expected exit status: 0 when nothing drifts, exit_findings when a host does.
  int status;
  // Expected count of DRIFT lines; 3 means node-c in each of the three phases.
  int drifting_lines;
};

// A slowdown of 1.6 is a fall of 37.3 %, so a tolerance of 37 flags it and 40 does not; the
// default flags it but not a slowdown of 1.05; a faster host never drifts, even at tolerance 0.
const DriftCase drift_cases[] = {
    {"much_slower_by_default", 1.6, {}, exit_findings, 3},
    {"within_a_wide_tolerance", 1.6, {"--tolerance", "40"}, 0, 0},
    {"just_beyond_the_tolerance", 1.6, {"--tolerance", "37"}, exit_findings, 3},
    {"a_little_slower", 1.05, {}, 0, 0},
    {"faster", 0.5, {"--tolerance", "0"}, 0, 0},
};

class Drifting : public FleetTest, public testing::WithParamInterface<DriftCase> {};

// Four weeks of three hosts in three phases give the 9 histories that the summary line counts.
TEST_P(Drifting, NamesEveryHostWhoseLatestRateFellBelowItsOwnMedian) {
  ASSERT_EQ(store(weekly_runs(4, GetParam().slowdown)).status, 0);
  std::vector<std::string> command = {"drift", database_};
  command.insert(command.end(), GetParam().tolerance.begin(), GetParam().tolerance.end());
  const CommandOutcome drift = run(command);
  EXPECT_EQ(drift.status, GetParam().status) << drift.out << drift.err;
  int drifting_lines = 0;
  std::istringstream lines(drift.out);
  for (std::string line; std::getline(lines, line);) {
    // Only lines starting with "DRIFT " are counted, and each must name node-c.
    if (line.rfind("DRIFT ", 0) != 0) continue;
    ++drifting_lines;
    EXPECT_EQ(line.rfind("DRIFT node-c: processors_lite, ", 0), 0u) << line;
  }
  EXPECT_EQ(drifting_lines, GetParam().drifting_lines) << drift.out;
  EXPECT_NE(drift.out.find(std::to_string(GetParam().drifting_lines) + " of 9 host and phase histories"),
            std::string::npos) << drift.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Drifting, testing::ValuesIn(drift_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FleetTest, DriftLineSaysWhatFellAndAgainstWhat) {
  // Stored oldest first here, so node-c's slow last week is run 4, against the median 53.4732 of
  // its three earlier rates.
  ASSERT_EQ(store(weekly_runs(4, 1.6)).status, 0);
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_NE(drift.out.find("DRIFT node-c: processors_lite, Float Streaming. 33.5544 Millions Executions/sec. on "
                           "2026-12-22 10:00:00 (run 4) is -37.3 % against its median 53.4732 of 3 earlier runs\n"),
            std::string::npos)
      << drift.out;
}

TEST_F(FleetTest, AHostWithOneRunOrARateThatIsNoNumberDoesNotDrift) {
  // With one run per host there is nothing earlier to compare, so drift exits 0.
  ASSERT_EQ(store(weekly_runs(1, 1)).status, 0);
  EXPECT_EQ(run({"drift", database_}).status, 0);
  // A second run whose rates are all nan: nothing to judge, and no regression called.
  ASSERT_EQ(store(weekly_runs(2, 1)).status, 0);
  execute(database_, "UPDATE timed_runs SET rate = NULL WHERE run_id = 2");
  const CommandOutcome drift = run({"drift", database_});
  EXPECT_EQ(drift.status, 0) << drift.out;
  // A NULL rate is printed as nan.
  EXPECT_NE(run({"history", database_, "--host", "node-a"}).out.find("run 2  nan\n"), std::string::npos);
}

TEST_F(FleetTest, BadFleetCommandLinesAreUsageErrors) {
  // A missing operand, an option without its value, an extra operand, an option a command does not
  // take, a negative tolerance, a tolerance with '%', and an option among store's files.
  const std::vector<std::vector<std::string>> bad = {
      {"store", database_}, {"history"}, {"drift", database_, "extra"}, {"html", database_},
      {"history", database_, "--host"}, {"drift", database_, "--host", "a"}, {"drift", database_, "--tolerance", "-1"},
      {"html", database_, "--tolerance=5%", "-o", path("page.html")}, {"history", database_, "--phase"},
      {"store", database_, "--host=a", named_fixture()}};
  for (const auto& command : bad) {
    const CommandOutcome refused = run(command);
    EXPECT_EQ(refused.status, exit_error) << command.size();
    EXPECT_NE(refused.err.find("usage: lite_report"), std::string::npos) << refused.err;
  }
}

// ---- html ----

TEST_F(FleetTest, HtmlShowsEveryHostMarksTheDriftingOnesAndNeedsNothingFromElsewhere) {
  ASSERT_EQ(store(weekly_runs(4, 1.6)).status, 0);
  const std::string page_path = path("fleet.html");
  const CommandOutcome written = run({"html", database_, "-o", page_path});
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string page = report_test::read_text(page_path);
  for (const char* host : {"node-a", "node-b", "node-c"}) EXPECT_NE(page.find(host), std::string::npos) << host;
  // node-c drifts in all three phases: marked in each table and in the summary, the others nowhere.
  int drifting_rows = 0;
  // For each drifting row, the host name follows the first "</span>" after the row's start; 7 is
  // the length of "</span>".
  for (std::size_t at = page.find("<tr class=\"drifting\">"); at != std::string::npos;
       at = page.find("<tr class=\"drifting\">", at + 1)) {
    ++drifting_rows;
    EXPECT_EQ(page.compare(page.find("</span>", at) + 7, 6, "node-c"), 0);
  }
  EXPECT_EQ(drifting_rows, 3);
  EXPECT_NE(page.find("<li class=\"drift\"><b>node-c</b>"), std::string::npos);
  // Three charts, and nothing to fetch: no script, no link, no address but the SVG namespace.
  int charts = 0;
  // One chart per phase, three in all.
  for (std::size_t at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1)) ++charts;
  EXPECT_EQ(charts, 3);
  for (const char* outside : {"<script", "<link", "src=", "url(", "@import", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  std::string without_namespace = page;
  // Each occurrence of the SVG namespace is cut out, 26 being its length, so any "http" still left
  // would be an outside address.
  for (std::size_t at; (at = without_namespace.find("http://www.w3.org/2000/svg")) != std::string::npos;)
    without_namespace.erase(at, 26);
  EXPECT_EQ(without_namespace.find("http"), std::string::npos);
}

// The page is refused under any name of the database: the same path spelled otherwise, a symbolic link
// and a hard link to it.
TEST_F(FleetTest, HtmlNeverWritesOverTheDatabase) {
  ASSERT_EQ(store({named_fixture()}).status, 0);
  // A hard link shares the database's file, so comparing paths alone would not recognise it as the
  // same file.
  fs::create_symlink(database_, path("link.db"));
  fs::create_hard_link(database_, path("hard.db"));
  // The database's bytes are kept to prove that no refused attempt changed them.
  const std::string before = report_test::read_text(database_);
  for (const std::string& name : {folder_.string() + "/./fleet.db", path("link.db"), path("hard.db")}) {
    const CommandOutcome refused = run({"html", database_, "-o", name});
    EXPECT_EQ(refused.status, exit_error) << name;
    EXPECT_NE(refused.err.find("it is a file that this command reads"), std::string::npos) << refused.err;
    EXPECT_EQ(report_test::read_text(database_), before) << name;
  }
  // The symbolic link was neither followed over nor replaced by a file.
  EXPECT_TRUE(fs::is_symlink(path("link.db")));
}

TEST_F(FleetTest, StoreReadsStandardInputOnceAndNeverItsOwnStandardOutput) {
  const std::string text = report_test::fixture_text(report_test::processors_file_n4);
  // "-" stands for standard input, which is given as the second argument to run; the run is named
  // "standard input".
  const CommandOutcome stored = run({"store", database_, "-"}, text);
  EXPECT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(stored.out, "stored as run 1: standard input\n");

  // Standard input cannot be read a second time within one command.
  const CommandOutcome twice = run({"store", database_, "-", "-"}, text);
  EXPECT_EQ(twice.status, exit_error);
  EXPECT_NE(twice.err.find("can be read only once"), std::string::npos) << twice.err;

  // `lite_report store DB run.txt >>run.txt` would write into the file it stores.
  const std::string file = named_fixture();
  // The fourth argument gives standard output the identity of the stored file, as if output were
  // appended to it; store refuses it with show's error for the same situation, and the database
  // keeps its one run.
  const CommandOutcome over_itself = run({"store", database_, file}, "", std::nullopt, identity_of_path(file));
  EXPECT_EQ(over_itself.status, exit_error);
  EXPECT_EQ(over_itself.err, run({"show", file}, "", std::nullopt, identity_of_path(file)).err);
  EXPECT_EQ(row_counts(database_), "1|4|12\n");
}

// Host names on the page: in the text form that every other output uses, and as markup that no host can
// break.
struct PageTextCase {
  const char* name;
  // Raw bytes put in place of node-b in the fixture.
  std::string host;
  // The text expected in the page's data-host attribute.
  std::string shown;
};

// Markup characters are escaped (the apostrophe stays as it is), valid UTF-8 is kept, invalid
// bytes and C0 and C1 controls appear as \x followed by two hex digits, and a backslash is doubled
// so a literal "\xff" differs from the byte.
const PageTextCase page_text_cases[] = {
    {"markup", "<b>&\"x'</b>", "&lt;b&gt;&amp;&quot;x'&lt;/b&gt;"},
    {"utf8_kept", "n\xc3\xb6" "de-\xe2\x82\xac", "n\xc3\xb6" "de-\xe2\x82\xac"},
    {"not_utf8", "a\xff" "b\xc3", "a\\xffb\\xc3"},
    {"c1_and_c0_controls", "\xc2\x9b" "1m\x1b\t", "\\xc2\\x9b1m\\x1b\\x09"},
    {"backslash_stays_apart_from_escapes", "a\\xff", "a\\\\xff"},
};

class PageText : public FleetTest, public testing::WithParamInterface<PageTextCase> {};

TEST_P(PageText, HostNamesShowEveryByteAndBreakNoMarkup) {
  const std::string host = GetParam().host;
  const std::string file = path("host.txt");
  // Every "@node-b", 7 characters long, becomes '@' followed by the host, so that host's worker
  // rows carry the new name.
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
  // The attribute holds markup_text applied to printable; the next line checks that composition
  // directly.
  EXPECT_NE(report_test::read_text(page).find("data-host=\"" + GetParam().shown + "\""), std::string::npos);
  EXPECT_EQ(markup_text(printable(host)), GetParam().shown);
  // The terminal shows the same text form, without the markup.
  EXPECT_NE(run({"history", database_}).out.find("  " + printable(host) + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageText, testing::ValuesIn(page_text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lite_report
