/*
 * Judges rates for history in three ways. Drift compares a rate with the median of its host's
 * earlier runs, limited to runs since a baseline where one is set; lag compares it with the median
 * of its peers in the same week; a common change is a drop shared across hosts. judge_fleet drives
 * this, using one PeerWeeks cache so each peer group's rates are queried once, then marks the
 * members of every common change. Tolerance tests compare the figures as printed, in exact decimal
 * arithmetic, and fall back to doubles where that cannot apply. points_since rebuilds, with
 * running medians, the reference each point is measured against from the points before it.
 */
#include "report/fleet/fleet_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <tuple>

#include "report/fleet/fleet_filter.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_summary.h"
#include "report/fleet/natural_order.h"
#include "report/read/console.h"
#include "report/read/number_text.h"
#include "report/read/text_form.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

// The median of the numbers added so far, at a cost that grows with the logarithm of their count: the
// lower half in a max-heap, the upper half in a min-heap, the lower half never the smaller.
class RunningMedian {
 public:
  void add(double rate) {
    // NaN rates are ignored, so they count neither toward the median nor toward runs.
    if (std::isnan(rate)) return;
    if (lower_.empty() || rate <= lower_.top()) {
      lower_.push(rate);
    } else {
      upper_.push(rate);
    }
    // Rebalances so that lower_ holds as many values as upper_ or one more: adding 5, 1, 9 gives
    // {5}|{}, then {1}|{5}, then {5,1}|{9}, whose median is lower_'s top, 5.
    if (lower_.size() > upper_.size() + 1) {
      upper_.push(lower_.top());
      lower_.pop();
    } else if (upper_.size() > lower_.size()) {
      lower_.push(upper_.top());
      upper_.pop();
    }
  }

  std::optional<EarlierMedian> median() const {
    if (lower_.empty()) return std::nullopt;
    const std::size_t runs = lower_.size() + upper_.size();
    // An odd count takes lower_'s top; an even count combines both tops with median_of_middle.
    return EarlierMedian{runs % 2 == 1 ? lower_.top() : median_of_middle(lower_.top(), upper_.top()), runs};
  }

 private:
  std::priority_queue<double> lower_;
  std::priority_queue<double, std::vector<double>, std::greater<double>> upper_;
};

// A finite, non-negative figure as printed ("33.5544", "1.5e+08", "10") in digits and a power of ten.
struct Decimal {
  unsigned __int128 digits = 0;
  int exponent = 0;
};

// Reads the digits, lowering the exponent by one for each digit after the point, then adds any
// exponent after 'e': "33.5544" gives 335544 at -4, and "1.5e+08" gives 15 at -1 + 8 = 7.
Decimal decimal_of(const std::string& text) {
  Decimal value;
  std::size_t at = 0;
  bool after_point = false;
  for (; at < text.size() && text[at] != 'e'; ++at) {
    if (text[at] == '.') {
      after_point = true;
      continue;
    }
    value.digits = value.digits * 10 + static_cast<unsigned>(text[at] - '0');
    value.exponent -= after_point ? 1 : 0;
  }
  if (at < text.size()) value.exponent += std::stoi(text.substr(at + 1));
  return value;
}

// The shortest decimal text that reads back as `value`: the percentage as it was given.
std::string given_text(double value) {
  char text[40];
  // Tries each precision from 1 up and returns the first text strtod reads back as the same
  // double; 17 significant digits always round-trip a double, so the loop ends there at the
  // latest. For 5 it returns "5" at precision 1.
  for (int precision = 1;; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (precision == 17 || std::strtod(text, nullptr) == value) return text;
  }
}

Decimal product(const Decimal& first, const Decimal& second) {
  // Digits multiply and exponents add, so the value is exact as long as the digits fit.
  return {first.digits * second.digits, first.exponent + second.exponent};
}

// `value`'s digits at the power of ten `exponent`, no larger than its own; nullopt where they do not fit.
std::optional<unsigned __int128> digits_at(const Decimal& value, int exponent) {
  unsigned __int128 digits = value.digits;
  // Multiplies by ten once for each step from exponent up to the value's own, checking before each
  // step that the product fits: 175 at 0 taken to -1 becomes 1750.
  for (int step = exponent; step < value.exponent; ++step) {
    if (digits > std::numeric_limits<unsigned __int128>::max() / 10) return std::nullopt;
    digits *= 10;
  }
  return digits;
}

