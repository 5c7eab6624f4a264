// What store keeps current beside the stored numbers, so that the reading commands read in proportion to
// the hosts and not to the history: each host's rate per run (host_rates) and, per program, phase and
// host, the latest run with the median of the earlier ones (host_series), under the names the hosts have
// now and with the retirements and baselines that fleet_hosts.h sets.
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
#include "report/fleet/fleet_series.h"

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

// A series by its program, phase, cluster and host.
using SeriesKey = std::tuple<std::string, std::string, std::string, std::string>;

// What the runs stored in one transaction change beyond their own rows: the series (program, phase,
// cluster, host) whose summaries are to be made anew, and each host's latest run time, which brings it
// back if it was retired before that time.
struct DerivedChanges {
  std::set<SeriesKey> touched_series;
  std::map<ClusterHost, std::string> latest_run_time_of_host;
};

// A host's present name in `cluster`: the one it was renamed to, or its own.
std::string present_name_of(FleetDatabase& database, const std::string& host, const std::string& cluster);

// Writes the host rates of stored run `run_id` and notes in `changes` what they change.
void derive_rates(FleetDatabase& database, std::int64_t run_id, DerivedChanges& changes);

// Brings the summaries of the series in `changes` up to date, once however many runs touched them, and
// brings back a retired host with a later run.
void finish_derived(FleetDatabase& database, const DerivedChanges& changes);

// Writes the summaries of the series `touched` anew from their points; a series left without points (by
// a rename) loses its summary.
void refresh_summaries(FleetDatabase& database, const std::set<SeriesKey>& touched);

// Writes the host rates of the stored runs `run_ids` anew, under the hosts' present names (after a
// rename), and adds the series they are written to to `touched`.
void rewrite_host_rates(FleetDatabase& database, const std::vector<std::int64_t>& run_ids,
                        std::set<SeriesKey>& touched);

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

// The hosts that are retired.
std::vector<ClusterHost> retired_hosts(FleetDatabase& database);

}  // namespace lite_report
