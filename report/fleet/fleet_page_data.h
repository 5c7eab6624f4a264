// What the fleet page shows, read from the fleet database into plain values: the hosts' summaries and
// verdicts, cut into kinds of host and phases, and per phase what its chart draws (the span of its runs,
// the runs' times, the bands of its rates, the drifting hosts' whole histories). fleet_html draws the page
// from these alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_history.h"
#include "report/fleet/fleet_summary.h"

namespace lite_report {

// Up to this many drifting hosts of a phase each have a line of their own, and up to this many drifts
// are listed one by one at the top of the page. Beyond it the lines would tangle and the list would push
// the charts out of sight: the drifting hosts become a second band, and the page opens with a summary
// and the drifts grouped by phase.
inline constexpr std::size_t page_handful = 8;

// Seconds since 1970 for a "YYYY-MM-DD HH:MM:SS" time, to space the runs on the x axis; 0 for any other
// text. Counted here, since the library's parsing and time conversion cost more than the rest of a page
// of many runs.
double axis_seconds(std::string_view run_time);

// One phase of one program: its hosts' series in natural order, and the drifting ones in that order; the
// hosts that lag their peers and the retired ones, which the table marks.
struct PhaseView {
  std::vector<const SeriesSummary*> series;
  std::vector<const SeriesSummary*> drifting;
  std::vector<const SeriesSummary*> lagging;
  std::vector<const SeriesSummary*> retired;

  bool is_drifting(const SeriesSummary* host) const;
  std::vector<const SeriesSummary*> steady() const;
  // Beyond a handful of drifting hosts the chart draws them as a band of their own, not as lines.
  bool drifting_as_band() const { return drifting.size() > page_handful; }
  // The program, phase, heading and unit that the phase's hosts share, and their cluster and partition
  // where the page has a section per kind.
  const HostSeries& phase() const { return series.front()->series; }
};

// A group of hosts' rates per stretch of time (see band_bucket_share): the mean of their times in
// seconds (see axis_seconds), their median and range.
struct BandPoint {
  double seconds;
  double median;
  double low;
  double high;
};

// What a phase's chart draws, read once from the phase's rates in time order.
struct PhaseChart {
  std::string first_run_time;
  std::string last_run_time;
  std::vector<std::string> run_times;  // every run's time once, in time order
  // The band of the hosts that do not drift and, where the drifting hosts are too many for lines, theirs.
  std::vector<BandPoint> steady_band;
  std::vector<BandPoint> drifting_band;
  double highest;  // the highest rate that is a number; an infinity below every number where none is
  // Where the drifting hosts are few enough for lines, each one's whole history, in the order of drifting.
  std::vector<HostSeries> lines;
};

struct PagePhase {
  PhaseView view;
  PhaseChart chart;
};

// A host whose latest rate lies more than the tolerance below the median of its peers in the same week.
struct Lag {
  const HostSeries* series = nullptr;
  PeerMedian peers;
};

// Some of the fleet's hosts, judged together: their drifts and lags, the changes common to them, and
// their phases. The views, drifts and lags point into `summaries`, so a part is moved, never copied.
struct PagePart {
  PagePart() = default;
  PagePart(const PagePart&) = delete;
  PagePart& operator=(const PagePart&) = delete;
  PagePart(PagePart&&) = default;
  PagePart& operator=(PagePart&&) = default;

  std::vector<SeriesSummary> summaries;
  std::vector<Drift> drifts;
  std::vector<Lag> lags;
  std::vector<CommonChange> common;
  std::vector<PagePhase> phases;
};

// A kind of host, a cluster and partition (each '' where the runs have none), with its counts and part.
struct PageKind {
  std::string cluster;
  std::string partition;
  std::size_t hosts = 0;
  std::size_t histories = 0;
  std::size_t drifting = 0;
  std::size_t lagging = 0;
  PagePart part;
};

// The whole page: on a fleet of several kinds of host a kind each, whose hosts are judged and drawn apart
// from the others'; else one kind of every host.
struct FleetPage {
  double tolerance_percent = 0;  // what the hosts were judged by
  std::int64_t stored_runs = 0;
  std::size_t histories = 0;  // host and phase histories
  bool by_kind = false;
  std::vector<PageKind> kinds;
};

// The page of the hosts within `scope` (of every cluster where it names none).
FleetPage gather_fleet_page(FleetDatabase& database, double tolerance_percent, const FleetScope& scope);

}  // namespace lite_report
