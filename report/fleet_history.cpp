/*
 * Turns the stored worker rates into one history per program, phase and host, and flags hosts
 * whose latest rate falls below the median of their own earlier runs. load_host_series reads the
 * rows in series order and folds each run's worker rates into one mean point. earlier_median and
 * change_percent compare a point with the points before it, and find_drifts applies that to each
 * series' last point. print_history lists every series under a heading per program and phase;
 * print_drifts prints only the drifting ones and returns exit_findings when there are any. A Drift
 * keeps a pointer into the series vector, which must outlive it.
 */
#include "report/fleet_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/command_line.h"
#include "report/fleet_filter.h"
#include "report/number_text.h"
#include "report/parse_error.h"
#include "report/statistics.h"

namespace lite_report {
namespace {

// Only ranked rows with a host are read, and a null ?1 or ?2 turns that filter off. The ordering
// keeps each program, phase and host together, and inside each of them it keeps each run's rows
// together. load_host_series relies on this when it groups rows by comparing neighbours.
constexpr const char* series_query =
    "SELECT r.program, t.phase, p.heading, p.unit, t.host, r.run_id, r.run_time, t.rate"
    " FROM timed_runs t JOIN runs r USING (run_id) JOIN phases p USING (run_id, phase)"
    " WHERE t.rank > 0 AND t.host IS NOT NULL AND (?1 IS NULL OR t.host = ?1) AND (?2 IS NULL OR t.phase = ?2)"
    " ORDER BY r.program, p.position, t.host, r.run_time, r.run_id";

// Heading and unit are not compared: program, phase and host alone tell the series apart.
bool same_series(const HostSeries& series, const Statement& row) {
  return series.program == row.text(0) && series.phase == row.text(1) && series.host == row.text(4);
}

// The mean of the rates that are numbers; NaN where there are none. Each rate is divided before the sum,
// so that rates near the largest double do not overflow.
double mean_of_numbers(const std::vector<double>& rates) {
  std::size_t count = 0;
  for (double rate : rates) count += std::isnan(rate) ? 0 : 1;
  // Example: for {2, NaN, 4} the count is 2, so the mean is 2/2 + 4/2 = 3.
  double mean = count > 0 ? 0 : std::nan("");
  for (double rate : rates) {
    if (!std::isnan(rate)) mean += rate / count;
  }
  return mean;
}

std::string percent_text(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f %%", percent);
  return text;
}

std::string runs_text(std::size_t runs) { return std::to_string(runs) + (runs == 1 ? " earlier run" : " earlier runs"); }

void print_series(const HostSeries& series, std::ostream& out) {
  out << "  " << printable(series.host) << '\n';
  for (std::size_t index = 0; index < series.points.size(); ++index) {
    const RatePoint& point = series.points[index];
    out << "    " << point.run_time << "  run " << point.run_id << "  " << format_double(point.rate);
    // The first point has no earlier ones and a NaN rate gets no change, so those lines end after
    // the rate.
    if (auto earlier = earlier_median(series, index); earlier && !std::isnan(point.rate)) {
      out << "  " << percent_text(change_percent(point.rate, earlier->median)) << " against the median "
          << format_double(earlier->median) << " of " << runs_text(earlier->runs);
    }
    out << '\n';
  }
}

}  // namespace

std::vector<HostSeries> load_host_series(FleetDatabase& database, const HistoryFilter& filter) {
  Statement rows(database.connection(), series_query);
  rows.bind(1, filter.host).bind(2, filter.phase);
  std::vector<HostSeries> all_series;
  RatePoint point;
  std::vector<double> rates;  // the rates of the host's workers in `point`'s run
  // Closes the pending run as one point holding the mean of its workers' rates. With no rates
  // pending it adds nothing, so a second call does nothing.
  const auto finish_point = [&] {
    if (!rates.empty()) all_series.back().points.push_back({point.run_id, point.run_time, mean_of_numbers(rates)});
    rates.clear();
  };
  while (rows.step()) {
    if (all_series.empty() || !same_series(all_series.back(), rows)) {
      // The old series' last run is closed before the new series is appended; otherwise its point
      // would land in the new series.
      finish_point();
      all_series.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), {}});
    }
    // A new run inside the same series closes the previous run's point.
    if (!rates.empty() && point.run_id != rows.integer(5)) finish_point();
    // The rate here is a placeholder that finish_point replaces with the mean.
    point = {rows.integer(5), rows.text(6), 0};
    rates.push_back(rows.real(7));
  }
  // The last run read is still pending after the loop.
  finish_point();
  return all_series;
}

