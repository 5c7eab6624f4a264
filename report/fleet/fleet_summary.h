// What store keeps current beside the stored numbers, so that the reading commands read in proportion to
// the hosts and not to the history: each host's rate per run (host_rates) and, per program, phase and
// host, the latest run with the median of the earlier ones (host_series). Also the hosts' lifetime:
// retired hosts, and renamed ones that keep their history under their new name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"

namespace lite_report {

// One host's history in one program and phase as host_series keeps it.
struct SeriesSummary {
  HostSeries series;                     // its points: the latest run alone
  std::int64_t position = 0;             // the phase's place in the report of the host's earliest run
  std::optional<EarlierMedian> earlier;  // of the runs before the latest
  bool retired = false;
};

// Writes the host rates of stored run `run_id` and brings the summaries of the hosts it holds up to date;
// a later run of a retired host brings it back.
void derive_run(FleetDatabase& database, std::int64_t run_id);

// Makes every host rate and summary anew from the stored numbers: the upgrade to the tables that keep
// them, and what a change of the stored numbers by hand needs.
void rebuild_derived_tables(FleetDatabase& database);

// The summaries in report order (program, the phase's place, host in natural order, phase); only those of
// `hosts` where it names any.
std::vector<SeriesSummary> load_summaries(FleetDatabase& database, const std::vector<std::string>& hosts);

// A series' points in date order, read from host_rates: the whole history of one host in one phase.
std::vector<RatePoint> load_points(FleetDatabase& database, const HostSeries& series);

// The hosts that are retired.
std::vector<std::string> retired_hosts(FleetDatabase& database);

// Retires each of `hosts`, every one of which holds stored rates, as of now; returns that time.
std::string retire_hosts(FleetDatabase& database, const std::vector<std::string>& hosts);

// Renames the host `old_host` to `new_host`, or to the name `new_host` itself has by now: its stored runs
// count in that host's history. Throws UnmatchedFilter where that is `old_host`'s own name.
struct HostRename {
  std::string new_host;  // the name the runs now count under
  std::size_t runs = 0;  // the runs of `old_host`
};
HostRename alias_host(FleetDatabase& database, const std::string& old_host, const std::string& new_host);

}  // namespace lite_report
