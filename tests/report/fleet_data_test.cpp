// The fleet layer on its own: what it returns for the commands to print (the history's runs with their
// earlier medians, the tolerance's edge, renamed and retired hosts, a copy's counts), the hosts' natural
// order, and the sample runs the fleet tests are made of. Databases live in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fleet_sample.h"
#include "report/fleet/fleet_copy.h"
#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_filter.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_hosts.h"
#include "report/fleet/fleet_page_data.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/fleet/natural_order.h"

namespace lite_report {
namespace {

// ---- the sample runs ----

TEST(FleetSample, WeeklyRunsKeepAFlatNoisyTimeForYearsAndSlowOnlyTheChosenWorker) {
  const auto runs = fleet_sample::weekly_runs(1000, {"node-a", "node-b", "node-c"}, 1, 1.5);
  std::set<double> seconds_seen;
  for (std::size_t week = 0; week < runs.size(); ++week) {
    for (std::size_t worker = 0; worker < 3; ++worker) {
      const double seconds = runs[week].worker_seconds[worker];
      if (week == runs.size() - 1 && worker == 1) {
        EXPECT_EQ(seconds, 2.5 * 1.5);
      } else {
        EXPECT_NEAR(seconds, 2.5, 2.5 * 0.005) << "week " << week << ", worker " << worker;
      }
      seconds_seen.insert(seconds);
    }
  }
  // Noise: hardly two weeks alike.
  EXPECT_GT(seconds_seen.size(), 2900u);
}

// ---- what the fleet layer returns ----

// A fleet in memory with `weeks` weekly runs of node-a, node-b and node-c, stored as store stores them.
void store_weekly_runs(FleetDatabase& database, int weeks) {
  for (const auto& run : fleet_sample::weekly_runs(weeks, {"node-a", "node-b", "node-c"}, 2, 1)) {
    store_report_text(database, fleet_sample::result_text(run), fleet_sample::result_file_name(run),
                      RunTime{"2026-01-01 00:00:00", "2026-01-01 00:00:00"});
  }
}

TEST(HistoryPoints, FromADayOnEachAgainstTheMedianOfEveryEarlierRateThatIsANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<RatePoint> points = {{1, "2026-01-05 10:00:00", 100, "2026-01-05 10:00:00"},
                                         {2, "2026-01-12 10:00:00", nan, "2026-01-12 10:00:00"},
                                         {3, "2026-01-19 10:00:00", 80, "2026-01-19 10:00:00"},
                                         {4, "2026-01-26 10:00:00", 120, "2026-01-26 10:00:00"}};
  const std::vector<HistoryPoint> shown = points_since(points, std::string("2026-01-19"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].point.run_id, 3);
  ASSERT_TRUE(shown[0].earlier.has_value());
  EXPECT_EQ(shown[0].earlier->median, 100);
  EXPECT_EQ(shown[0].earlier->runs, 1u) << "the rate that is no number takes no part";
  EXPECT_EQ(shown[1].point.run_id, 4);
  ASSERT_TRUE(shown[1].earlier.has_value());
  EXPECT_EQ(shown[1].earlier->median, 90);
  EXPECT_EQ(shown[1].earlier->runs, 2u);
  const std::vector<HistoryPoint> all = points_since(points, std::nullopt);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_FALSE(all[0].earlier.has_value()) << "the first run has no earlier one";
}

// The one decision of what a database operand names, which opening a database and metrics's choice of its
// operands both take.
struct KindCase {
  const char* operand;
  DatabaseKind kind;
};

TEST(DatabaseOperand, IsAFileAServerOrAMistypedServer) {
  const KindCase cases[] = {
      {"fleet.db", DatabaseKind::file},
      {"runs/a:b@c.db", DatabaseKind::file},
      {":memory:", DatabaseKind::file},
      {"password=s3cret", DatabaseKind::file},
      {"postgresql://fleet@db.example:5432/fleet", DatabaseKind::server},
      {"POSTGRESQL://fleet:s3cret@db.example/fleet", DatabaseKind::server},
      {"PostGres://fleet@db.example/fleet", DatabaseKind::server},
      {"postgresql:/db.example/fleet", DatabaseKind::misspelt_server},
      {"postgres:fleet", DatabaseKind::misspelt_server},
      {"host=db.example dbname=fleet", DatabaseKind::misspelt_server},
  };
  for (const KindCase& operand : cases)
    EXPECT_EQ(database_kind(operand.operand), operand.kind) << operand.operand;
}

TEST(HostLifetime, RetireAndAliasReturnWhatTheyDid) {
  FleetDatabase database(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  store_weekly_runs(database, 3);
  const std::string retired_at = retire_hosts(database, {"node-c"});
  EXPECT_TRUE(
      std::regex_match(retired_at, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << retired_at;
  EXPECT_EQ(retired_hosts(database), (std::vector<ClusterHost>{{"", "node-c"}}));
  const HostRename renamed = alias_host(database, "node-a", "node-x");
  EXPECT_EQ(renamed.new_host, "node-x");
  EXPECT_EQ(renamed.runs, 3u);
  // node-a now stands for node-x: renaming node-x to node-a names no other host.
  EXPECT_THROW(alias_host(database, "node-x", "node-a"), UnmatchedFilter);
  EXPECT_THROW(retire_hosts(database, {"node-q"}), UnmatchedFilter);
}

TEST(FleetCopy, CountsTheRunsItStoredAndThoseTheTargetHeldAlready) {
  FleetDatabase source(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  FleetDatabase target(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  store_weekly_runs(source, 2);
  const CopyCount first = copy_fleet(source, target);
  EXPECT_EQ(first.stored, 2);
  EXPECT_EQ(first.already_there, 0);
  EXPECT_EQ(stored_run_count(target), 2);
  const CopyCount second = copy_fleet(source, target);
  EXPECT_EQ(second.stored, 0);
  EXPECT_EQ(second.already_there, 2);
}

// ---- the summary statement against reference_of ----

// node-a's rate in each of its runs, in date order (NaN: none), and the week of a baseline (0: none).
struct SummaryCase {
  const char* name;
  std::vector<double> rates;
  int baseline_week;
};

class SummaryStatement : public testing::TestWithParam<SummaryCase> {};

// The summary that the one statement of both back ends writes (fleet_sql::refresh_summary) holds what
// reference_of finds in the same points, to the bit: the middle rate, of an even count lower / 2 + upper / 2
// (which overflows as (lower + upper) / 2 would not), the rates that are not numbers left out, a sum that is
// not a number stored as none, and under a baseline only the runs since its day, none below
// baseline_least_runs.
TEST_P(SummaryStatement, HoldsTheReferenceOfTheSameRatesToTheBit) {
  const SummaryCase& given = GetParam();
  FleetDatabase database(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  store_weekly_runs(database, static_cast<int>(given.rates.size()));
  Statement set_rate(database,
                     "UPDATE timed_runs SET rate = ?1 WHERE run_id = ?2 AND host = 'node-a' AND rank > 0");
  for (std::size_t run = 0; run < given.rates.size(); ++run)
    set_rate.bind(1, given.rates[run]).bind(2, static_cast<std::int64_t>(run + 1)).run();
  rebuild_derived_tables(database);
  std::optional<Baseline> baseline;
  if (given.baseline_week > 0) {
    Statement day(database, "SELECT substr(run_time, 1, 10) FROM runs WHERE run_id = ?1");
    day.bind(1, std::int64_t{given.baseline_week});
    ASSERT_TRUE(day.step());
    baseline = Baseline{day.text(0), "firmware"};
    set_baseline(database, {}, *baseline);
  }
  std::size_t checked = 0;
  for (const SeriesSummary& summary : load_summaries(database, {"node-a"})) {
    const std::vector<RatePoint> points = load_points(database, summary.series);
    ASSERT_EQ(points.size(), given.rates.size());
    const Reference reference = reference_of(points, points.size() - 1, baseline);
    // A median that is not a number is stored as none, as every NaN is.
    const bool has_median = reference.earlier && !std::isnan(reference.earlier->median);
    ASSERT_EQ(summary.earlier.has_value(), has_median) << summary.series.phase;
    if (has_median) {
      const double expected = reference.earlier->median, stored = summary.earlier->median;
      EXPECT_EQ(std::memcmp(&expected, &stored, sizeof expected), 0) << expected << " " << stored;
      EXPECT_EQ(summary.earlier->runs, reference.earlier->runs);
    }
    EXPECT_EQ(summary.baseline.has_value(), baseline.has_value());
    if (baseline) {
      EXPECT_EQ(summary.baseline_runs, reference.runs);
    }
    ++checked;
  }
  EXPECT_GT(checked, 0u);
}

const double infinity = std::numeric_limits<double>::infinity();
const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const SummaryCase summary_cases[] = {
    {"odd", {0.1, 0.7, 0.2, 9}, 0},
    {"even", {5, 1, 4, 2, 9}, 0},
    {"even_near_the_largest", {1e308, 1.7e308, 1}, 0},
    {"even_halves_of_odd_numbers", {4.9406564584124654e-324, 1.5e-323, 3}, 0},
    {"not_numbers_left_out", {not_a_number, 3, not_a_number, 1, 7, 2}, 0},
    {"infinities_whose_sum_is_no_number", {-infinity, infinity, 5}, 0},
    {"an_infinity_in_the_middle", {infinity, 2, 8}, 0},
    {"ties", {2, 2, 2, 1, 2, 7}, 0},
    {"latest_not_a_number", {3, 1, not_a_number}, 0},
    {"baseline_with_too_few_runs", {1, 2, 3, 4, 5, 6}, 5},
    {"baseline_with_enough_runs", {10, 20, 3, 4, 5, 6, 1}, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, SummaryStatement, testing::ValuesIn(summary_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- the tolerance's edge and the order of the hosts ----

struct ToleranceEdgeCase {
  const char* name;
  std::vector<double> earlier;
  double latest;
  double tolerance;
  bool drifts;
};

// Exactly the tolerance below, in the printed figures, is no drift; the least step further is.
const ToleranceEdgeCase tolerance_edge_cases[] = {
    {"exactly_10_percent_below_100_4", {100.4}, 90.36, 10, false},
    {"exactly_10_percent_below_50", {50}, 45, 10, false},
    {"just_beyond_10_percent_below_100_4", {100.4}, 90.3599, 10, true},
    {"just_beyond_10_percent_below_50", {50}, 44.9999, 10, true},
    {"exactly_12_5_percent_below_a_median_between_two", {100, 100.8}, 87.85, 12.5, false},
    {"just_beyond_12_5_percent_below_a_median_between_two", {100, 100.8}, 87.8499, 12.5, true},
    {"nothing_at_100_percent", {50}, 0, 100, false},
    {"far_below_a_huge_median", {1e300}, 1e-300, 10, true},
};

class ToleranceEdge : public testing::TestWithParam<ToleranceEdgeCase> {};

TEST_P(ToleranceEdge, IsDecidedOnThePrintedFigures) {
  HostSeries series{"processors_lite",
                    "float_streaming",
                    "Float Streaming.",
                    "Millions Executions/sec.",
                    "node-a",
                    {},
                    "",
                    ""};
  for (double rate : GetParam().earlier)
    series.points.push_back({1, "2026-12-01 10:00:00", rate, "2026-12-01 10:00:00"});
  series.points.push_back({2, "2026-12-08 10:00:00", GetParam().latest, "2026-12-08 10:00:00"});
  const auto earlier = earlier_median(series, series.points.size() - 1);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(beyond_tolerance(GetParam().latest, earlier->median, GetParam().tolerance), GetParam().drifts);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToleranceEdge, testing::ValuesIn(tolerance_edge_cases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- what the page gathers ----

// Each run's rates of `hosts`, read host by host, by run time.
std::map<std::string, std::vector<double>> rates_by_run(FleetDatabase& database,
                                                        const std::vector<const SeriesSummary*>& hosts) {
  std::map<std::string, std::vector<double>> rates;
  for (const SeriesSummary* host : hosts) {
    for (const RatePoint& point : load_points(database, host->series))
      rates[point.run_time].push_back(point.rate);
  }
  return rates;
}

// Two clusters of weekly runs, one with a host slowed in the last week: each kind's phases hold every run
// once, a band point per run made of the rates of that kind's steady hosts alone (read here host by host),
// and the drifting host's whole history as a line.
TEST(PageData, GathersEachKindsBandsFromItsOwnSteadyHostsAndLinesOfItsDriftingOnes) {
  FleetDatabase database(":memory:", OpenMode::create_if_missing, upgrade_stored_rows);
  constexpr int weeks = 10;
  const auto store_cluster = [&](const std::string& cluster, const std::vector<std::string>& hosts) {
    RunLabels labels;
    labels.cluster = cluster;
    for (const auto& run : fleet_sample::weekly_runs(weeks, hosts, 2, 1.5)) {
      store_report_text(database, fleet_sample::result_text(run), fleet_sample::result_file_name(run),
                        RunTime{"2026-01-01 00:00:00", "2026-01-01 00:00:00"}, labels);
    }
  };
  store_cluster("alpha", {"node-a", "node-b", "node-c"});
  store_cluster("beta", {"node-x", "node-y"});  // no third worker: none of them slows down

  const FleetPage page = gather_fleet_page(database, 10, {});
  EXPECT_EQ(page.stored_runs, 2 * weeks);
  ASSERT_TRUE(page.by_kind);
  ASSERT_EQ(page.kinds.size(), 2u);
  EXPECT_EQ(page.kinds[0].cluster, "alpha");
  EXPECT_EQ(page.kinds[1].cluster, "beta");
  EXPECT_EQ(page.kinds[0].hosts, 3u);
  EXPECT_EQ(page.kinds[1].hosts, 2u);
  EXPECT_EQ(page.histories, page.kinds[0].histories + page.kinds[1].histories);
  for (const PageKind& kind : page.kinds) {
    SCOPED_TRACE(kind.cluster);
    ASSERT_FALSE(kind.part.phases.empty());
    EXPECT_EQ(kind.histories, kind.hosts * kind.part.phases.size());
    EXPECT_EQ(kind.drifting, kind.cluster == "alpha" ? kind.part.phases.size() : 0u);
    for (const PagePhase& phase : kind.part.phases) {
      SCOPED_TRACE(phase.view.phase().phase);
      const PhaseChart& chart = phase.chart;
      ASSERT_EQ(chart.run_times.size(), static_cast<std::size_t>(weeks));
      EXPECT_TRUE(std::is_sorted(chart.run_times.begin(), chart.run_times.end()));
      EXPECT_EQ(chart.run_times.front(), chart.first_run_time);
      EXPECT_EQ(chart.run_times.back(), chart.last_run_time);
      const auto steady = rates_by_run(database, phase.view.steady());
      ASSERT_EQ(steady.size(), static_cast<std::size_t>(weeks));
      ASSERT_EQ(chart.steady_band.size(), steady.size());
      std::size_t run = 0;
      for (const auto& [run_time, rates] : steady) {
        const BandPoint& point = chart.steady_band[run++];
        ASSERT_EQ(rates.size(), 2u);
        EXPECT_EQ(point.seconds, axis_seconds(run_time));
        EXPECT_DOUBLE_EQ(point.median, (rates[0] + rates[1]) / 2);
        EXPECT_EQ(point.low, std::min(rates[0], rates[1]));
        EXPECT_EQ(point.high, std::max(rates[0], rates[1]));
      }
      EXPECT_TRUE(chart.drifting_band.empty());
      double highest = 0;
      for (const auto& [run_time, rates] : rates_by_run(database, phase.view.series))
        highest = std::max(highest, *std::max_element(rates.begin(), rates.end()));
      EXPECT_EQ(chart.highest, highest);
      if (kind.cluster == "alpha") {
        ASSERT_EQ(chart.lines.size(), 1u);
        EXPECT_EQ(chart.lines[0].host, "node-c");
        EXPECT_EQ(chart.lines[0].points.size(), static_cast<std::size_t>(weeks));
      } else {
        EXPECT_TRUE(chart.lines.empty());
      }
    }
  }
}

TEST(NaturalOrder, ReadsDigitsAsNumbers) {
  const std::pair<const char*, const char*> ascending[] = {
      {"node-2", "node-10"},
      {"node-9a", "node-10"},
      {"rack2-node10", "rack10-node2"},
      {"node-01", "node-1"},
      {"node", "node-0"},
      {"Node-5", "node-5"},
      {"node-1", "node-1a"},
      {"n99999999999999999999", "n100000000000000000000"}};
  for (const auto& [first, second] : ascending) {
    EXPECT_TRUE(natural_less(first, second)) << first << " before " << second;
    EXPECT_FALSE(natural_less(second, first)) << first << " before " << second;
  }
  EXPECT_FALSE(natural_less("node-7", "node-7"));
}

}  // namespace
}  // namespace lite_report
