/*
 * Turns fleet summaries into the text of history and drift. print_history prints a heading for
 * each run of adjacent summaries with one program and phase, then each host with its baseline and
 * points, either only the latest or those that points_since chooses. print_drifts prints, in
 * order, the common changes, each drift outside them, one BASELINE line per settling baseline,
 * each lag and the count lines, and returns how many histories drifted or lagged. summaries and
 * judgements are read in parallel by index, so both must have the same length.
 */
#include "report/cli/fleet_output.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "report/read/number_text.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

std::string runs_text(std::size_t runs) {
  return std::to_string(runs) + (runs == 1 ? " earlier run" : " earlier runs");
}

// A run's time, its rate and its change against `median` where that is known, as history prints it.
void print_point(const RatePoint& point, const std::optional<EarlierMedian>& earlier, std::ostream& out) {
  out << "    " << point.run_time << "  run " << point.run_id << "  " << format_double(point.rate);
  // The change is shown only where an earlier median exists and the rate is a number; a NaN rate
  // is printed alone.
  if (earlier && !std::isnan(point.rate)) {
    out << "  " << percent_text(change_percent(point.rate, earlier->median), fleet_change_percent)
        << " against the median " << format_double(earlier->median) << " of " << runs_text(earlier->runs);
  }
  out << '\n';
}

std::string hosts_text(std::size_t hosts) {
  return std::to_string(hosts) + (hosts == 1 ? " host" : " hosts");
}

// The start of a drift or lag line: the host, its phase, its latest rate and its change against `median`.
void print_verdict_start(const char* word, const HostSeries& series, double median, bool several_clusters,
                         std::ostream& out) {
  // points.front() is taken as the latest point, so every series passed in must hold at least one
  // point.
  const RatePoint& latest = series.points.front();
  out << word << ' ' << shown_host(series, several_clusters) << ": " << series.program << ", "
      << series.heading << " " << format_double(latest.rate) << " " << series.unit << " on "
      << latest.run_time << " (run " << latest.run_id << ") is "
      << percent_text(change_percent(latest.rate, median), fleet_change_percent);
}

// The count line of one verdict: how many of the judged histories lie below which median.
void print_verdict_count(std::size_t named, std::size_t judged, double tolerance_percent, const char* below,
                         std::ostream& out) {
  out << named << " of " << judged << " host and phase histories more than "
      << percent_text(tolerance_percent, fleet_percent) << " below " << below << '\n';
}

// A baseline as the outputs name it.
std::string baseline_text(const Baseline& baseline) {
  return "baseline of " + baseline.since + ": " + printable(baseline.reason);
}

// The histories under a baseline with too few runs since its day to judge DRIFT, one line per baseline
// rather than one per history: they are a state the operator chose, not a finding.
void print_settling(const std::vector<SeriesSummary>& summaries, const std::vector<Judgement>& judgements,
                    std::ostream& out) {
  // Keyed by the baseline's day and reason, each value holds how many settling histories share it
  // and the fewest runs any of them has since that day; the map prints baselines by day, then
  // reason.
  std::map<std::pair<std::string, std::string>, std::pair<std::size_t, std::size_t>> histories_and_fewest;
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    if (!judgements[index].settling) continue;
    // A settling judgement is taken to have a baseline in its summary.
    const Baseline& baseline = *summaries[index].baseline;
    // A new entry starts at 0 histories with this summary's runs; then the count rises and the
    // fewest is kept: two histories with 3 and 0 runs give (2, 0), printed as "no".
    auto [found, added] = histories_and_fewest.try_emplace({baseline.since, baseline.reason}, 0,
                                                           summaries[index].baseline_runs);
    found->second.first += 1;
    found->second.second = std::min(found->second.second, summaries[index].baseline_runs);
  }
  for (const auto& [baseline, counts] : histories_and_fewest) {
    out << "BASELINE " << counts.first
        << (counts.first == 1 ? " host and phase history is" : " host and phase histories are")
        << " not judged for drift yet: "
        << (counts.second == 0 ? "no" : "as few as " + std::to_string(counts.second)) << " of the "
        << baseline_least_runs << " earlier runs that drift takes since the "
        << baseline_text({baseline.first, baseline.second}) << '\n';
  }
}

}  // namespace

