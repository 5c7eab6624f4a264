/*
 * Records the operator's baselines, retirements and renames of hosts. Each entry point resolves
 * every named host's cluster before opening its Transaction, so a failing lookup stops the call
 * before any row is written. It then writes its rows, gathers the SeriesKey of each history the
 * change reaches, remakes those summaries with refresh_summaries, and commits once. The summaries
 * and the rows they follow therefore change together.
 */
#include "report/fleet/fleet_hosts.h"

#include <cstdint>
#include <ctime>
#include <set>

#include "report/fleet/fleet_filter.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// Throws UnmatchedFilter where `scope` names a cluster or partition that holds no stored rate; the
// cluster of each host is checked as retire and alias check it.
void refuse_unknown_scope(FleetDatabase& database, const BaselineScope& scope) {
  // Only the cluster is checked here, with no hosts named; hosts are checked as set_baseline
  // resolves their clusters.
  if (scope.cluster) refuse_unknown_hosts(database, {}, scope.cluster);
  if (!scope.partition) return;
  Statement find(database, fleet_sql::partition_has_workers);
  // A partition given without a cluster is looked up under an empty cluster, the same cluster the
  // partition's baseline row is stored under.
  find.bind(1, scope.cluster.value_or("")).bind(2, *scope.partition);
  if (!find.step()) {
    throw UnmatchedFilter("no stored rate of partition " + printable(*scope.partition) +
                          (scope.cluster ? " of cluster " + printable(*scope.cluster) : std::string()));
  }
}

// Writes one baseline row and notes the series it touches.
void write_baseline(FleetDatabase& database, const char* scope, const std::string& cluster,
                    const std::string& partition, const std::string& host, const Baseline& baseline,
                    const std::string& now, std::set<SeriesKey>& touched) {
  Statement set(database, fleet_sql::set_baseline);
  set.bind(1, std::string(scope)).bind(2, cluster).bind(3, partition).bind(4, host);
  set.bind(5, baseline.since).bind(6, baseline.reason).bind(7, now).run();
  // The series are read after the row is written, so every history in the scope is noted, whether
  // its baseline is new or replaced.
  Statement series(database, fleet_sql::series_in_scope);
  series.bind(1, std::string(scope)).bind(2, cluster).bind(3, partition).bind(4, host);
  while (series.step()) touched.insert({series.text(0), series.text(1), series.text(2), series.text(3)});
}

}  // namespace

std::size_t set_baseline(FleetDatabase& database, const BaselineScope& scope, const Baseline& baseline) {
  refuse_unknown_scope(database, scope);
  std::vector<std::string> clusters;
  // Clusters are resolved up front and in the order of scope.hosts, so clusters[index] pairs with
  // hosts[index] inside the transaction.
  for (const std::string& host : scope.hosts)
    clusters.push_back(cluster_of_host(database, host, scope.cluster));
  // One timestamp serves every row this call writes.
  const std::string now = local_time_text(std::time(nullptr));
  Transaction transaction(database);
  std::set<SeriesKey> touched;
  // The narrowest scope wins: hosts over partition over cluster over fleet. With a cluster and
  // hosts, the cluster only picks the hosts' clusters.
  if (!scope.hosts.empty()) {
    for (std::size_t index = 0; index < scope.hosts.size(); ++index)
      write_baseline(database, "host", clusters[index], "", scope.hosts[index], baseline, now, touched);
  } else if (scope.partition) {
    write_baseline(database, "partition", scope.cluster.value_or(""), *scope.partition, "", baseline, now,
                   touched);
  } else if (scope.cluster) {
    write_baseline(database, "cluster", *scope.cluster, "", "", baseline, now, touched);
  } else {
    write_baseline(database, "fleet", "", "", "", baseline, now, touched);
  }
  // The summaries are remade inside the transaction, so they commit with the baseline rows or not
  // at all.
  refresh_summaries(database, touched);
  transaction.commit();
  // touched is a set, so a history reached twice counts once.
  return touched.size();
}

std::string retire_hosts(FleetDatabase& database, const std::vector<std::string>& hosts,
                         const std::optional<std::string>& cluster) {
  std::vector<std::string> clusters;
  for (const std::string& host : hosts) clusters.push_back(cluster_of_host(database, host, cluster));
  const std::string now = local_time_text(std::time(nullptr));
  Transaction transaction(database);
  // One statement is rebound and run for each host, all under one time, which is the time
  // returned.
  Statement retire(database, fleet_sql::retire_host);
  for (std::size_t index = 0; index < hosts.size(); ++index)
    retire.bind(1, hosts[index]).bind(2, now).bind(3, clusters[index]).run();
  transaction.commit();
  return now;
}

HostRename alias_host(FleetDatabase& database, const std::string& old_host, const std::string& new_host,
                      const std::optional<std::string>& given_cluster) {
  const std::string cluster = cluster_of_host(database, old_host, given_cluster);
  // present is the name new_host has by now, so runs move to that name, not to an alias.
  const std::string present = present_name_of(database, new_host, cluster);
  // Where that name is old_host itself, the old host would be renamed onto its own name, so the
  // call refuses.
  if (present == old_host) {
    throw UnmatchedFilter("cannot rename " + printable(old_host) + " to " + printable(new_host) +
                          ": that is its own name");
  }
  Transaction transaction(database);
  Statement follow(database, fleet_sql::follow_rename);
  follow.bind(1, old_host).bind(2, present).bind(3, cluster).step();
  Statement add(database, fleet_sql::add_alias);
  add.bind(1, old_host).bind(2, present).bind(3, cluster).step();
  Statement forget_retired(database, fleet_sql::forget_retirement);
  forget_retired.bind(1, old_host).bind(2, cluster).step();
  // Runs and series are read while the rates still stand under old_host, before rewrite_host_rates
  // moves them.
  Statement runs(database, fleet_sql::runs_of_host);
  runs.bind(1, old_host).bind(2, cluster);
  std::vector<std::int64_t> run_ids;
  while (runs.step()) run_ids.push_back(runs.integer(0));
  std::set<SeriesKey> touched;
  Statement old_series(database, fleet_sql::series_of_host);
  old_series.bind(1, old_host).bind(2, cluster);
  while (old_series.step()) touched.insert({old_series.text(0), old_series.text(1), cluster, old_host});
  rewrite_host_rates(database, run_ids, touched);
  refresh_summaries(database, touched);
  transaction.commit();
  return {present, run_ids.size(), cluster};
}

}  // namespace lite_report
