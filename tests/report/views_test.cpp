// What one or two runs become, tested on reports made in the test: the statistics of a phase, the slow
// workers and the compared figures, the plot's steps and labels, and the checked writing of output files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.h"
#include "report/read/number_text.h"
#include "report/read/result_parser.h"
#include "report/views/chart.h"
#include "report/views/findings.h"
#include "report/views/output_file.h"
#include "report/views/statistics.h"
#include "report/views/svg_plot.h"

namespace lite_report {
namespace {

using report_test::linked_copy;
using report_test::texts_of_class;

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

// Rates at the edges of the double range: the statistics hold, and say what they are with infinities.
struct EdgeStatisticsCase {
  const char* label;
  std::vector<double> rates;
  double median;
  double stddev;  // expected to six significant digits, or exactly inf / nan
  const char* cv_text;
};

class EdgeStatistics : public testing::TestWithParam<EdgeStatisticsCase> {};

TEST_P(EdgeStatistics, HoldOverTheWholeRange) {
  const EdgeStatisticsCase& edge = GetParam();
  auto statistics = worker_statistics(phase_with_rates(edge.rates));
  ASSERT_TRUE(statistics.has_value());
  EXPECT_EQ(format_double(statistics->median), format_double(edge.median));
  EXPECT_EQ(format_double(statistics->stddev), format_double(edge.stddev));
  EXPECT_EQ(format_double(statistics->cv), edge.cv_text) << "never -nan";
}

constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest_subnormal = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeStatistics,
    testing::Values(
        // mean M/3, deviations 2M/3, -M/3, -M/3: stddev M * sqrt(2)/3, cv sqrt(2).
        EdgeStatisticsCase{"largest", {largest, 1, 1}, 1, largest / 3 * std::sqrt(2.0), "1.41421"},
        EdgeStatisticsCase{
            "largest_pair", {largest, largest * 0.5}, largest * 0.75, largest * 0.25, "0.333333"},
        EdgeStatisticsCase{"both_signs", {-largest, largest}, 0, largest, "nan"},
        EdgeStatisticsCase{"subnormal",
                           {smallest_subnormal, 3 * smallest_subnormal},
                           2 * smallest_subnormal,
                           smallest_subnormal,
                           "0.5"},
        EdgeStatisticsCase{"infinite", {inf, 1, 2}, 2, inf, "nan"},
        EdgeStatisticsCase{"all_infinite", {inf, inf}, inf, inf, "nan"},
        EdgeStatisticsCase{"infinities_of_both_signs", {-inf, inf}, std::nan(""), inf, "nan"}),
    [](const testing::TestParamInfo<EdgeStatisticsCase>& test) { return std::string(test.param.label); });

// The mean of the rates that are numbers, over rates of every kind: each case's mean is the exact mean
// rounded to a double, or nan.
struct MeanCase {
  const char* label;
  std::vector<double> rates;
  double mean;
};

class MeanOfNumbers : public testing::TestWithParam<MeanCase> {};

TEST_P(MeanOfNumbers, IsTheMeanOfTheRatesThatAreNumbers) {
  const MeanCase& mean = GetParam();
  const double found = mean_of_numbers(mean.rates);
  if (std::isnan(mean.mean)) {
    EXPECT_TRUE(std::isnan(found)) << found;
  } else {
    EXPECT_EQ(found, mean.mean);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeanOfNumbers,
    testing::Values(
        MeanCase{"plain", {1, 2, 6}, 3}, MeanCase{"nan_takes_no_part", {std::nan(""), 2, 4}, 3},
        MeanCase{"no_number", {std::nan("")}, std::nan("")}, MeanCase{"empty", {}, std::nan("")},
        // Seven equal rates divided one by one and added give 0.30000000000000004.
        MeanCase{"equal_rates", std::vector<double>(7, 0.3), 0.3},
        MeanCase{"largest_pair", {largest, largest / 2}, largest * 0.75},
        // Each divided by three first, the two smaller would vanish: 1, not 2, times the smallest.
        MeanCase{"subnormal",
                 {smallest_subnormal, smallest_subnormal, 4 * smallest_subnormal},
                 2 * smallest_subnormal},
        MeanCase{"infinite", {inf, 1}, inf}, MeanCase{"negative_infinite", {-inf, 1}, -inf},
        MeanCase{"all_infinite", {inf, inf}, inf},
        MeanCase{"infinities_of_both_signs", {-inf, inf}, std::nan("")}),
    [](const testing::TestParamInfo<MeanCase>& test) { return std::string(test.param.label); });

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

// A report of one phase with the figures that compare states: the single-thread rate where given, the
// overall rate and the mean.
Report report_with_figures(std::optional<double> single, double overall, std::optional<double> mean) {
  Report report;
  Phase phase;
  phase.heading = "Float Streaming.";
  if (single) phase.single = TimedRun{1, *single, std::nullopt};
  phase.overall_rate = overall;
  phase.mean_rate = mean;
  report.phases.push_back(phase);
  return report;
}

TEST(CompareReports, JudgesEachFigureBothRunsStateApartFromPrintingIt) {
  const Report old_report = report_with_figures(100, 0, 50);
  const Report new_report = report_with_figures(89.5, 40, std::nullopt);
  const std::vector<ComparedFigure> compared = compare_reports(old_report, new_report, 10);
  // The mean is stated by the old run only, so it is not compared; an old overall rate of 0 has no ratio.
  ASSERT_EQ(compared.size(), 2u);
  EXPECT_STREQ(compared[0].name, "single thread");
  EXPECT_EQ(compared[0].phase, &new_report.phases[0]);
  EXPECT_EQ(compared[0].old_value, 100);
  EXPECT_EQ(compared[0].new_value, 89.5);
  ASSERT_TRUE(compared[0].ratio.has_value());
  EXPECT_DOUBLE_EQ(*compared[0].ratio, 0.895);
  EXPECT_TRUE(compared[0].regression);
  EXPECT_STREQ(compared[1].name, "overall");
  EXPECT_FALSE(compared[1].ratio.has_value());
  EXPECT_FALSE(compared[1].regression);
  EXPECT_FALSE(compare_reports(old_report, new_report, 11)[0].regression) << "10.5 % is within 11 %";
  Report other_program = new_report;
  other_program.program = Program::memory_lite;
  EXPECT_THROW(compare_reports(old_report, other_program, 10), std::invalid_argument);
}

TEST(OutputFile, AFailedWriteLeavesTheTargetAsItWas) {
  const std::filesystem::path folder = linked_copy("failed_write");
  const std::string original = report_test::read_text((folder / "run.txt").string());
  EXPECT_THROW(write_output_file((folder / "link.txt").string(), {},
                                 [](std::ostream& out) {
                                   out << "half of it";
                                   throw std::runtime_error("interrupted");
                                 }),
               std::runtime_error);
  EXPECT_EQ(report_test::read_text((folder / "run.txt").string()), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4) << "no temporary file left";
}

TEST(OutputFile, ReplacesTheFileWholeAndKeepsItsModeAndLinks) {
  const std::filesystem::path folder = linked_copy("replaced");
  std::filesystem::permissions(folder / "run.txt", std::filesystem::perms(0640));
  write_output_file((folder / "link.txt").string(), {}, [](std::ostream& out) { out << "new content"; });
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
  EXPECT_EQ(report_test::read_text((folder / "run.txt").string()), "new content");
  EXPECT_EQ(std::filesystem::status(folder / "run.txt").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4) << "no temporary file left";
}

// Spans and the smallest step of 1, 2 or 5 times a power of ten that divides each into at most five parts.
// The last two spans are five steps as written in decimals, each step as a double a little below its
// decimal value: they keep that step.
struct StepCase {
  double span;
  double step;
};

class RoundStep : public testing::TestWithParam<StepCase> {};

TEST_P(RoundStep, IsTheSmallestRoundStepWithAtMostFiveParts) {
  EXPECT_DOUBLE_EQ(round_step(GetParam().span), GetParam().step) << GetParam().span;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundStep,
                         testing::Values(StepCase{1, 0.2}, StepCase{2.5, 0.5}, StepCase{3.75, 1},
                                         StepCase{45.6296, 10}, StepCase{53.6871, 20}, StepCase{100, 20},
                                         StepCase{100.5, 50}, StepCase{0.00382187, 0.001},
                                         StepCase{1e-22, 2e-23}, StepCase{2.5e30, 5e29}));

TEST(PlotCommand, ManyWorkersAreLabelledEveryKthAndWhereSlow) {
  Report report;
  Phase phase = phase_with_rates(std::vector<double>(100, 100));
  phase.heading = "Float Streaming.";
  phase.unit = "Millions Executions/sec.";
  phase.workers[49].run.rate = 50;  // rank 50
  phase.workers[76].run.rate = 50;  // rank 77
  report.phases.push_back(phase);
  std::ostringstream svg;
  write_svg(report, default_tolerance_percent, svg);
  std::set<int> labelled;
  for (const std::string& label : texts_of_class(svg.str(), "bar-label")) labelled.insert(std::stoi(label));
  // 100 workers over at most 48 labels: every 3rd from the first, and the slow ones, beside which the
  // nearest regular labels (49 and 52, 76 and 79) give way.
  std::set<int> expected{50, 77};
  for (int rank = 1; rank <= 100; rank += 3) expected.insert(rank);
  for (int crowded : {49, 52, 76, 79}) expected.erase(crowded);
  EXPECT_EQ(labelled, expected);
}

}  // namespace
}  // namespace lite_report
