// The values that the fleet's history is read into and judged by: a host's rates in one program and phase,
// the filters that choose them, and the references they are judged against. Values only: reading them
// (fleet_summary.h) and judging them (fleet_history.h) sit above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lite_report {

// A host's rate in one run: the mean of the rates of its workers in that run (a host may hold several
// ranks), so that runs with different numbers of ranks per host compare. NaN where none of them has a
// rate that is a number.
struct RatePoint {
  std::int64_t run_id = 0;
  std::string run_time;  // "YYYY-MM-DD HH:MM:SS", the local time of the run's zone
  double rate = 0;
  std::string instant;  // the same in UTC, which orders the runs ('' where only the local time is read)
};

struct HostSeries {
  std::string program;
  std::string phase;  // the phase's key, e.g. "float_streaming"
  std::string heading;
  std::string unit;
  std::string host;
  std::vector<RatePoint> points;  // in the order of their instants
  std::string cluster;            // the host's cluster, '' where its runs were stored without one
  std::string partition;          // the partition of the latest run, '' where it has none
};

// The part of a fleet a command reads: where a field is set, only the series of that cluster or program.
struct FleetScope {
  std::optional<std::string> cluster;
  std::optional<std::string> program;
};

// What history shows: where a field is set, only the series of that host and phase, within `scope`. A
// phase is named by its key or by its heading as the report prints it.
struct HistoryFilter {
  std::optional<std::string> host;
  std::optional<std::string> phase;
  FleetScope scope;
};

// What history prints of each series: the runs from a day on ("YYYY-MM-DD"; all where absent), or only
// the latest run.
struct HistoryWindow {
  std::optional<std::string> since;
  bool latest_only = false;
};

// The median of the rates of earlier points that are numbers, and how many they are (see earlier_median).
struct EarlierMedian {
  double median = 0;
  std::size_t runs = 0;
};

// A day from which on a host's runs are judged against its runs since that day alone, and why the operator
// set it ("BIOS update"): a change every host took is then the new normal rather than a drift.
struct Baseline {
  std::string since;  // "YYYY-MM-DD"
  std::string reason;
};

}  // namespace lite_report
