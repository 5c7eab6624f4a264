/*
 * Keeps the derived tables (host_rates and the per-series summaries) in step with the stored runs,
 * and reads them back for the reporting commands. derive_rates is called once per stored run and
 * gathers touched series and each host's latest local time into DerivedChanges. finish_derived
 * then refreshes each touched summary once and brings back retired hosts. write_host_rates is the
 * one writer of host rates; rewrite_host_rates and rebuild_derived_tables call it after clearing
 * old rows. Loading turns summary rows into SeriesSummary values and sorts them into one fixed
 * order.
 */
#include "report/fleet/fleet_summary.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "report/fleet/fleet_sql.h"
#include "report/fleet/natural_order.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

// The date and cluster of a run whose host rates are written.
struct WrittenRun {
  std::string run_time;
  std::string cluster;
  std::string local_time;
};

// Writes host_rates of run `run_id`, which holds none: per phase and host the mean of the host's workers'
// rates, taken in the order of their ranks, under the host's present name in the run's cluster. Adds the
// series it touches to `touched`.
WrittenRun write_host_rates(FleetDatabase& database, std::int64_t run_id, std::set<SeriesKey>& touched) {
  // Each row is one worker's rate: phase, host and rate, then the run's program, time, cluster,
  // partition and local time, which repeat on every row.
  Statement rows(database, fleet_sql::run_worker_rates);
  rows.bind(1, run_id);
  // Worker rates are grouped by (phase, host) so that each group yields one host rate: workers at
  // 10.0 and 12.0 on one host in one phase give 11.0.
  std::map<std::pair<std::string, std::string>, std::vector<double>> rates_by_phase_and_host;
  std::string program;
  WrittenRun run;
  std::string partition;
  while (rows.step()) {
    rates_by_phase_and_host[{rows.text(0), rows.text(1)}].push_back(rows.real(2));
    program = rows.text(3);
    // The run's fields are copied from each row, so the last row's values stand; with no rows,
    // `run` keeps empty strings and nothing is inserted.
    run = {rows.text(4), rows.text(5), rows.text(7)};
    partition = rows.text(6);
  }
  Statement insert(database, fleet_sql::insert_host_rate);
  for (const auto& [phase_and_host, rates] : rates_by_phase_and_host) {
    insert.bind(1, run_id).bind(2, phase_and_host.first).bind(3, phase_and_host.second);
    insert.bind(4, program).bind(5, run.run_time).bind(6, mean_of_numbers(rates));
    insert.bind(7, run.cluster).bind(8, partition).bind(9, run.local_time);
    insert.run();
    // The key is in SeriesKey order (program, phase, cluster, host), matching what refresh_summary
    // unpacks.
    touched.insert({program, phase_and_host.first, run.cluster, phase_and_host.second});
  }
  return run;
}

// Writes the summary of one series anew from its points, over the one it had (fleet_sql::refresh_summary);
// a series without points has none: only a rename leaves one so (a store always adds a point to each
// series it touches).
void refresh_summary(FleetDatabase& database, const SeriesKey& key) {
  const auto& [program, phase, cluster, host] = key;
  for (const std::string& sql :
       {fleet_sql::refresh_summary(), std::string(fleet_sql::forget_summary_without_points)}) {
    Statement statement(database, sql);
    statement.bind(1, program).bind(2, phase).bind(3, cluster).bind(4, host).run();
  }
}

SeriesSummary summary_of_row(const Statement& row) {
  SeriesSummary summary;
  summary.series = {row.text(0),  row.text(1), row.text(4),
                    row.text(5),  row.text(2), {{row.integer(6), row.text(7), row.real(8), ""}},
                    row.text(12), row.text(13)};
  summary.position = row.integer(3);
  // Column 9 is null when there is no earlier run to take a median of, and `earlier` then stays
  // empty.
  if (!row.is_null(9))
    summary.earlier = EarlierMedian{row.real(9), static_cast<std::size_t>(row.integer(10))};
  // A non-null retirement column marks the host retired, whatever it holds.
  summary.retired = !row.is_null(11);
  if (!row.is_null(14)) {
    summary.baseline = Baseline{row.text(14), row.text(15)};
    summary.baseline_runs = static_cast<std::size_t>(row.integer(10));
  }
  return summary;
}

void read_summaries(Statement& rows, std::vector<SeriesSummary>& summaries) {
  while (rows.step()) summaries.push_back(summary_of_row(rows));
}

std::vector<std::int64_t> integers(Statement& rows) {
  std::vector<std::int64_t> values;
  while (rows.step()) values.push_back(rows.integer(0));
  return values;
}

}  // namespace

std::string present_name_of(FleetDatabase& database, const std::string& host, const std::string& cluster) {
  Statement find(database, fleet_sql::present_name);
  find.bind(1, host).bind(2, cluster);
  // With no rename row, the host keeps its own name.
  return find.step() ? find.text(0) : host;
}

