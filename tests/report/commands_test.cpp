/*
 * Exercises the lite_report command line in-process through run(), which hands over an argument
 * list and returns the exit status with everything printed to standard output and standard error.
 * Inputs are the report_test fixtures, or copies that edited_fixture writes to the temporary
 * directory with chosen text replaced, so each case differs from a known report by a few visible
 * edits. The output is checked as text or parsed back: as JSON with nlohmann::json, as CSV with
 * csv_rows, through undo_printable for escaped host names, and through y_of_text and plot_of for
 * SVG plots. Statuses are checked against 0, exit_findings and exit_error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fixtures.h"
#include "report/cli/command_line.h"
#include "report/read/number_text.h"
#include "report/read/result_parser.h"
#include "report/read/text_form.h"
#include "report/views/chart.h"
#include "report/views/export.h"
#include "report/views/findings.h"
#include "report/views/output_file.h"
#include "report/views/statistics.h"
#include "report/views/svg_plot.h"

namespace lite_report {
namespace {

using report_test::fixture_path;

using report_test::linked_copy;
using report_test::texts_of_class;

// One textual substitution, applied to every occurrence of old_text; edits run in order, so a
// later edit sees the text that earlier ones produced.
struct Edit {
  std::string old_text;
  std::string new_text;
};

// A fixture with each edit's text replaced wherever it stands, written to a file of its own under the
// test's temporary directory.
std::string edited_fixture(const std::string& fixture, const std::vector<Edit>& edits,
                           const std::string& name) {
  // The fixture is read whole, so a replacement can match anywhere in the file, across line ends
  // included.
  std::string text = report_test::fixture_text(fixture);
  for (const Edit& edit : edits) {
    // An absent old_text is recorded as a failure, because the edit would otherwise do nothing and
    // the test would quietly run on the unedited fixture.
    EXPECT_NE(text.find(edit.old_text), std::string::npos) << edit.old_text;
    // The search resumes just past the inserted text, so a new_text that contains old_text is not
    // replaced again: replacing "a" with "aa" in "a" finds the match at 0, then searches from 2
    // and stops.
    for (std::size_t at = text.find(edit.old_text); at != std::string::npos;
         at = text.find(edit.old_text, at + edit.new_text.size())) {
      text.replace(at, edit.old_text.size(), edit.new_text);
    }
  }
  // Every file lands in the same temporary directory, so each caller needs a name of its own; a
  // repeated name overwrites the earlier file.
  std::string path = testing::TempDir() + name;
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // returned. Binary mode keeps the fixture's line ends byte for byte.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Shorthand for a single edit.
std::string edited_fixture(const std::string& fixture, const std::string& old_text,
                           const std::string& new_text, const std::string& name) {
  return edited_fixture(fixture, {{old_text, new_text}}, name);
}

// In this four-process fixture, worker 3's Integer Streaming rate of 22.3696 lies far below the
// others, so check reports it under the default tolerance.
TEST(CheckCommand, ExitsOneAndNamesTheSlowWorker) {
  CommandOutcome outcome = run({"check", fixture_path(report_test::processors_file_n4)});
  EXPECT_EQ(outcome.status, exit_findings);
  EXPECT_NE(outcome.out.find("Integer Streaming. worker 3 @ node-c: 22.3696"), std::string::npos)
      << outcome.out;
  // Only slow workers are listed; worker 1 must not appear.
  EXPECT_EQ(outcome.out.find("worker 1 @"), std::string::npos) << outcome.out;
}

TEST(CheckCommand, ExitsZeroWhenNoWorkerIsBeyondTheTolerance) {
  // At 60% tolerance worker 3 passes. The memory fixture and the one-process console log give no
  // findings at the default tolerance.
  EXPECT_EQ(run({"check", "--tolerance", "60", fixture_path(report_test::processors_file_n4)}).status, 0);
  EXPECT_EQ(run({"check", fixture_path(report_test::memory_file_n3)}).status, 0);
  EXPECT_EQ(run({"check", fixture_path(report_test::processors_console_n1)}).status, 0);
}

// The clean memory file comes first, so the status must reflect any file with findings, not just
// the first or the last file read.
TEST(CheckCommand, ExitsOneWhenAnyOfSeveralFilesHasASlowWorker) {
  CommandOutcome outcome = run(
      {"check", fixture_path(report_test::memory_file_n3), fixture_path(report_test::processors_file_n4)});
  EXPECT_EQ(outcome.status, exit_findings);
}

// The same file serves as both baseline and candidate, so every figure compares equal.
TEST(CompareCommand, ExitsZeroForTheSameRun) {
  CommandOutcome outcome = run({"compare", fixture_path(report_test::processors_file_n4),
                                fixture_path(report_test::processors_file_n4)});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(outcome.out.find("REGRESSION"), std::string::npos);
}

// 45 / 53.6871 ≈ 0.838, a fall of about 16%. The sum and mean lines are edited too, so the
// candidate's stated figures still agree with its worker lines and are not refused as
// inconsistent.
TEST(CompareCommand, MarksAFallBeyondTheTolerance) {
  // Float Streaming 16% slower, single thread and every worker alike, with the figures that follow.
  const std::string slower = edited_fixture(report_test::processors_file_n4,
                                            {{"It was: 53.6871 Millions", "It was: 45 Millions"},
                                             {"Overall, It was: 161.061", "Overall, It was: 135"},
                                             {"thread  was: 53.6871", "thread  was: 45"}},
                                            "slower_float.txt");
  CommandOutcome outcome = run({"compare", fixture_path(report_test::processors_file_n4), slower});
  EXPECT_EQ(outcome.status, exit_findings) << outcome.err;
  EXPECT_NE(outcome.out.find("Float Streaming."), std::string::npos);
  EXPECT_NE(outcome.out.find("REGRESSION"), std::string::npos);
  // The count printed at the end must agree with the number of figures marked.
  EXPECT_NE(outcome.out.find("3 regression(s)"), std::string::npos) << outcome.out;
  // A fall of 16% is within a tolerance of 20%, and a rise is never a regression.
  EXPECT_EQ(
      run({"compare", "--tolerance", "20", fixture_path(report_test::processors_file_n4), slower}).status, 0);
  // With the arguments swapped, the same figures rise, and the status is 0.
  EXPECT_EQ(run({"compare", slower, fixture_path(report_test::processors_file_n4)}).status, 0);
}

// A figure that is nan on either side is shown as n/a and counted apart from regressions, even
// when the other side is finite.
TEST(CompareCommand, ANanFigureIsNeverARegression) {
  // A worker whose low-speed rate is nan, and the figures computed from it, as the program prints them.
  const std::string broken =
      edited_fixture(report_test::memory_file_n3,
                     {{"Thread:1 @node-a It was: 15.252", "Thread:1 @node-a It was: nan"},
                      {"Overall, It was: 32.0292", "Overall, It was: nan"},
                      {"Improvements: 1.90909", "Improvements: nan"},
                      {"thread  was: 16.0146", "thread  was: nan"}},
                     "nan_low_speeds.txt");
  CommandOutcome outcome = run({"compare", fixture_path(report_test::memory_file_n3), broken});
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(outcome.out.find("REGRESSION"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("n/a"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("2 figure(s) not compared"), std::string::npos) << outcome.out;
}

// Every row of the comparison table, header included, is as wide as every other.
TEST(CompareCommand, TableColumnsStayInLineForBothPrograms) {
  // Each program's fixture is compared with itself, because the table's columns differ between the
  // two programs.
  for (const char* fixture : {report_test::memory_file_n3, report_test::processors_file_n4}) {
    CommandOutcome outcome = run({"compare", fixture_path(fixture), fixture_path(fixture)});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::set<std::size_t> widths;
    for (std::string line; std::getline(lines, line);) {
      // Only lines that begin with two spaces are table rows. A set keeps one entry per distinct
      // width, so a size of 1 means every row is equally wide.
      if (line.rfind("  ", 0) == 0) widths.insert(text_columns(line));
    }
    EXPECT_EQ(widths.size(), 1u) << outcome.out;
  }
}

// Reports of different programs are a usage error (exit_error), not findings.
TEST(CompareCommand, RefusesReportsOfDifferentPrograms) {
  CommandOutcome outcome = run(
      {"compare", fixture_path(report_test::processors_file_n4), fixture_path(report_test::memory_file_n3)});
  EXPECT_EQ(outcome.status, exit_error);
  EXPECT_NE(outcome.err.find("cannot compare"), std::string::npos) << outcome.err;
}

TEST(Commands, BadInputExitsTwoWithFileAndLine) {
  const std::string cut =
      edited_fixture(report_test::memory_file_n3, "Low speeds:", "Low speed:", "typo.txt");
  // show and check must report the same parse error for the same file.
  for (const char* command : {"show", "check"}) {
    CommandOutcome outcome = run({command, cut});
    EXPECT_EQ(outcome.status, exit_error) << command;
    EXPECT_NE(outcome.err.find(cut + ":11: expected \"Low speeds:\""), std::string::npos) << outcome.err;
  }
  CommandOutcome missing = run({"show", testing::TempDir() + "no such file.txt"});
  EXPECT_EQ(missing.status, exit_error);
  EXPECT_NE(missing.err.find("no such file.txt:0: expected a readable file"), std::string::npos)
      << missing.err;
}

// Each parameter is an argument list that must be rejected with the usage text and exit_error.
class UsageErrors : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrors, ExitTwoWithTheUsage) {
  CommandOutcome outcome = run(GetParam());
  EXPECT_EQ(outcome.status, exit_error);
  EXPECT_NE(outcome.err.find("usage: lite_report"), std::string::npos) << outcome.err;
}

// These cases cover: no arguments, an unknown command, a missing file, conflicting output formats,
// an option the command does not take, --tolerance missing, non-numeric, below 0, above 100 or
// nan, compare with one file, plot without -o or with two inputs or with -o lacking a value, a
// value given to a flag, an empty or percent value, "-" given twice, and global options misplaced
// or unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"draw", "x"},
                    std::vector<std::string>{"show"},
                    std::vector<std::string>{"show", "--json", "--csv", "x"},
                    std::vector<std::string>{"show", "--tolerance", "5", "x"},
                    std::vector<std::string>{"check", "--tolerance"},
                    std::vector<std::string>{"check", "--tolerance", "abc", "x"},
                    std::vector<std::string>{"check", "--tolerance", "-5", "x"},
                    std::vector<std::string>{"check", "--tolerance", "101", "x"},
                    std::vector<std::string>{"check", "--tolerance", "nan", "x"},
                    std::vector<std::string>{"compare", "x"}, std::vector<std::string>{"plot", "x"},
                    std::vector<std::string>{"plot", "x", "y", "-o", "z.svg"},
                    std::vector<std::string>{"plot", "x", "-o"},
                    std::vector<std::string>{"show", "--json=yes", "x"},
                    std::vector<std::string>{"check", "--tolerance=", "x"},
                    std::vector<std::string>{"check", "--tolerance=5%", "x"},
                    std::vector<std::string>{"show", "-", "-"}, std::vector<std::string>{"show", "--version"},
                    std::vector<std::string>{"--help", "show"}, std::vector<std::string>{"--verbose"}));

// The file name begins with a dash. After "--", the next argument is taken as a file even if it
// looks like an option.
TEST(Commands, DoubleDashEndsTheOptions) {
  const std::string path = testing::TempDir() + "-dashed.txt";
  std::ofstream(path, std::ios::binary) << report_test::fixture_text(report_test::memory_file_n3);
  EXPECT_EQ(run({"show", "--", path}).status, 0);
}

// A four-process file and a one-process console log are shown in a single run.
TEST(ShowCommand, TableShowsEachWorkerAndTheSpreadOfTheirRates) {
  CommandOutcome outcome = run({"show", fixture_path(report_test::processors_file_n4),
                                fixture_path(report_test::processors_console_n1)});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::size_t integer = outcome.out.find("Integer Streaming.");
  ASSERT_NE(integer, std::string::npos) << outcome.out;
  // The text is cut from the Integer Streaming heading to the next phase's heading, so a number
  // from another phase cannot satisfy a check.
  const std::string phase = outcome.out.substr(integer, outcome.out.find("Logic Streaming.") - integer);
  for (const char* shown :
       {"single thread: rate 44.7392, 3 s", "node-c", "22.3696", "min 22.3696", "median 43.296",
        "max 44.7392", "sum 110.405", "improvement 2.46774", "mean 36.8016"}) {
    EXPECT_NE(phase.find(shown), std::string::npos) << shown << " in\n" << phase;
  }
  // The one-process run has no workers to spread.
  const std::string single = outcome.out.substr(outcome.out.find("console_log"));
  EXPECT_NE(single.find("no per-worker rates"), std::string::npos) << single;
  EXPECT_EQ(single.find("median"), std::string::npos) << single;
}

// Runs appear in the order their files were given, so runs[0] is the memory console log.
TEST(ShowCommand, JsonHoldsEveryFigureWithItsPhaseWorkerAndUnit) {
  CommandOutcome outcome = run({"show", "--json", fixture_path(report_test::memory_console_n2),
                                fixture_path(report_test::processors_file_n4)});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  nlohmann::json document = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(document["format"], "lite_report");
  EXPECT_EQ(document["schema_version"], json_schema_version);
  ASSERT_EQ(document["runs"].size(), 2u);

  const nlohmann::json& memory = document["runs"][0];
  EXPECT_EQ(memory["program"], "memory_lite");
  EXPECT_EQ(memory["stream"], "console_log");
  EXPECT_EQ(memory["process_count"], 2);
  EXPECT_EQ(memory["time_zone"], "UTC");
  EXPECT_EQ(memory["date"], "Tue Dec 15 04:06:40 2026");
  EXPECT_EQ(memory["coordinator_host"], "head-0");
  const nlohmann::json& high = memory["phases"][2];
  EXPECT_EQ(high["key"], "high_speeds");
  EXPECT_EQ(high["single_thread"]["mb_per_sec"], 1024);
  // JSON has no number for infinity, so an infinite rate is written as the string "inf".
  EXPECT_EQ(high["workers"][0]["rate"], "inf") << "infinity keeps the report's spelling";
  EXPECT_EQ(high["mean"]["unit"], "Millions Millions Executions/sec.");

  const nlohmann::json& processors = document["runs"][1];
  // The processors fixture states no date, so the field is null rather than absent.
  EXPECT_TRUE(processors["date"].is_null());
  const nlohmann::json& integer = processors["phases"][2];
  EXPECT_EQ(integer["workers"][2]["rank"], 3);
  EXPECT_EQ(integer["workers"][2]["host"], "node-c");
  EXPECT_EQ(integer["workers"][2]["rate"], 22.3696);
  EXPECT_EQ(integer["improvement"], 2.46774);
  EXPECT_EQ(integer["statistics"]["median"], 43.296);
  // The first phase has no single-thread line and no worker rates, so both fields are null.
  EXPECT_TRUE(processors["phases"][0]["single_thread"].is_null());
  EXPECT_TRUE(processors["phases"][0]["statistics"].is_null());
}

// Splits RFC 4180 text into rows of fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  // Parsing starts with one row holding one empty field. A comma outside quotes opens a new field,
  // and CR LF outside quotes opens a new row. For example, `a,"b""c"` followed by CR LF yields
  // [["a", "b\"c"]]. A lone LF or CR is kept as a character.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    char c = text[index];
    // Inside quotes, a doubled quote stands for one literal quote and does not close the field.
    if (quoted && c == '"' && index + 1 < text.size() && text[index + 1] == '"') {
      rows.back().back() += '"';
      ++index;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      rows.back().emplace_back();
    } else if (!quoted && c == '\r' && index + 1 < text.size() && text[index + 1] == '\n') {
      rows.emplace_back(1);
      ++index;
    } else {
      rows.back().back() += c;
    }
  }
  rows.pop_back();  // the empty row after the last line end
  return rows;
}

TEST(ShowCommand, CsvHasOneRowPerFigureAndQuotesWhatNeedsIt) {
  // The replacement host contains a quote and a comma, so its cell must be quoted with the inner
  // quote doubled.
  const std::string odd_host =
      edited_fixture(report_test::memory_file_n3, "@node-b", "@node \"b\",2", "odd host.txt");
  CommandOutcome outcome = run({"show", "--csv", odd_host});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::vector<std::string>> rows = csv_rows(outcome.out);
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string>& header = rows[0];
  // Columns used below: 1 program, 6 process count, 7 phase key, 8 rank, 9 host, 10 quantity, 11
  // value, 12 unit.
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(header[10], "quantity");
  // Every row has as many fields as the header, so an unquoted comma in the host would show up
  // here.
  for (const auto& row : rows) ASSERT_EQ(row.size(), header.size()) << outcome.out;

  // 3 single runs (8 figures), 2 workers in 3 phases (16), 3 sums with 2 MB lines, 3 ratios, 3 means with 2
  // MB lines.
  EXPECT_EQ(rows.size() - 1, 8u + 16u + 5u + 3u + 5u);
  bool found_worker = false;
  for (const auto& row : rows) {
    // The low_speeds row of rank 2, the worker whose host was replaced, must carry the host
    // unchanged once csv_rows has undone the quoting.
    if (row[7] == "low_speeds" && row[8] == "2" && row[10] == "worker_mb_per_sec") {
      found_worker = true;
      EXPECT_EQ(row[9], "node \"b\",2");
      EXPECT_EQ(row[11], "512");
      EXPECT_EQ(row[12], "MB/sec.");
      EXPECT_EQ(row[1], "memory_lite");
      EXPECT_EQ(row[6], "3");
    }
  }
  EXPECT_TRUE(found_worker) << outcome.out;
}

TEST(PlotCommand, MarksTheSlowWorkerAndEscapesHosts) {
  const std::string odd_host =
      edited_fixture(report_test::processors_file_n4, "@node-a", "@<a&b>", "odd.txt");
  const std::string svg_path = testing::TempDir() + "plot.svg";
  ASSERT_EQ(run({"plot", odd_host, "-o", svg_path}).status, 0);
  const std::string svg = report_test::read_text(svg_path);
  EXPECT_NE(svg.find("&lt;a&amp;b&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("<a&b>"), std::string::npos);
  std::size_t slow_bars = 0;
  // Bars drawn in the slow colour are counted, stepping one character past each match; exactly one
  // bar, for worker 3's Integer Streaming rate, is slow.
  for (std::size_t at = svg.find("fill=\"#d9412b\"><title>"); at != std::string::npos;
       at = svg.find("fill=\"#d9412b\"><title>", at + 1)) {
    ++slow_bars;
  }
  EXPECT_EQ(slow_bars, 1u);
  EXPECT_NE(svg.find("<title>3 @ node-c: 22.3696"), std::string::npos);
}

// The output's directory does not exist, so the write fails and the status is exit_error.
TEST(PlotCommand, UnwritableOutputExitsTwo) {
  CommandOutcome outcome = run(
      {"plot", fixture_path(report_test::processors_file_n4), "-o", testing::TempDir() + "no/such/dir.svg"});
  EXPECT_EQ(outcome.status, exit_error);
  EXPECT_NE(outcome.err.find("cannot write"), std::string::npos);
}

// A figure that the report states must be what its worker lines make of it, to six significant digits;
// `show`, `check` and `compare` alike refuse a report where it is not, and name the line.
struct StatedFigureCase {
  const char* label;
  const char* fixture;
  std::vector<Edit> edits;
  const char* refused_line;  // nullptr where rounding explains the difference and the report reads
};

class StatedFigures : public testing::TestWithParam<StatedFigureCase> {};

// The edited file is checked by all three commands. compare takes the unedited fixture as its
// baseline, placed before the edited file.
TEST_P(StatedFigures, MustAgreeWithTheWorkerLines) {
  const StatedFigureCase& figure = GetParam();
  const std::string path = edited_fixture(figure.fixture, figure.edits, std::string(figure.label) + ".txt");
  for (const char* command : {"show", "check", "compare"}) {
    std::vector<std::string> arguments{command, path};
    if (std::string(command) == "compare")
      arguments.insert(arguments.begin() + 1, fixture_path(figure.fixture));
    CommandOutcome outcome = run(arguments);
    // A case within the rounding must not be an input error, but its status may still be
    // exit_findings, since check flags worker 3 in this fixture.
    if (!figure.refused_line) {
      EXPECT_NE(outcome.status, exit_error) << command << ": " << outcome.err;
      continue;
    }
    EXPECT_EQ(outcome.status, exit_error) << command;
    // The message quotes the refused line as found in the file.
    EXPECT_NE(outcome.err.find("found \"" + std::string(figure.refused_line)), std::string::npos)
        << command << ": " << outcome.err;
    EXPECT_NE(outcome.err.find("to six significant digits"), std::string::npos) << outcome.err;
  }
}

// The cases work out as follows. Worker 3 at 111.848 / 3 = 37.2827 leaves the stated sum of
// 322.467 wrong, so that sum line is refused. Within the rounding, 322.465 is off by 0.001, which
// is within the 0.0005 per printed figure allowed on the sum and on each of the three worker
// figures. The mean 322.466 / 3 ≈ 107.4887 accepts 107.488. Beyond the rounding, 322.463 is off by
// 0.003 and is refused. An infinite sum of finite workers is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatedFigures,
    testing::Values(StatedFigureCase{"worker_three_times_slower",
                                     report_test::processors_file_n4,
                                     {{"Thread:3 @node-c It was: 111.848",
                                       "Thread:3 @node-c It was: 37.2827"}},
                                     "Overall, It was: 322.467"},
                    StatedFigureCase{"sum_edited",
                                     report_test::memory_file_n3,
                                     {{"Overall, It was: 32.0292", "Overall, It was: 40"}},
                                     "Overall, It was: 40"},
                    StatedFigureCase{"improvement_edited",
                                     report_test::processors_file_n4,
                                     {{"Improvements: 2.46774", "Improvements: 2.6"}},
                                     "Multi-Thread Improvements: 2.6"},
                    StatedFigureCase{"mean_edited",
                                     report_test::processors_file_n4,
                                     {{"thread  was: 36.8016", "thread  was: 40"}},
                                     "Among all nodes, the average per thread  was: 40"},
                    StatedFigureCase{"effective_frequency_mean_edited",
                                     report_test::processors_file_n4,
                                     {{"thread  was: 1.25", "thread  was: 1.5"}},
                                     "Among all nodes, the average per thread  was: 1.5"},
                    StatedFigureCase{"infinite_sum_of_finite_workers",
                                     report_test::memory_file_n3,
                                     {{"Overall, It was: 32.0292", "Overall, It was: inf"}},
                                     "Overall, It was: inf"},
                    // 107.374 + 103.244 + 111.848 = 322.466; each printed figure may be off by 0.0005.
                    StatedFigureCase{"within_the_rounding",
                                     report_test::processors_file_n4,
                                     {{"Overall, It was: 322.467", "Overall, It was: 322.465"},
                                      {"Improvements: 3.00321", "Improvements: 3.00319"},
                                      {"thread  was: 107.489", "thread  was: 107.488"}},
                                     nullptr},
                    StatedFigureCase{"beyond_the_rounding",
                                     report_test::processors_file_n4,
                                     {{"Overall, It was: 322.467", "Overall, It was: 322.463"}},
                                     "Overall, It was: 322.463"}),
    [](const testing::TestParamInfo<StatedFigureCase>& test) { return std::string(test.param.label); });

// --tolerance takes its value in either form, before or after the files; the last one given counts.
class ToleranceForms : public testing::TestWithParam<std::vector<std::string>> {};

// The placeholder "FILE" is replaced by the fixture's path before the run.
TEST_P(ToleranceForms, GiveTheSameJudgement) {
  std::vector<std::string> arguments = GetParam();
  for (std::string& argument : arguments) {
    if (argument == "FILE") argument = fixture_path(report_test::processors_file_n4);
  }
  // Worker 3's Integer Streaming rate lies 48% below the median: slow at 10%, not at 60%.
  const bool tolerant = std::find(arguments.begin(), arguments.end(), "60") != arguments.end() ||
                        std::find(arguments.begin(), arguments.end(), "--tolerance=60") != arguments.end();
  CommandOutcome outcome = run(arguments);
  EXPECT_EQ(outcome.status, tolerant ? 0 : exit_findings) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, ToleranceForms,
                         testing::Values(std::vector<std::string>{"check", "FILE"},
                                         std::vector<std::string>{"check", "--tolerance=60", "FILE"},
                                         std::vector<std::string>{"check", "--tolerance", "60", "FILE"},
                                         std::vector<std::string>{"check", "FILE", "--tolerance=60"},
                                         std::vector<std::string>{"check", "--tolerance=5", "--tolerance=60",
                                                                  "FILE"}));

// Each command's help is printed on standard output with status 0 and begins "usage: lite_report
// <command> ", with nothing on standard error.
TEST(CommandLine, EveryCommandHasItsHelp) {
  const std::vector<std::string> all_commands = {"show",    "check", "compare", "plot",  "store",
                                                 "history", "drift", "retire",  "alias", "baseline",
                                                 "copy",    "html",  "metrics"};
  for (const std::string& command : all_commands) {
    CommandOutcome outcome = run({command, "--help"});
    EXPECT_EQ(outcome.status, 0) << command;
    EXPECT_EQ(outcome.out.rfind(std::string("usage: lite_report ") + command + " ", 0), 0u) << outcome.out;
    EXPECT_TRUE(outcome.err.empty()) << outcome.err;
  }
  // The overall help's usage lines name exactly these commands, in this order: a command added to the
  // table without a case here is noticed.
  CommandOutcome overall = run({"--help"});
  EXPECT_EQ(overall.status, 0);
  std::vector<std::string> listed;
  std::istringstream lines(overall.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, command;
    // Words are skipped up to "lite_report", and the word after it is taken as the command. A line
    // without "lite_report" exhausts its words, so no command is read from it.
    while (words >> word && word != "lite_report") {
    }
    // The placeholder COMMAND and option words such as "--help" are usage lines but not commands,
    // so they are not listed.
    if (words >> command && command != "COMMAND" && command.rfind("--", 0) != 0) listed.push_back(command);
  }
  EXPECT_EQ(listed, all_commands);
  // PROJECT_VERSION is a macro from the build, and the schema version comes from the same constant
  // the JSON output writes.
  CommandOutcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("lite_report ") + PROJECT_VERSION + " (JSON schema version " +
                             std::to_string(json_schema_version) + ")\n");
}

TEST(CommandLine, DashReadsStandardInput) {
  const std::string text = report_test::fixture_text(report_test::processors_file_n4);
  // The fixture's text is fed as standard input. The run's source is then "standard input", and
  // its phases must equal those read from the file itself.
  CommandOutcome from_input = run({"show", "--json", "-"}, text);
  CommandOutcome from_file = run({"show", "--json", fixture_path(report_test::processors_file_n4)});
  ASSERT_EQ(from_input.status, 0) << from_input.err;
  nlohmann::json input_run = nlohmann::json::parse(from_input.out)["runs"][0];
  nlohmann::json file_run = nlohmann::json::parse(from_file.out)["runs"][0];
  EXPECT_EQ(input_run["source"], "standard input");
  EXPECT_EQ(input_run["phases"], file_run["phases"]);

  EXPECT_EQ(run({"compare", fixture_path(report_test::processors_file_n4), "-"}, text).status, 0);
  CommandOutcome damaged = run({"check", "-"}, "hello\n");
  EXPECT_EQ(damaged.status, exit_error);
  EXPECT_NE(damaged.err.find("standard input:1: expected"), std::string::npos) << damaged.err;
}

TEST(NoOutputOverAnInput, PlotRefusesEveryNameOfTheFileItReads) {
  const std::filesystem::path folder = linked_copy("over_input");
  const std::string original = report_test::read_text((folder / "run.txt").string());
  // Each name is expected to reach the same file as run.txt. plot must refuse each one and leave
  // run.txt byte for byte as it was.
  for (const char* name : {"run.txt", "sub/../run.txt", "hard.txt", "link.txt"}) {
    CommandOutcome outcome = run({"plot", (folder / "run.txt").string(), "-o", (folder / name).string()});
    EXPECT_EQ(outcome.status, exit_error) << name;
    EXPECT_NE(outcome.err.find("refusing to write"), std::string::npos) << outcome.err;
    EXPECT_EQ(report_test::read_text((folder / "run.txt").string()), original) << name;
  }
  // The same file read from standard input, and standard output appending to the file read.
  const auto identity = identity_of_path((folder / "run.txt").string());
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(run({"plot", "-", "-o", (folder / "link.txt").string()}, original, identity).status, exit_error);
  CommandOutcome appended = run({"show", (folder / "hard.txt").string()}, "", std::nullopt, identity);
  EXPECT_EQ(appended.status, exit_error);
  EXPECT_NE(appended.err.find("refusing to write standard output"), std::string::npos) << appended.err;
  // Only the folder's four entries remain, so a refused write leaves no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4) << "no temporary file left";
}

// Host names as an attacker or a broken name service might give them, and the CSV cell each becomes.
struct CsvHostCase {
  const char* label;
  std::string host;
  std::string cell;
};

class CsvHosts : public testing::TestWithParam<CsvHostCase> {};

TEST_P(CsvHosts, TextCellsAreNeutralisedAndNumbersStayNumbers) {
  const CsvHostCase& host = GetParam();
  // One time is made negative so the output holds a negative number, which must stay a plain
  // number without a prefix.
  const std::string path = edited_fixture(
      report_test::memory_file_n3, {{"@node-b", "@" + host.host}, {"spent: 0.6 Secs", "spent: -0.6 Secs"}},
      std::string("csv_") + host.label + ".txt");
  CommandOutcome outcome = run({"show", "--csv", path});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::set<std::string> hosts;
  std::set<std::string> values;
  for (const auto& row : csv_rows(outcome.out)) {
    // Rank 2's rows carry the replaced host. Every value is collected, so the negative time can be
    // looked for.
    if (row[8] == "2") hosts.insert(row[9]);
    values.insert(row[11]);
  }
  EXPECT_EQ(hosts, std::set<std::string>{host.cell});
  EXPECT_EQ(values.count("-0.6"), 1u) << "a negative number is no formula";
  // The string is built with an explicit length of 3, because the embedded NUL would otherwise end
  // it. No NUL, ESC or tab may appear anywhere in the output.
  EXPECT_EQ(outcome.out.find_first_of(std::string("\0\x1b\t", 3)), std::string::npos);
}

// A leading =, +, - or @ gets an apostrophe prefix, and so does a leading apostrophe, which
// becomes ''x. A leading tab or CR gets the prefix and is also written as \x09 or \x0d. An inner =
// is left alone. A byte that is not valid UTF-8, or an escape sequence, is escaped without a
// prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvHosts,
    testing::Values(CsvHostCase{"formula", "=HYPERLINK(\"http://evil\",\"x\")",
                                "'=HYPERLINK(\"http://evil\",\"x\")"},
                    CsvHostCase{"plus", "+1", "'+1"}, CsvHostCase{"minus", "-2", "'-2"},
                    CsvHostCase{"at", "@sum", "'@sum"}, CsvHostCase{"tab", "\tx", "'\\x09x"},
                    CsvHostCase{"carriage_return", "\rx", "'\\x0dx"}, CsvHostCase{"quote", "'x", "''x"},
                    CsvHostCase{"inner_equals", "a=b", "a=b"}, CsvHostCase{"plain", "node-b", "node-b"},
                    CsvHostCase{"not_utf8", "n\xff", "n\\xff"},
                    CsvHostCase{"escape_sequence", "\x1b[31mred", "\\x1b[31mred"}),
    [](const testing::TestParamInfo<CsvHostCase>& test) { return std::string(test.param.label); });

// Undoes the printable form as its documentation describes it: "\\" is a backslash, "\xHH" the byte HH.
std::string undo_printable(const std::string& text) {
  // For example, the text n\xff gives the byte 'n' followed by byte 0xff, and a doubled backslash
  // gives one backslash. Every backslash is assumed to be followed by another backslash or by x
  // and two hex digits.
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\') {
      bytes += text[at];
    } else if (text[at + 1] == '\\') {
      bytes += '\\';
      ++at;
    } else {
      // stoi reads the two hex digits. Adding 3 here, plus the loop's increment, steps past all
      // four characters of \xHH.
      bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
      at += 3;
    }
  }
  return bytes;
}

TEST(ShowCommand, JsonKeepsEveryByteOfAHostAndNoControlReachesTheTerminal) {
  // Not UTF-8, a C1 control (CSI), an escape sequence, a backslash, and a character that is fine as it is.
  const std::string host =
      "n\xff\xc2\x9b"
      "2J\x1b[31m\\caf\xc3\xa9";
  const std::string path = edited_fixture(report_test::memory_file_n3, "@node-b", "@" + host, "bytes.txt");
  CommandOutcome json = run({"show", "--json", path});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string written = nlohmann::json::parse(json.out)["runs"][0]["phases"][0]["workers"][1]["host"];
  // Bytes that are not valid UTF-8, control bytes and ESC become \xHH, and the backslash is
  // doubled; the last two bytes are valid UTF-8 and pass through unchanged.
  EXPECT_EQ(written, "n\\xff\\xc2\\x9b2J\\x1b[31m\\\\caf\xc3\xa9");
  // Undoing the printable form must give back every byte of the host.
  EXPECT_EQ(undo_printable(written), host);

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"show", path}, std::vector<std::string>{"check", "--tolerance=0", path}}) {
    const std::string shown = run(arguments).out;
    EXPECT_NE(shown.find("n\\xff\\xc2\\x9b"), std::string::npos) << shown;
    for (const char* control : {"\x1b", "\xc2\x9b", "\xff"}) {
      EXPECT_EQ(shown.find(control), std::string::npos) << arguments[0];
    }
  }
}

TEST(ShowCommand, LongHostsEndInAnEllipsisAndKeepTheColumnsInLine) {
  const std::string long_host = "compute-node-017.hpc.example.org";
  const std::string path =
      edited_fixture(report_test::memory_file_n3, "@node-b", "@" + long_host, "long_host.txt");
  CommandOutcome outcome = run({"show", path});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The host is cut to 23 characters, which are followed by an ellipsis character, so the column
  // stays the same width; the full name must not appear.
  EXPECT_NE(outcome.out.find("compute-node-017.hpc.ex\u2026"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find(long_host), std::string::npos);
  // Each phase's worker rows and their header are equally wide.
  std::istringstream lines(outcome.out);
  std::vector<std::size_t> widths;
  // The memory fixture has 2 workers in 3 phases. Each phase gives a header line, the node-a row
  // and the long-host row, making 9 lines that are checked in groups of three.
  for (std::string line; std::getline(lines, line);) {
    if (line.find("node-a") != std::string::npos || line.find("compute-node") != std::string::npos ||
        line.find("  host  ") != std::string::npos) {
      widths.push_back(text_columns(line));
    }
  }
  ASSERT_EQ(widths.size(), 9u) << outcome.out;
  for (std::size_t index = 0; index < widths.size(); index += 3) {
    EXPECT_EQ(widths[index], widths[index + 1]);
    EXPECT_EQ(widths[index], widths[index + 2]);
  }
  // JSON output is not truncated; the host appears whole.
  CommandOutcome json = run({"show", "--json", path});
  EXPECT_NE(json.out.find("\"" + long_host + "\""), std::string::npos) << "JSON keeps the host whole";
}

// The y attribute is taken from the element whose text is exactly `text`. The text is placed into
// the pattern as it is, so a '.' in it matches any character. A missing match records a failure
// and yields 0.
double y_of_text(const std::string& svg, const std::string& text) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(svg, match, std::regex("y=\"([0-9.]+)\"[^>]*>" + text + "<")))
      << text << " in\n"
      << svg;
  return match.empty() ? 0 : std::stod(match[1]);
}

// plot_of writes the SVG under the temporary directory and returns its text; a failing plot leaves
// a failure recorded.
std::string plot_of(const std::string& report_path, const std::string& name) {
  const std::string svg_path = testing::TempDir() + name;
  CommandOutcome outcome = run({"plot", report_path, "-o", svg_path});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return report_test::read_text(svg_path);
}

TEST(PlotCommand, AxesHaveRoundTicksAndGridLinesAndLinesTheirLabels) {
  const std::string svg = plot_of(fixture_path(report_test::processors_file_n4), "ticks.svg");
  const std::vector<std::string> ticks = texts_of_class(svg, "tick");
  // Effective Frequency up to 3.75, then Float Streaming up to 53.6871.
  ASSERT_GE(ticks.size(), 9u);
  // The first panel's ticks 0 to 4 cover 3.75, and the second's ticks 0, 20, 40, 60 cover 53.6871.
  EXPECT_EQ(std::vector<std::string>(ticks.begin(), ticks.begin() + 9),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "0", "20", "40", "60"}));
  std::size_t grid_lines = 0;
  for (std::size_t at = svg.find("class=\"grid\""); at != std::string::npos;
       at = svg.find("class=\"grid\"", at + 1))
    ++grid_lines;
  // There is one grid line per tick, except the zero tick at each of the 4 panels' baselines.
  EXPECT_EQ(grid_lines, ticks.size() - 4) << "one per tick above the baseline of each of the 4 panels";
  // Float Streaming's median and single-thread rate are equal: the two labels stand apart, beside the line.
  const double median = y_of_text(svg, "median 53.6871");
  const double single = y_of_text(svg, "single thread 53.6871");
  EXPECT_GE(std::abs(median - single), 13);
  EXPECT_LE(std::abs(median - single), 14);
}

TEST(PlotCommand, APhaseWithoutWorkerLinesShowsItsSumAndMeanAsBars) {
  const std::string svg = plot_of(fixture_path(report_test::processors_file_n4), "stated.svg");
  // Everything before the Float Streaming heading belongs to the first panel.
  const std::string frequency = svg.substr(0, svg.find("Float Streaming."));
  EXPECT_NE(frequency.find("<title>sum of the workers: 3.75 Giga Executions/sec.</title>"), std::string::npos)
      << frequency;
  EXPECT_NE(frequency.find("<title>mean per worker: 1.25 Giga Executions/sec.</title>"), std::string::npos);
  EXPECT_EQ(texts_of_class(frequency, "bar-label"),
            (std::vector<std::string>{"sum of the workers", "mean per worker"}));
}

TEST(PlotCommand, AHugeHostKeepsThePlotSmallAndRenderable) {
  // The host is 2 << 20 bytes, or 2 MiB, while the SVG must stay under 64 << 10 = 65536 bytes.
  const std::string huge_host(2 << 20, 'h');
  const std::string path =
      edited_fixture(report_test::memory_file_n3, "@node-b", "@" + huge_host, "huge.txt");
  const std::string svg_path = testing::TempDir() + "huge.svg";
  ASSERT_EQ(run({"plot", path, "-o", svg_path}).status, 0);
  EXPECT_LT(std::filesystem::file_size(svg_path), 64u << 10);
  // The rsvg-convert tool must be able to render the plot to PNG and exit with 0. This requires
  // the tool to be installed where the shell can find it.
  const std::string render =
      "rsvg-convert --format=png --output='" + testing::TempDir() + "huge.png' '" + svg_path + "'";
  EXPECT_EQ(std::system(render.c_str()), 0) << render;
}

}  // namespace
}  // namespace lite_report