// rate < median × (1 − tolerance ÷ 100) as 100 × rate + median × tolerance < 100 × median, in whole
// numbers at the smallest power of ten of the three terms; nullopt where they do not fit 128 bits, which
// takes figures so far apart that no tie is near.
std::optional<bool> decimal_below(const Decimal& rate, const Decimal& median, const Decimal& tolerance) {
  // For rate 33.5, median 35 and tolerance 5 the terms are 33500 at -1, 175 at 0 and 3500 at 0; at
  // -1 this is 33500 + 1750 = 35250 against 35000, so not below, which agrees with 35 × 0.95 =
  // 33.25.
  const Decimal hundred{100, 0};
  const Decimal terms[] = {product(hundred, rate), product(median, tolerance), product(hundred, median)};
  const int exponent = std::min({terms[0].exponent, terms[1].exponent, terms[2].exponent});
  const auto rate_term = digits_at(terms[0], exponent);
  const auto tolerance_term = digits_at(terms[1], exponent);
  const auto median_term = digits_at(terms[2], exponent);
  if (!rate_term || !tolerance_term || !median_term) return std::nullopt;
  // The sum is checked against overflow before it is formed.
  if (*rate_term > std::numeric_limits<unsigned __int128>::max() - *tolerance_term) return std::nullopt;
  return *rate_term + *tolerance_term < *median_term;
}

// The week of a run's time ("YYYY-MM-DD ..."): its Monday and the next one, as "YYYY-MM-DD"; empty where
// the time holds no date.
std::pair<std::string, std::string> week_of(const std::string& run_time) {
  std::tm fields{};
  // Only the first ten characters are parsed, and any leftover within them rejects the date.
  const std::string date = run_time.substr(0, 10);
  const char* end = strptime(date.c_str(), "%Y-%m-%d", &fields);
  if (end == nullptr || *end != '\0') return {};
  fields.tm_hour = 12;
  const std::time_t noon = timegm(&fields);
  std::tm day{};
  gmtime_r(&noon, &day);
  constexpr std::time_t day_seconds = 24 * 60 * 60;
  // tm_wday counts from Sunday as 0, so (wday + 6) % 7 is the number of days since Monday: a
  // Wednesday (3) steps back 2 days, a Sunday (0) back 6.
  const std::time_t monday = noon - ((day.tm_wday + 6) % 7) * day_seconds;
  const auto date_text = [](std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[16];
    return std::strftime(text, sizeof text, "%Y-%m-%d", &utc) > 0 ? std::string(text) : std::string();
  };
  // Both ends are returned so the rates query can bound the week between them.
  return {date_text(monday), date_text(monday + 7 * day_seconds)};
}

// The rates of each program, phase, week, cluster and partition that is asked for, each read once from the
// hosts' rates: per host that is not retired its latest run in the week. A host is judged against the
// median of all of them, its own included, as check judges a worker against all the workers: one fast host
// among three makes no other lag. Only hosts of one kind are peers: those of the same cluster whose runs
// that week were of the same partition (or of none), so that a partition of slower nodes never lags one
// of faster nodes.
class PeerWeeks {
 public:
  // Retired hosts are read once, up front, and left out of every peer group.
  explicit PeerWeeks(FleetDatabase& database) : database_(database) {
    for (ClusterHost& host : retired_hosts(database)) retired_.insert(std::move(host));
  }

  std::optional<PeerMedian> median_of_peers(const HostSeries& series) {
    // The week is that of the series' first point, the same rate judge_fleet judges; a time
    // without a date gives no peers.
    const auto [week, next_week] = week_of(series.points.front().run_time);
    if (week.empty()) return std::nullopt;
    std::vector<double> rates;
    bool has_peer = false;
    for (const auto& [host, point] : week_rates(series, week, next_week)) {
      if (std::isnan(point.rate)) continue;
      rates.push_back(point.rate);
      // The host's own rate counts toward the median, but at least one other host's non-NaN rate
      // is needed for a peer median to exist.
      has_peer = has_peer || host != series.host;
    }
    if (!has_peer) return std::nullopt;
    std::sort(rates.begin(), rates.end());
    return PeerMedian{median_of_sorted(rates), rates.size(), week};
  }

 private:
  const std::map<std::string, RatePoint>& week_rates(const HostSeries& series, const std::string& week,
                                                     const std::string& next_week) {
    // The NUL separators keep adjacent fields apart, so program "ab" with phase "c" and program
    // "a" with phase "bc" make different keys.
    const std::string key =
        series.program + '\0' + series.phase + '\0' + week + '\0' + series.cluster + '\0' + series.partition;
    auto [found, added] = weeks_.try_emplace(key);
    // A cached group is returned without a query; references into the std::map stay valid as later
    // groups are added.
    if (!added) return found->second;
    Statement rows(database_, fleet_sql::rates_between);
    rows.bind(1, series.program).bind(2, series.phase).bind(3, week).bind(4, next_week);
    rows.bind(5, series.cluster).bind(6, series.partition);
    while (rows.step()) {
      const std::string host = rows.text(0);
      if (retired_.count({series.cluster, host}) > 0) continue;
      const RatePoint point{rows.integer(2), rows.text(1), rows.real(3), rows.text(4)};
      // Each host keeps its latest run in the week, ordered by instant and then by run_id where
      // instants tie.
      auto [latest, first] = found->second.try_emplace(host, point);
      if (!first &&
          std::tie(latest->second.instant, latest->second.run_id) < std::tie(point.instant, point.run_id))
        latest->second = point;
    }
    return found->second;
  }

