// What store keeps current beside the stored numbers, so that the reading commands read in proportion to
// the hosts and not to the history: each host's rate per run (host_rates) and, per program, phase and
// host, the latest run with the median of the earlier ones (host_series). Also the hosts' lifetime:
// retired hosts, and renamed ones that keep their history under their new name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"

namespace lite_report {

// One host's history in one program and phase as host_series keeps it.
struct SeriesSummary {
  HostSeries series;                     // its points: the latest run alone
  std::int64_t position = 0;             // the phase's place in the report of the host's earliest run
  std::optional<EarlierMedian> earlier;  // what the latest run is judged against (see reference_of)
  bool retired = false;
  std::optional<Baseline> baseline;  // the one the host follows, if any
  std::size_t baseline_runs = 0;     // its runs since the baseline's day, the latest not counted
};

// A host of one cluster: (cluster, host).
using ClusterHost = std::pair<std::string, std::string>;

// What the runs stored in one transaction change beyond their own rows: the series (program, phase,
// cluster, host) whose summaries are to be made anew, and each host's latest run time, which brings it
// back if it was retired before that time.
struct DerivedChanges {
  std::set<std::tuple<std::string, std::string, std::string, std::string>> touched_series;
  std::map<ClusterHost, std::string> latest_run_time_of_host;
};

// A host's present name in `cluster`: the one it was renamed to, or its own.
std::string present_name_of(FleetDatabase& database, const std::string& host, const std::string& cluster);

// Writes the host rates of stored run `run_id` and notes in `changes` what they change.
void derive_rates(FleetDatabase& database, std::int64_t run_id, DerivedChanges& changes);

// Brings the summaries of the series in `changes` up to date, once however many runs touched them, and
// brings back a retired host with a later run.
void finish_derived(FleetDatabase& database, const DerivedChanges& changes);

// Makes every host rate and summary anew from the stored numbers: the upgrade to the tables that keep
// them, and what a change of the stored numbers by hand needs.
void rebuild_derived_tables(FleetDatabase& database);

// The summaries in report order (program, the phase's place, cluster, host in natural order, phase); only
// those of `hosts` where it names any, and only those within `scope`.
std::vector<SeriesSummary> load_summaries(FleetDatabase& database, const std::vector<std::string>& hosts,
                                          const FleetScope& scope = {});

// Whether the stored series are of more than one cluster: the outputs then name each host's cluster.
bool holds_several_clusters(FleetDatabase& database);

// A series' points in date order, read from host_rates: the whole history of one host in one phase.
std::vector<RatePoint> load_points(FleetDatabase& database, const HostSeries& series);

// Where a baseline applies: the whole fleet, a cluster, a partition of a cluster, or hosts of a cluster.
struct BaselineScope {
  std::optional<std::string> cluster;
  std::optional<std::string> partition;
  std::vector<std::string> hosts;
};

// Sets `baseline` for `scope` (replacing one set before for the same scope) and makes the summaries it
// touches anew, so that drift, metrics and the page judge them against it at once; returns how many host
// and phase histories follow it now. Throws UnmatchedFilter for a cluster, partition or host that holds
// no stored rate.
std::size_t set_baseline(FleetDatabase& database, const BaselineScope& scope, const Baseline& baseline);

// The hosts that are retired.
std::vector<ClusterHost> retired_hosts(FleetDatabase& database);

// Retires each of `hosts`, every one of which holds stored rates, as of now; returns that time. Each host
// is of `cluster`, or of the one cluster that holds it where that is not given.
std::string retire_hosts(FleetDatabase& database, const std::vector<std::string>& hosts,
                         const std::optional<std::string>& cluster = std::nullopt);

// Renames the host `old_host` to `new_host`, or to the name `new_host` itself has by now: its stored runs
// count in that host's history. Throws UnmatchedFilter where that is `old_host`'s own name.
struct HostRename {
  std::string new_host;  // the name the runs now count under
  std::size_t runs = 0;  // the runs of `old_host`
  std::string cluster;   // of both
};
HostRename alias_host(FleetDatabase& database, const std::string& old_host, const std::string& new_host,
                      const std::optional<std::string>& cluster = std::nullopt);

}  // namespace lite_report
