/*
 * Explains why a history filter matched nothing. Each check asks whether the given cluster, phase
 * or host appears among the workers' stored rates, and the first that does not raises
 * UnmatchedFilter with a message listing what is stored. Host checks also catch a host typed as
 * history prints it, escaped, and point to shell quoting that gives the raw bytes. cluster_of_host
 * and phase_key resolve a host's cluster and a phase heading to the stored names that other
 * queries need.
 */
#include "report/fleet/fleet_filter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "report/fleet/fleet_sql.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// The distinct values of a column of the workers' timed runs, in the database's order.
std::vector<std::string> stored_values(FleetDatabase& database, const char* sql) {
  Statement rows(database, sql);
  std::vector<std::string> values;
  while (rows.step()) values.push_back(rows.text(0));
  return values;
}

bool is_stored(FleetDatabase& database, const char* sql, const std::string& value) {
  Statement find(database, sql);
  find.bind(1, value);
  // True as soon as the lookup yields any row; the row itself is not read.
  return find.step();
}

std::string phase_not_stored(FleetDatabase& database, const std::string& phase) {
  std::string stored;
  for (const std::string& key : stored_values(database, fleet_sql::worker_phases)) {
    stored += (stored.empty() ? "" : ", ") + printable(key);
  }
  // With no phases stored at all, the list reads "none".
  return "no stored phase " + printable(phase) + " (stored: " + (stored.empty() ? "none" : stored) + ")";
}

// A host given as history prints it, with its bytes escaped, is another text than the host; the shell's
// $'...' quoting reads the escapes back into the bytes.
std::string host_not_stored(FleetDatabase& database, const std::string& host) {
  std::string message = "no stored host " + printable(host);
  for (const std::string& stored : stored_values(database, fleet_sql::worker_hosts)) {
    // Only a stored host whose printed form equals the given text gets the quoting hint; otherwise
    // the plain message stands.
    if (printable(stored) != host) continue;
    std::string quoted;
    // Inside $'...' a single quote must be written \', while the escapes that printable produced
    // are left for the shell to turn back into bytes.
    for (char c : host) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
    return message + "; history prints the host " + host +
           " with its bytes escaped: give the bytes themselves, in a shell as --host $'" + quoted + "'";
  }
  return message;
}

std::string cluster_not_stored(FleetDatabase& database, const std::string& cluster) {
  std::string stored;
  for (const std::string& name : stored_values(database, fleet_sql::worker_clusters))
    stored += (stored.empty() ? "" : ", ") + printable(name);
  return "no stored cluster " + printable(cluster) + " (stored: " + stored + ")";
}

}  // namespace

void refuse_unmatched_filter(FleetDatabase& database, const HistoryFilter& filter) {
  const std::optional<std::string>& cluster = filter.scope.cluster;
  // The cluster is checked first, so a wrong cluster is named before any host or phase within it.
  if (cluster && !is_stored(database, fleet_sql::cluster_has_workers, *cluster))
    throw UnmatchedFilter(cluster_not_stored(database, *cluster));
  // Called only for its throw: a host stored elsewhere but not in this cluster is refused here,
  // and the returned name is dropped.
  if (filter.host && cluster) cluster_of_host(database, *filter.host, cluster);
  if (filter.phase && !is_stored(database, fleet_sql::phase_has_workers, *filter.phase)) {
    throw UnmatchedFilter(phase_not_stored(database, *filter.phase));
  }
  if (filter.host && !is_stored(database, fleet_sql::host_has_workers, *filter.host)) {
    throw UnmatchedFilter(host_not_stored(database, *filter.host));
  }
  // Reached only when host and phase are each stored on their own, so the message blames their
  // combination.
  if (filter.host && filter.phase) {
    throw UnmatchedFilter("host " + printable(*filter.host) + " has no stored rates in phase " +
                          printable(*filter.phase));
  }
}

void refuse_unknown_hosts(FleetDatabase& database, const std::vector<std::string>& hosts,
                          const std::optional<std::string>& cluster) {
  // With no hosts only the cluster is checked; otherwise each host gets its own filter with the
  // cluster and no phase.
  if (hosts.empty())
    refuse_unmatched_filter(database, HistoryFilter{std::nullopt, std::nullopt, {cluster, {}}});
  for (const std::string& host : hosts)
    refuse_unmatched_filter(database, HistoryFilter{host, std::nullopt, {cluster, {}}});
}

std::string cluster_of_host(FleetDatabase& database, const std::string& host,
                            const std::optional<std::string>& cluster) {
  if (!is_stored(database, fleet_sql::host_has_workers, host))
    throw UnmatchedFilter(host_not_stored(database, host));
  Statement rows(database, fleet_sql::clusters_of_host);
  rows.bind(1, host);
  std::vector<std::string> clusters;
  while (rows.step()) clusters.push_back(rows.text(0));
  // A given cluster is returned as given when it is among the host's clusters, and refused
  // otherwise.
  if (cluster) {
    if (std::find(clusters.begin(), clusters.end(), *cluster) != clusters.end()) return *cluster;
    throw UnmatchedFilter("no stored host " + printable(host) + " in cluster " + printable(*cluster));
  }
  // Without a cluster, only a host stored in exactly one cluster resolves; several clusters make
  // the choice ambiguous, and all of them are listed.
  if (clusters.size() == 1) return clusters.front();
  std::string names;
  for (const std::string& name : clusters) names += (names.empty() ? "" : ", ") + printable(name);
  throw UnmatchedFilter("host " + printable(host) + " is stored in the clusters " + names +
                        ": name one with --cluster");
}

std::string phase_key(FleetDatabase& database, const std::string& phase) {
  if (is_stored(database, fleet_sql::phase_has_workers, phase)) return phase;
  Statement rows(database, fleet_sql::phase_of_heading);
  // The heading is matched with and without a closing full stop, as "Float Streaming" is also
  // bound as "Float Streaming."; a given key has already returned above.
  rows.bind(1, phase).bind(2, phase + ".");
  return rows.step() ? rows.text(0) : phase;
}

}  // namespace lite_report
