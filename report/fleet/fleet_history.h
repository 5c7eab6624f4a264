// What the fleet database tells about each host: its rate per phase in every stored run, in the order of
// the runs' dates, against the median of its own earlier runs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"

namespace lite_report {

// A host's rate in one run: the mean of the rates of its workers in that run (a host may hold several
// ranks), so that runs with different numbers of ranks per host compare. NaN where none of them has a
// rate that is a number.
struct RatePoint {
  std::int64_t run_id = 0;
  std::string run_time;  // "YYYY-MM-DD HH:MM:SS"
  double rate = 0;
};

struct HostSeries {
  std::string program;
  std::string phase;  // the phase's key, e.g. "float_streaming"
  std::string heading;
  std::string unit;
  std::string host;
  std::vector<RatePoint> points;  // in date order
};

struct HistoryFilter {
  std::optional<std::string> host;
  std::optional<std::string> phase;
};

// The query that load_host_series runs, with the host as ?1 and the phase as ?2 where the filter has them.
std::string series_query(const HistoryFilter& filter);

// The workers' rates (the coordinator's single-thread runs are another measure and stay out), grouped by
// program and phase in report order, then by host.
std::vector<HostSeries> load_host_series(FleetDatabase& database, const HistoryFilter& filter);

// The median of the rates of the points before `index` that are numbers; absent where there are none.
// Its cost grows with `index`: a series' every point takes earlier_medians.
struct EarlierMedian {
  double median = 0;
  std::size_t runs = 0;
};
std::optional<EarlierMedian> earlier_median(const HostSeries& series, std::size_t index);
// earlier_median of every point of the series, in one pass.
std::vector<std::optional<EarlierMedian>> earlier_medians(const HostSeries& series);

// The change in percent from `median` to `rate`.
double change_percent(double rate, double median);

// Whether `rate` lies more than `tolerance_percent` % below `median`, decided in exact decimals on the two
// figures as printed (six significant digits) and on the tolerance as given: a rate that is, as printed,
// exactly that far below does not drift, whatever the binary fractions of the three numbers.
bool beyond_tolerance(double rate, double median, double tolerance_percent);

// A host whose latest rate in a phase lies more than the tolerance below the median of its earlier runs.
struct Drift {
  const HostSeries* series = nullptr;
  RatePoint latest;
  EarlierMedian earlier;
};
std::vector<Drift> find_drifts(const std::vector<HostSeries>& all_series, double tolerance_percent);

// The history and drift commands; they return the exit status.
int print_history(const std::string& database_path, const HistoryFilter& filter, std::ostream& out);
int print_drifts(const std::string& database_path, double tolerance_percent, std::ostream& out);

}  // namespace lite_report
