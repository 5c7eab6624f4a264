// What the fleet database tells about each host: its rate per phase in every stored run, in the order of
// the runs' dates, against the median of its own earlier runs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report/fleet/baseline_rule.h"
#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_series.h"

namespace lite_report {

struct SeriesSummary;

// A host as the outputs name it: in its printable form, after its cluster ("alpha/node001") where the
// fleet holds several clusters.
std::string shown_host(const HostSeries& series, bool several_clusters);
std::string shown_host(const std::string& cluster, const std::string& host, bool several_clusters);

// The median of the rates of the points before `index` that are numbers; absent where there are none.
std::optional<EarlierMedian> earlier_median(const HostSeries& series, std::size_t index);

// What a run at `index` is judged against: the median of all the runs before it, or under a baseline whose
// day it is not before, of the runs before it since that day, and only where there are at least
// baseline_least_runs of them. `runs` is their count, whether or not there are enough.
struct Reference {
  std::optional<EarlierMedian> earlier;
  std::size_t runs = 0;
};
Reference reference_of(const std::vector<RatePoint>& points, std::size_t index,
                       const std::optional<Baseline>& baseline);

// The change in percent from `median` to `rate`.
double change_percent(double rate, double median);

// Whether `rate` lies more than `tolerance_percent` % below `median`, decided in exact decimals on the two
// figures as printed (six significant digits) and on the tolerance as given: a rate that is, as printed,
// exactly that far below does not drift, whatever the binary fractions of the three numbers.
bool beyond_tolerance(double rate, double median, double tolerance_percent);

// The median of the rates of a host and its peers in the week of the host's latest run: each host's latest
// run that week in the same program and phase, of the same cluster and partition (runs without a partition
// are peers of each other), retired hosts left out; there is one where a peer ran.
struct PeerMedian {
  double median = 0;
  std::size_t hosts = 0;  // the host itself among them
  std::string week;       // the Monday that starts the week, "YYYY-MM-DD"
};

// How a host's latest run in a phase is judged. A host drifts where its latest rate lies more than the
// tolerance below the median of its own earlier runs; it lags where it does not drift but lies more than
// the tolerance below the median of its peers in the same week. Retired hosts are not judged, and a rate
// that is not a number is no measurement: it can neither drift, nor lag, nor clear a host.
struct Judgement {
  bool judged = false;
  bool drifts = false;
  bool settling = false;  // under a baseline with too few runs since its day to judge DRIFT
  bool common = false;    // drifts as part of a change common to most hosts of its kind
  std::optional<PeerMedian> peers;
  bool lags = false;
};
// Which verdicts are judged: a node's own job judges only DRIFT of its host, and the week's last job only
// LAG, which then names a lagging host whether or not it drifts.
struct Verdicts {
  bool drift = true;
  bool lag = true;
};
std::vector<Judgement> judge_fleet(FleetDatabase& database, const std::vector<SeriesSummary>& summaries,
                                   double tolerance_percent, const Verdicts& verdicts = {});

// A change common to most hosts of one kind: where at least common_change_least_hosts hosts of a program,
// cluster and partition (the kind of host LAG compares) drift in the same week, more than half of the hosts
// of that kind judged for DRIFT that week, and their changes lie within the tolerance of each other, the
// cause is most likely one they all took (a firmware, kernel or BIOS update) rather than as many faults:
// it is one finding, and its hosts are not named DRIFT each.
inline constexpr std::size_t common_change_least_hosts = 3;
struct CommonChange {
  std::string program;
  std::string cluster;
  std::string partition;
  std::string week;                  // the Monday that starts it, "YYYY-MM-DD"
  std::size_t hosts_down = 0;        // the hosts that drift, in one phase or more
  std::size_t hosts = 0;             // the hosts of that kind judged for DRIFT that week
  double median_change_percent = 0;  // of the drifting histories' changes
  std::vector<std::size_t> members;  // the drifting summaries' indexes
};
// The common changes among `judgements` of `summaries`, in the order of their first member.
std::vector<CommonChange> common_changes(const std::vector<SeriesSummary>& summaries,
                                         const std::vector<Judgement>& judgements, double tolerance_percent);

// The finding as the outputs say it: "N of M hosts of P are down by a median of X % in the week of D: a
// change common to them?".
std::string common_change_text(const CommonChange& change, bool several_clusters);

// A host whose latest rate in a phase lies more than the tolerance below the median of its earlier runs.
struct Drift {
  const HostSeries* series = nullptr;
  RatePoint latest;
  EarlierMedian earlier;
};

// The summaries that history shows: of the host and phase that `filter` names, if any. Throws
// UnmatchedFilter where the filter matches no stored rate.
std::vector<SeriesSummary> history_summaries(FleetDatabase& database, const HistoryFilter& filter);

// A run of a host's history as history shows it: with the median of all the runs before it.
struct HistoryPoint {
  RatePoint point;
  std::optional<EarlierMedian> earlier;
};
// A host's points from `since` on ("YYYY-MM-DD"; all where absent), each against what it is judged
// against (see reference_of).
std::vector<HistoryPoint> points_since(const std::vector<RatePoint>& points,
                                       const std::optional<std::string>& since,
                                       const std::optional<Baseline>& baseline = std::nullopt);

}  // namespace lite_report
