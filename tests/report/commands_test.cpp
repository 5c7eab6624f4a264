#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "fixtures.h"
#include "report/command_line.h"
#include "report/findings.h"
#include "report/result_parser.h"
#include "report/statistics.h"

namespace lite_report {
namespace {

using report_test::fixture_path;

constexpr double inf = std::numeric_limits<double>::infinity();

Phase phase_with_rates(const std::vector<double>& rates) {
  Phase phase;
  int rank = 0;
  for (double rate : rates) {
    WorkerRun worker;
    worker.rank = ++rank;
    worker.host = "h" + std::to_string(rank);
    worker.run.rate = rate;
    phase.workers.push_back(worker);
  }
  return phase;
}

TEST(WorkerStatistics, NoneWithoutWorkers) {
  EXPECT_FALSE(worker_statistics(phase_with_rates({})).has_value());
}

TEST(WorkerStatistics, SpreadOfAnEvenCount) {
  auto statistics = worker_statistics(phase_with_rates({4, 1, 3, 2}));
  ASSERT_TRUE(statistics.has_value());
  EXPECT_EQ(statistics->count, 4);
  EXPECT_EQ(statistics->min, 1);
  EXPECT_EQ(statistics->max, 4);
  EXPECT_EQ(statistics->median, 2.5);
  EXPECT_DOUBLE_EQ(statistics->stddev, std::sqrt(1.25));
  EXPECT_DOUBLE_EQ(statistics->cv, std::sqrt(1.25) / 2.5);
}

TEST(WorkerStatistics, EqualRatesHaveNoSpread) {
  auto statistics = worker_statistics(phase_with_rates({53.6871, 53.6871, 53.6871}));
  ASSERT_TRUE(statistics.has_value());
  EXPECT_EQ(statistics->median, 53.6871);
  EXPECT_EQ(statistics->stddev, 0);
  EXPECT_EQ(statistics->cv, 0);
}

TEST(WorkerStatistics, NanRatesTakeNoPartAndInfinityIsTheMaximum) {
  auto statistics = worker_statistics(phase_with_rates({std::nan(""), 2, 4, inf}));
  ASSERT_TRUE(statistics.has_value());
  EXPECT_EQ(statistics->count, 3);
  EXPECT_EQ(statistics->median, 4);
  EXPECT_EQ(statistics->max, inf);
  EXPECT_FALSE(worker_statistics(phase_with_rates({std::nan("")})).has_value());
}

TEST(WorkerStatistics, CoefficientOfVariationOfZeroRatesIsNan) {
  auto statistics = worker_statistics(phase_with_rates({0, 0}));
  ASSERT_TRUE(statistics.has_value());
  EXPECT_TRUE(std::isnan(statistics->cv));
}

struct SlowCase {
  std::vector<double> rates;
  double tolerance;
  std::vector<int> slow_ranks;
};

class SlowWorkers : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowWorkers, FlagsRatesBelowTheMedianByMoreThanTheTolerance) {
  const SlowCase& slow_case = GetParam();
  Phase phase = phase_with_rates(slow_case.rates);
  std::vector<int> ranks;
  for (const WorkerRun* worker : slow_workers(phase, slow_case.tolerance)) ranks.push_back(worker->rank);
  EXPECT_EQ(ranks, slow_case.slow_ranks);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowWorkers,
                         testing::Values(SlowCase{{100, 100, 89}, 10, {3}}, SlowCase{{100, 100, 91}, 10, {}},
                                         SlowCase{{100, 100, 91}, 5, {3}}, SlowCase{{100, 100, 0}, 100, {}},
                                         SlowCase{{50, 100, 100, 100}, 10, {1}}, SlowCase{{100}, 10, {}},
                                         SlowCase{{100, std::nan(""), 100}, 10, {2}},
                                         SlowCase{{inf, 100, 100}, 10, {}}, SlowCase{{}, 10, {}}));

// A fixture with a text replaced wherever it stands, written to a file of its own under the test's
// temporary directory.
std::string edited_fixture(const std::string& fixture, const std::string& old_text,
                           const std::string& new_text, const std::string& name) {
  std::string text = report_test::fixture_text(fixture);
  EXPECT_NE(text.find(old_text), std::string::npos) << old_text;
  for (std::size_t at = text.find(old_text); at != std::string::npos;
       at = text.find(old_text, at + new_text.size())) {
    text.replace(at, old_text.size(), new_text);
  }
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CheckCommand, ExitsOneAndNamesTheSlowWorker) {
  CommandOutcome outcome = run({"check", fixture_path(report_test::processors_file_n4)});
  EXPECT_EQ(outcome.status, exit_findings);
  EXPECT_NE(outcome.out.find("Integer Streaming. worker 3 @ node-c: 22.3696"), std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("worker 1 @"), std::string::npos) << outcome.out;
}

TEST(CheckCommand, ExitsZeroWhenNoWorkerIsBeyondTheTolerance) {
  EXPECT_EQ(run({"check", "--tolerance", "60", fixture_path(report_test::processors_file_n4)}).status, 0);
  EXPECT_EQ(run({"check", fixture_path(report_test::memory_file_n3)}).status, 0);
  EXPECT_EQ(run({"check", fixture_path(report_test::processors_console_n1)}).status, 0);
}

TEST(CheckCommand, ExitsOneWhenAnyOfSeveralFilesHasASlowWorker) {
  CommandOutcome outcome = run(
      {"check", fixture_path(report_test::memory_file_n3), fixture_path(report_test::processors_file_n4)});
  EXPECT_EQ(outcome.status, exit_findings);
}

TEST(CompareCommand, ExitsZeroForTheSameRun) {
  CommandOutcome outcome = run({"compare", fixture_path(report_test::processors_file_n4),
                                fixture_path(report_test::processors_file_n4)});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_EQ(outcome.out.find("REGRESSION"), std::string::npos);
}

TEST(CompareCommand, MarksAFallBeyondTheTolerance) {
  const std::string slower = edited_fixture(report_test::processors_file_n4, "It was: 53.6871 Millions",
                                            "It was: 45 Millions", "slower_float.txt");
  CommandOutcome outcome = run({"compare", fixture_path(report_test::processors_file_n4), slower});
  EXPECT_EQ(outcome.status, exit_findings);
  EXPECT_NE(outcome.out.find("Float Streaming."), std::string::npos);
  EXPECT_NE(outcome.out.find("REGRESSION"), std::string::npos);
  EXPECT_NE(outcome.out.find("1 regression(s)"), std::string::npos) << outcome.out;
  // A fall of 16% is within a tolerance of 20%, and a rise is never a regression.
  EXPECT_EQ(
      run({"compare", "--tolerance", "20", fixture_path(report_test::processors_file_n4), slower}).status, 0);
  EXPECT_EQ(run({"compare", slower, fixture_path(report_test::processors_file_n4)}).status, 0);
}

TEST(CompareCommand, ANanFigureInTheNewRunIsARegression) {
  const std::string broken = edited_fixture(report_test::memory_file_n3, "Overall, It was: 32.0292",
                                            "Overall, It was: nan", "nan_overall.txt");
  EXPECT_EQ(run({"compare", fixture_path(report_test::memory_file_n3), broken}).status, exit_findings);
}

TEST(CompareCommand, RefusesReportsOfDifferentPrograms) {
  CommandOutcome outcome = run(
      {"compare", fixture_path(report_test::processors_file_n4), fixture_path(report_test::memory_file_n3)});
  EXPECT_EQ(outcome.status, exit_error);
  EXPECT_NE(outcome.err.find("cannot compare"), std::string::npos) << outcome.err;
}

TEST(Commands, BadInputExitsTwoWithFileAndLine) {
  const std::string cut =
      edited_fixture(report_test::memory_file_n3, "Low speeds:", "Low speed:", "typo.txt");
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

class UsageErrors : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrors, ExitTwoWithTheUsage) {
  CommandOutcome outcome = run(GetParam());
  EXPECT_EQ(outcome.status, exit_error);
  EXPECT_NE(outcome.err.find("usage: lite_report"), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrors,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"draw", "x"},
                                         std::vector<std::string>{"show"},
                                         std::vector<std::string>{"show", "--json", "--csv", "x"},
                                         std::vector<std::string>{"show", "--tolerance", "5", "x"},
                                         std::vector<std::string>{"check", "--tolerance"},
                                         std::vector<std::string>{"check", "--tolerance", "abc", "x"},
                                         std::vector<std::string>{"check", "--tolerance", "-5", "x"},
                                         std::vector<std::string>{"check", "--tolerance", "101", "x"},
                                         std::vector<std::string>{"check", "--tolerance", "nan", "x"},
                                         std::vector<std::string>{"compare", "x"},
                                         std::vector<std::string>{"plot", "x"},
                                         std::vector<std::string>{"plot", "x", "y", "-o", "z.svg"}));