void print_history(FleetDatabase& database, const std::vector<SeriesSummary>& summaries,
                   const HistoryWindow& window, bool several_clusters, std::ostream& out) {
  // An empty list prints this one line and nothing more, as the loop then does not run.
  if (summaries.empty()) out << "no stored worker rates\n";
  const HostSeries* heading_of = nullptr;
  for (const SeriesSummary& summary : summaries) {
    const HostSeries& series = summary.series;
    // A heading is printed whenever the program or phase differs from the last heading's, with a
    // blank line between groups, so summaries of one program and phase must be adjacent to share
    // one heading.
    if (heading_of == nullptr || heading_of->phase != series.phase || heading_of->program != series.program) {
      out << (heading_of == nullptr ? "" : "\n") << series.program << ", " << series.heading << " ("
          << series.phase << ", " << series.unit << ")\n";
      heading_of = &series;
    }
    out << "  " << shown_host(series, several_clusters) << (summary.retired ? " (retired)" : "") << '\n';
    if (summary.baseline) out << "    " << baseline_text(*summary.baseline) << '\n';
    // Only the latest point is printed, with the earlier median of the whole summary.
    if (window.latest_only) {
      print_point(series.points.front(), summary.earlier, out);
      continue;
    }
    // Otherwise every stored point is loaded and points_since chooses them by window.since and the
    // baseline, each with its own earlier median.
    for (const HistoryPoint& shown :
         points_since(load_points(database, series), window.since, summary.baseline))
      print_point(shown.point, shown.earlier, out);
  }
}

std::size_t print_drifts(const std::vector<SeriesSummary>& summaries,
                         const std::vector<Judgement>& judgements, double tolerance_percent,
                         bool several_clusters, std::ostream& out) {
  std::size_t judged = 0, drifting = 0, lagging = 0;
  // Common changes come first; a drifting history inside one is still counted in drifting but gets
  // no line of its own.
  const std::vector<CommonChange> common = common_changes(summaries, judgements, tolerance_percent);
  for (const CommonChange& change : common) out << common_change_text(change, several_clusters) << '\n';
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    judged += judgements[index].judged ? 1 : 0;
    if (!judgements[index].drifts) continue;
    ++drifting;
    if (judgements[index].common) continue;
    // A drifting history is taken to have an earlier median.
    const EarlierMedian& earlier = *summaries[index].earlier;
    print_verdict_start("DRIFT", summaries[index].series, earlier.median, several_clusters, out);
    out << " against its median " << format_double(earlier.median) << " of " << runs_text(earlier.runs);
    if (const std::optional<Baseline>& baseline = summaries[index].baseline)
      out << " (" << baseline_text(*baseline) << ")";
    out << '\n';
  }
  // Settling baselines are printed after the drifts and before the lags.
  print_settling(summaries, judgements, out);
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    if (!judgements[index].lags) continue;
    ++lagging;
    // A lagging judgement is taken to carry its peers' median.
    const PeerMedian& peers = *judgements[index].peers;
    const HostSeries& series = summaries[index].series;
    print_verdict_start("LAG", series, peers.median, several_clusters, out);
    out << " against the median " << format_double(peers.median) << " of " << hosts_text(peers.hosts)
        << (series.partition.empty() ? "" : " of partition " + printable(series.partition))
        << " in the week of " << peers.week << '\n';
  }
  print_verdict_count(drifting, judged, tolerance_percent, "their own median", out);
  // Said only where a host lags, so that a fleet without one reads as it always has.
  if (lagging > 0)
    print_verdict_count(lagging, judged, tolerance_percent, "the median of their peers in the same week",
                        out);
  // run_drift turns any count above zero into its findings status.
  return drifting + lagging;
}

}  // namespace lite_report