  FleetDatabase& database_;
  std::set<ClusterHost> retired_;
  std::map<std::string, std::map<std::string, RatePoint>> weeks_;
};

// The summaries that a history filter asks for.
std::vector<SeriesSummary> summaries_matching(FleetDatabase& database, const HistoryFilter& filter) {
  // The host filter narrows the load itself, while the phase is filtered afterwards from the
  // loaded summaries.
  std::vector<SeriesSummary> summaries = load_summaries(
      database, filter.host ? std::vector<std::string>{*filter.host} : std::vector<std::string>{},
      filter.scope);
  if (filter.phase) {
    summaries.erase(
        std::remove_if(summaries.begin(), summaries.end(),
                       [&](const SeriesSummary& summary) { return summary.series.phase != *filter.phase; }),
        summaries.end());
  }
  return summaries;
}

}  // namespace

// The median of the non-NaN rates before index, or nullopt where there are none.
std::optional<EarlierMedian> earlier_median(const HostSeries& series, std::size_t index) {
  std::vector<double> rates;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!std::isnan(series.points[earlier].rate)) rates.push_back(series.points[earlier].rate);
  }
  if (rates.empty()) return std::nullopt;
  return EarlierMedian{median_in_place(rates), rates.size()};
}

Reference reference_of(const std::vector<RatePoint>& points, std::size_t index,
                       const std::optional<Baseline>& baseline) {
  // A point at or after the baseline's time is measured only against earlier points that are also
  // at or after it.
  const bool under_baseline = baseline && points[index].run_time >= baseline->since;
  std::vector<double> rates;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    const RatePoint& point = points[earlier];
    if (std::isnan(point.rate) || (under_baseline && point.run_time < baseline->since)) continue;
    rates.push_back(point.rate);
  }
  Reference reference;
  reference.runs = rates.size();
  // Under a baseline, fewer than baseline_least_runs such points leave earlier empty, while runs
  // still reports their count.
  if (rates.empty() || (under_baseline && rates.size() < baseline_least_runs)) return reference;
  reference.earlier = EarlierMedian{median_in_place(rates), rates.size()};
  return reference;
}

std::string shown_host(const std::string& cluster, const std::string& host, bool several_clusters) {
  // The cluster prefix appears only when several clusters are shown, since the same host name can
  // be stored in several clusters.
  return several_clusters ? printable(cluster) + "/" + printable(host) : printable(host);
}

std::string shown_host(const HostSeries& series, bool several_clusters) {
  return shown_host(series.cluster, series.host, several_clusters);
}

// Rate 90 against median 100 gives -10.
double change_percent(double rate, double median) { return (rate / median - 1) * 100; }

bool beyond_tolerance(double rate, double median, double tolerance_percent) {
  // Only finite, non-negative figures are compared in decimal, so the verdict agrees with the
  // figures as format_double prints them; any other figures, or figures too far apart for 128
  // bits, use the double comparison below.
  const bool printed_in_digits =
      std::isfinite(rate) && std::isfinite(median) && !std::signbit(rate) && !std::signbit(median);
  if (printed_in_digits) {
    const auto below = decimal_below(decimal_of(format_double(rate)), decimal_of(format_double(median)),
                                     decimal_of(given_text(tolerance_percent)));
    if (below) return *below;
  }
  return rate < median * (1 - tolerance_percent / 100);
}

std::vector<Judgement> judge_fleet(FleetDatabase& database, const std::vector<SeriesSummary>& summaries,
                                   double tolerance_percent, const Verdicts& verdicts) {
  PeerWeeks peer_weeks(database);
  std::vector<Judgement> judgements(summaries.size());
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    const SeriesSummary& summary = summaries[index];
    Judgement& judgement = judgements[index];
    const double rate = summary.series.points.front().rate;
    // Retired hosts and NaN rates stop at this flag and get no verdict.
    judgement.judged = !summary.retired;
    if (!judgement.judged || std::isnan(rate)) continue;
    // Settling means drift is asked for and a baseline is set, but too few runs since the baseline
    // give no earlier median yet.
    judgement.settling = verdicts.drift && summary.baseline && !summary.earlier;
    judgement.drifts = verdicts.drift && summary.earlier &&
                       beyond_tolerance(rate, summary.earlier->median, tolerance_percent);
    if (!verdicts.lag) continue;
    judgement.peers = peer_weeks.median_of_peers(summary.series);
    // Lag is considered only where the host does not already drift, so one drop is not reported
    // twice.
    judgement.lags = !judgement.drifts && judgement.peers &&
                     beyond_tolerance(rate, judgement.peers->median, tolerance_percent);
  }
  // Common changes are found after every series has been judged, because they need the drifts of
  // all hosts.
  for (const CommonChange& change : common_changes(summaries, judgements, tolerance_percent)) {
    for (std::size_t member : change.members) judgements[member].common = true;
  }
  return judgements;
}