TEST(Commands, DoubleDashEndsTheOptions) {
  const std::string path = testing::TempDir() + "-dashed.txt";
  std::ofstream(path, std::ios::binary) << report_test::fixture_text(report_test::memory_file_n3);
  EXPECT_EQ(run({"show", "--", path}).status, 0);
}

TEST(ShowCommand, TableShowsEachWorkerAndTheSpreadOfTheirRates) {
  CommandOutcome outcome = run({"show", fixture_path(report_test::processors_file_n4),
                                fixture_path(report_test::processors_console_n1)});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::size_t integer = outcome.out.find("Integer Streaming.");
  ASSERT_NE(integer, std::string::npos) << outcome.out;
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

TEST(ShowCommand, JsonHoldsEveryFigureWithItsPhaseWorkerAndUnit) {
  CommandOutcome outcome = run({"show", "--json", fixture_path(report_test::memory_console_n2),
                                fixture_path(report_test::processors_file_n4)});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  nlohmann::json document = nlohmann::json::parse(outcome.out);
  EXPECT_EQ(document["format"], "lite_report");
  EXPECT_EQ(document["schema_version"], 1);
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
  EXPECT_EQ(high["workers"][0]["rate"], "inf") << "infinity keeps the report's spelling";
  EXPECT_EQ(high["mean"]["unit"], "Millions Millions Executions/sec.");

  const nlohmann::json& processors = document["runs"][1];
  EXPECT_TRUE(processors["date"].is_null());
  const nlohmann::json& integer = processors["phases"][2];
  EXPECT_EQ(integer["workers"][2]["rank"], 3);
  EXPECT_EQ(integer["workers"][2]["host"], "node-c");
  EXPECT_EQ(integer["workers"][2]["rate"], 22.3696);
  EXPECT_EQ(integer["improvement"], 2.46774);
  EXPECT_EQ(integer["statistics"]["median"], 43.296);
  EXPECT_TRUE(processors["phases"][0]["single_thread"].is_null());
  EXPECT_TRUE(processors["phases"][0]["statistics"].is_null());
}

// Splits RFC 4180 text into rows of fields.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t index = 0; index < text.size(); ++index) {
    char c = text[index];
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
  const std::string odd_host =
      edited_fixture(report_test::memory_file_n3, "@node-b", "@node \"b\",2", "odd host.txt");
  CommandOutcome outcome = run({"show", "--csv", odd_host});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::vector<std::string>> rows = csv_rows(outcome.out);
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string>& header = rows[0];
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(header[10], "quantity");
  for (const auto& row : rows) ASSERT_EQ(row.size(), header.size()) << outcome.out;

  // 3 single runs (8 figures), 2 workers in 3 phases (16), 3 sums with 2 MB lines, 3 ratios, 3 means with 2
  // MB lines.
  EXPECT_EQ(rows.size() - 1, 8u + 16u + 5u + 3u + 5u);
  bool found_worker = false;
  for (const auto& row : rows) {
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
  for (std::size_t at = svg.find("fill=\"#d9412b\"><title>"); at != std::string::npos;
       at = svg.find("fill=\"#d9412b\"><title>", at + 1)) {
    ++slow_bars;
  }
  EXPECT_EQ(slow_bars, 1u);
  EXPECT_NE(svg.find("<title>3 @ node-c: 22.3696"), std::string::npos);
}

TEST(PlotCommand, UnwritableOutputExitsTwo) {
  CommandOutcome outcome = run(
      {"plot", fixture_path(report_test::processors_file_n4), "-o", testing::TempDir() + "no/such/dir.svg"});
  EXPECT_EQ(outcome.status, exit_error);
  EXPECT_NE(outcome.err.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace lite_report
