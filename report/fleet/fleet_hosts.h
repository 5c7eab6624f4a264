// The hosts' lifetime as the operator states it: retired hosts, kept and shown but no longer judged;
// renamed ones, whose history counts under their new name; and baselines, from whose day on a host's
// latest run is judged against its runs since that day alone. Each writes in one transaction of its own
// and makes the summaries it changes anew (fleet_summary.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_series.h"

namespace lite_report {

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
