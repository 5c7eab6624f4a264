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

// What the runs stored in one transaction change beyond their own rows: the series (program, phase,
// host) whose summaries are to be made anew, and each host's latest run time, which brings it back if it
// was retired before that time.
struct DerivedChanges {
  std::set<std::tuple<std::string, std::string, std::string>> touched_series;
  std::map<std::string, std::string> latest_run_time_of_host;
};

// Writes the host rates of stored run `run_id` and notes in `changes` what they change.
void derive_rates(FleetDatabase& database, std::int64_t run_id, DerivedChanges& changes);

// Brings the summaries of the series in `changes` up to date, once however many runs touched them, and
// brings back a retired host with a later run.
void finish_derived(FleetDatabase& database, const DerivedChanges& changes);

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

// `lite_report retire DB HOST...` and `lite_report alias DB OLD NEW`; they return the exit status.
int retire_hosts(const std::string& database_path, const std::vector<std::string>& hosts, std::ostream& out);
int alias_host(const std::string& database_path, const std::string& old_host, const std::string& new_host,
               std::ostream& out);

}  // namespace lite_report