std::optional<EarlierMedian> earlier_median(const HostSeries& series, std::size_t index) {
  std::vector<double> rates;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!std::isnan(series.points[earlier].rate)) rates.push_back(series.points[earlier].rate);
  }
  if (rates.empty()) return std::nullopt;
  std::sort(rates.begin(), rates.end());
  return EarlierMedian{median_of_sorted(rates), rates.size()};
}

// Example: a rate of 90 against a median of 100 gives -10.
double change_percent(double rate, double median) { return (rate / median - 1) * 100; }

std::vector<Drift> find_drifts(const std::vector<HostSeries>& all_series, double tolerance_percent) {
  std::vector<Drift> drifts;
  for (const HostSeries& series : all_series) {
    // Every series holds at least one point, because a series is appended only together with a row
    // whose rate is then pending.
    const std::size_t latest = series.points.size() - 1;
    auto earlier = earlier_median(series, latest);
    // A rate that is not a number is no measurement: it can neither drift nor clear a host.
    if (!earlier || std::isnan(series.points[latest].rate)) continue;
    // Example: a tolerance of 5 and a median of 100 give a threshold of 95, so a latest rate of 94
    // drifts and 95 does not.
    if (series.points[latest].rate < earlier->median * (1 - tolerance_percent / 100)) {
      drifts.push_back({&series, series.points[latest], *earlier});
    }
  }
  return drifts;
}

int print_history(const std::string& database_path, const HistoryFilter& filter, std::ostream& out) {
  FleetDatabase database(database_path, OpenMode::existing_only);
  const std::vector<HostSeries> all_series = load_host_series(database, filter);
  if (all_series.empty()) {
    refuse_unmatched_filter(database, filter);
    out << "no stored worker rates\n";
    return 0;
  }
  const HostSeries* heading_of = nullptr;
  for (const HostSeries& series : all_series) {
    // heading_of is the first series of the current program and phase; a blank line separates the
    // groups.
    if (heading_of == nullptr || heading_of->phase != series.phase || heading_of->program != series.program) {
      out << (heading_of == nullptr ? "" : "\n") << series.program << ", " << series.heading << " ("
          << series.phase << ", " << series.unit << ")\n";
      heading_of = &series;
    }
    print_series(series, out);
  }
  return 0;
}

int print_drifts(const std::string& database_path, double tolerance_percent, std::ostream& out) {
  FleetDatabase database(database_path, OpenMode::existing_only);
  const std::vector<HostSeries> all_series = load_host_series(database, {});
  const std::vector<Drift> drifts = find_drifts(all_series, tolerance_percent);
  for (const Drift& drift : drifts) {
    const HostSeries& series = *drift.series;
    out << "DRIFT " << printable(series.host) << ": " << series.program << ", " << series.heading << " "
        << format_double(drift.latest.rate) << " " << series.unit << " on " << drift.latest.run_time << " (run "
        << drift.latest.run_id << ") is " << percent_text(change_percent(drift.latest.rate, drift.earlier.median))
        << " against its median " << format_double(drift.earlier.median) << " of " << runs_text(drift.earlier.runs)
        << '\n';
  }
  out << drifts.size() << " of " << all_series.size() << " host and phase histories more than "
      << format_double(tolerance_percent) << " % below their own median\n";
  return drifts.empty() ? 0 : exit_findings;
}

}  // namespace lite_report