void derive_rates(FleetDatabase& database, std::int64_t run_id, DerivedChanges& changes) {
  std::set<SeriesKey> touched;
  const WrittenRun run = write_host_rates(database, run_id, touched);
  for (const SeriesKey& key : touched) {
    // A retirement is dated in local time, as the run's own local time is compared with it.
    std::string& latest = changes.latest_run_time_of_host[{std::get<2>(key), std::get<3>(key)}];
    if (latest < run.local_time) latest = run.local_time;
  }
  changes.touched_series.insert(touched.begin(), touched.end());
}

void finish_derived(FleetDatabase& database, const DerivedChanges& changes) {
  refresh_summaries(database, changes.touched_series);
  // One statement is bound again for each host: host, its latest run time, then cluster.
  Statement bring_back(database, fleet_sql::return_host_with_later_run);
  for (const auto& [cluster_host, run_time] : changes.latest_run_time_of_host)
    bring_back.bind(1, cluster_host.second).bind(2, run_time).bind(3, cluster_host.first).run();
}

void refresh_summaries(FleetDatabase& database, const std::set<SeriesKey>& touched) {
  for (const SeriesKey& key : touched) refresh_summary(database, key);
}

void rewrite_host_rates(FleetDatabase& database, const std::vector<std::int64_t>& run_ids,
                        std::set<SeriesKey>& touched) {
  Statement forget_rates(database, fleet_sql::forget_host_rates_of_run);
  for (std::int64_t run_id : run_ids) {
    // The old rates are removed first because write_host_rates expects a run that holds none.
    forget_rates.bind(1, run_id).run();
    write_host_rates(database, run_id, touched);
  }
}

void rebuild_derived_tables(FleetDatabase& database) {
  // Every derived row is cleared first, so every run is written from nothing.
  database.execute(fleet_sql::forget_every_derived_row);
  Statement runs(database, fleet_sql::every_run_id);
  std::set<SeriesKey> touched;
  // All run ids are read before any insert, so the id query is finished before the table it reads
  // from gains rows.
  for (std::int64_t run_id : integers(runs)) write_host_rates(database, run_id, touched);
  refresh_summaries(database, touched);
}

std::vector<SeriesSummary> load_summaries(FleetDatabase& database, const std::vector<std::string>& hosts,
                                          const FleetScope& scope) {
  std::vector<SeriesSummary> summaries;
  // An empty host list loads every summary; otherwise one query runs per distinct host, so a host
  // named twice is read once.
  if (hosts.empty()) {
    Statement rows(database, fleet_sql::summaries(false).c_str());
    read_summaries(rows, summaries);
  }
  for (const std::string& host : std::set<std::string>(hosts.begin(), hosts.end())) {
    Statement rows(database, fleet_sql::summaries(true).c_str());
    rows.bind(1, host);
    read_summaries(rows, summaries);
  }
  // Scope is applied in memory after loading, so both queries are free of cluster and program
  // filters.
  summaries.erase(std::remove_if(summaries.begin(), summaries.end(),
                                 [&](const SeriesSummary& summary) {
                                   return (scope.cluster && summary.series.cluster != *scope.cluster) ||
                                          (scope.program && summary.series.program != *scope.program);
                                 }),
                  summaries.end());
  std::sort(summaries.begin(), summaries.end(), [](const SeriesSummary& first, const SeriesSummary& second) {
    if (first.series.program != second.series.program) return first.series.program < second.series.program;
    if (first.position != second.position) return first.position < second.position;
    if (first.series.cluster != second.series.cluster) return first.series.cluster < second.series.cluster;
    // A total order, so that both back ends' rows, however they come, are printed alike.
    if (first.series.host != second.series.host) return natural_less(first.series.host, second.series.host);
    return first.series.phase < second.series.phase;
  });
  return summaries;
}

std::vector<RatePoint> load_points(FleetDatabase& database, const HostSeries& series) {
  Statement rows(database, fleet_sql::series_points);
  rows.bind(1, series.program).bind(2, series.phase).bind(3, series.host).bind(4, series.cluster);
  std::vector<RatePoint> points;
  while (rows.step()) points.push_back({rows.integer(0), rows.text(1), rows.real(2), rows.text(3)});
  return points;
}

bool holds_several_clusters(FleetDatabase& database) {
  Statement rows(database, fleet_sql::worker_clusters);
  // A second successful step means at least two rows came back.
  return rows.step() && rows.step();
}

std::vector<ClusterHost> retired_hosts(FleetDatabase& database) {
  Statement rows(database, fleet_sql::retired_host_names);
  std::vector<ClusterHost> hosts;
  while (rows.step()) hosts.emplace_back(rows.text(0), rows.text(1));
  return hosts;
}

}  // namespace lite_report