std::vector<CommonChange> common_changes(const std::vector<SeriesSummary>& summaries,
                                         const std::vector<Judgement>& judgements, double tolerance_percent) {
  struct Kind {
    std::set<std::string> hosts, hosts_down;
    std::vector<std::size_t> members;
    std::vector<double> changes;
  };
  // Groups are keyed by program, cluster, partition and the week of each series' first point;
  // order keeps the order of first appearance, which the map would otherwise sort away.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, Kind> kinds;
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> order;
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    const SeriesSummary& summary = summaries[index];
    if (!judgements[index].judged || !summary.earlier) continue;
    const HostSeries& series = summary.series;
    const auto key = std::make_tuple(series.program, series.cluster, series.partition,
                                     week_of(series.points.front().run_time).first);
    auto [kind, added] = kinds.try_emplace(key);
    if (added) order.push_back(key);
    // The host sets count each host once per group however many phases it has; only judged series
    // with an earlier median take part.
    kind->second.hosts.insert(series.host);
    if (!judgements[index].drifts) continue;
    kind->second.hosts_down.insert(series.host);
    kind->second.members.push_back(index);
    kind->second.changes.push_back(change_percent(series.points.front().rate, summary.earlier->median));
  }
  std::vector<CommonChange> changes;
  for (const auto& key : order) {
    Kind& kind = kinds.at(key);
    // A group is common when at least common_change_least_hosts hosts drift and they are more than
    // half of its hosts: 2 of 4 fails, since 2 × 2 ≤ 4.
    if (kind.hosts_down.size() < common_change_least_hosts || kind.hosts_down.size() * 2 <= kind.hosts.size())
      continue;
    const auto [least, most] = std::minmax_element(kind.changes.begin(), kind.changes.end());
    // The drops must also lie within the tolerance of one another: changes of -8, -10 and -12 at
    // tolerance 5 spread 4 and pass, with a median of -10.
    if (*most - *least > tolerance_percent) continue;
    changes.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key),
                       kind.hosts_down.size(), kind.hosts.size(), median_in_place(kind.changes),
                       kind.members});
  }
  return changes;
}

std::string common_change_text(const CommonChange& change, bool several_clusters) {
  // The label names the partition, adds the cluster where several clusters are shown or where the
  // cluster is the only name, and otherwise reads "the fleet".
  std::string kind = change.partition.empty() ? "" : "partition " + printable(change.partition);
  if (several_clusters || (kind.empty() && !change.cluster.empty()))
    kind += (kind.empty() ? "cluster " : " of cluster ") + printable(change.cluster);
  if (kind.empty()) kind = "the fleet";
  return "COMMON " + change.program + ": " + std::to_string(change.hosts_down) + " of " +
         std::to_string(change.hosts) + " hosts of " + kind + " are down by a median of " +
         percent_text(-change.median_change_percent, fleet_change_percent).substr(1) + " in the week of " +
         change.week + ": a change common to them?";
}

std::vector<SeriesSummary> history_summaries(FleetDatabase& database, const HistoryFilter& filter) {
  std::vector<SeriesSummary> summaries = summaries_matching(database, filter);
  // An empty result is explained by refuse_unmatched_filter, which throws where a filter names
  // nothing stored; if it does not throw, the empty list is returned.
  if (summaries.empty()) refuse_unmatched_filter(database, filter);
  return summaries;
}

std::vector<HistoryPoint> points_since(const std::vector<RatePoint>& points,
                                       const std::optional<std::string>& since,
                                       const std::optional<Baseline>& baseline) {
  std::vector<HistoryPoint> shown;
  RunningMedian earlier;
  RunningMedian since_baseline;
  for (const RatePoint& point : points) {
    // Each point's reference is taken before its own rate is added, so it reflects only earlier
    // points; points before since still feed both medians even though they are not shown.
    const bool under_baseline = baseline && point.run_time >= baseline->since;
    std::optional<EarlierMedian> reference = under_baseline ? since_baseline.median() : earlier.median();
    // As in reference_of, fewer than baseline_least_runs since the baseline give no reference.
    if (under_baseline && reference && reference->runs < baseline_least_runs) reference.reset();
    if (!since || point.run_time >= *since) shown.push_back({point, reference});
    earlier.add(point.rate);
    // since_baseline takes only points at or after the baseline, while earlier takes every point.
    if (under_baseline) since_baseline.add(point.rate);
  }
  return shown;
}

}  // namespace lite_report
