#include "report/fleet/fleet_page_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "report/fleet/fleet_sql.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

// The band puts together the runs that lie closer in time than this share of the chart's time range: one
// fleet run, or the nodes' own jobs of one week.
constexpr double band_bucket_share = 1.0 / 120;

// The six fields of a time in exactly the stored layout, read digit by digit: the page reads the time of
// every stored rate, and sscanf would take most of its time. False for any other text.
bool read_stored_layout(std::string_view text, int (&fields)[6]) {
  constexpr std::string_view layout = "0000-00-00 00:00:00";
  if (text.size() != layout.size()) return false;
  int field = 0;
  fields[0] = 0;
  for (std::size_t index = 0; index < layout.size(); ++index) {
    if (layout[index] != '0') {
      if (text[index] != layout[index]) return false;
      fields[++field] = 0;
    } else if (text[index] >= '0' && text[index] <= '9') {
      fields[field] = fields[field] * 10 + (text[index] - '0');
    } else {
      return false;
    }
  }
  return true;
}

// A group's band, made from its rates as they come in time order: a stretch starts at the first rate
// not yet taken and holds the rates up to band_bucket_share of the chart's time range after it. Only the
// stretch at hand is held, so that a page of a long history needs no more memory than one of a short one.
class BandBuilder {
 public:
  BandBuilder(double first_seconds, double last_seconds)
      : stretch_((last_seconds - first_seconds) * band_bucket_share) {}

  void add(double seconds, double rate) {
    if (!rates_.empty() && seconds - stretch_start_ > stretch_) close_stretch();
    if (rates_.empty()) stretch_start_ = seconds;
    rates_.push_back(rate);
    time_sum_ += seconds;
  }

  std::vector<BandPoint> finish() {
    if (!rates_.empty()) close_stretch();
    return std::move(band_);
  }

 private:
  void close_stretch() {
    // The lowest and highest before the median, which leaves the rates in an order of its own.
    const auto [lowest, highest] = std::minmax_element(rates_.begin(), rates_.end());
    const double low = *lowest, high = *highest;
    const double median = median_in_place(rates_);
    band_.push_back({time_sum_ / rates_.size(), median, low, high});
    rates_.clear();
    time_sum_ = 0;
  }

  double stretch_;
  double stretch_start_ = 0;
  double time_sum_ = 0;
  std::vector<double> rates_;
  std::vector<BandPoint> band_;
};

// The first and last run times of the phase's hosts (of the phase's kind where `of_one_kind`).
void read_time_span(FleetDatabase& database, const PhaseView& view, bool of_one_kind, PhaseChart& chart) {
  const HostSeries& phase = view.phase();
  Statement span(database, of_one_kind ? fleet_sql::phase_time_span_of_kind : fleet_sql::phase_time_span);
  span.bind(1, phase.program).bind(2, phase.phase);
  if (of_one_kind) span.bind(3, phase.cluster).bind(4, phase.partition);
  if (!span.step()) throw FleetError("the database gave no extent of a phase");
  chart.first_run_time = span.text(0);
  chart.last_run_time = span.text(1);
}

// Reads the phase's rates once, in time order: each run's time, the bands and the highest rate.
void read_phase_rates(FleetDatabase& database, const PhaseView& view, bool of_one_kind, PhaseChart& chart) {
  std::set<std::string> drifting_hosts;
  for (const SeriesSummary* summary : view.drifting) drifting_hosts.insert(summary->series.host);
  const double first = axis_seconds(chart.first_run_time), last = axis_seconds(chart.last_run_time);
  BandBuilder steady(first, last), drifting(first, last);
  chart.highest = -std::numeric_limits<double>::infinity();
  Statement rates(database, of_one_kind ? fleet_sql::phase_rates_of_kind_in_time_order
                                        : fleet_sql::phase_rates_in_time_order);
  rates.bind(1, view.phase().program).bind(2, view.phase().phase);
  if (of_one_kind) rates.bind(3, view.phase().cluster).bind(4, view.phase().partition);
  double seconds = 0;
  while (rates.step()) {
    // The rates of one run come one after another: its time is counted and kept once.
    if (std::string next_time = rates.text(1);
        chart.run_times.empty() || next_time != chart.run_times.back()) {
      seconds = axis_seconds(next_time);
      chart.run_times.push_back(std::move(next_time));
    }
    const double rate = rates.real(2);
    if (!std::isfinite(rate)) continue;
    chart.highest = std::max(chart.highest, rate);
    if (drifting_hosts.count(rates.text(0)) == 0) {
      steady.add(seconds, rate);
    } else if (view.drifting_as_band()) {
      drifting.add(seconds, rate);
    }
  }
  chart.steady_band = steady.finish();
  chart.drifting_band = drifting.finish();
}

// The drifting hosts' whole histories, each read on its own, where they are few enough for lines.
std::vector<HostSeries> read_lines(FleetDatabase& database, const PhaseView& view) {
  std::vector<HostSeries> lines;
  if (view.drifting_as_band()) return lines;
  for (const SeriesSummary* summary : view.drifting) {
    lines.push_back(summary->series);
    lines.back().points = load_points(database, summary->series);
  }
  return lines;
}

PhaseChart read_chart(FleetDatabase& database, const PhaseView& view, bool of_one_kind) {
  PhaseChart chart;
  read_time_span(database, view, of_one_kind, chart);
  read_phase_rates(database, view, of_one_kind, chart);
  chart.lines = read_lines(database, view);
  return chart;
}

// The series of `summaries` cut into phases, each with its drifting, lagging and retired hosts.
std::vector<PhaseView> phase_views(const std::vector<SeriesSummary>& summaries,
                                   const std::vector<Judgement>& judgements) {
  std::vector<PhaseView> views;
  const auto same_phase = [&](std::size_t one, std::size_t other) {
    return summaries[one].series.program == summaries[other].series.program &&
           summaries[one].series.phase == summaries[other].series.phase;
  };
  for (std::size_t first = 0; first < summaries.size();) {
    PhaseView view;
    std::size_t end = first;
    for (; end < summaries.size() && same_phase(end, first); ++end) view.series.push_back(&summaries[end]);
    for (std::size_t index = first; index < end; ++index) {
      if (judgements[index].drifts) view.drifting.push_back(&summaries[index]);
      if (judgements[index].lags) view.lagging.push_back(&summaries[index]);
      if (summaries[index].retired) view.retired.push_back(&summaries[index]);
    }
    views.push_back(std::move(view));
    first = end;
  }
  return views;
}

// The part of `summaries` judged by `judgements`, with its phases' charts; the charts read the rates of
// the part's kind alone where `of_one_kind`.
PagePart read_part(FleetDatabase& database, std::vector<SeriesSummary> summaries,
                   const std::vector<Judgement>& judgements, double tolerance_percent, bool of_one_kind) {
  PagePart part;
  part.summaries = std::move(summaries);
  for (std::size_t index = 0; index < part.summaries.size(); ++index) {
    const HostSeries& series = part.summaries[index].series;
    if (judgements[index].drifts)
      part.drifts.push_back({&series, series.points.back(), *part.summaries[index].earlier});
    if (judgements[index].lags) part.lags.push_back({&series, *judgements[index].peers});
  }
  part.common = common_changes(part.summaries, judgements, tolerance_percent);
  for (PhaseView& view : phase_views(part.summaries, judgements)) {
    PhaseChart chart = read_chart(database, view, of_one_kind);
    part.phases.push_back({std::move(view), std::move(chart)});
  }
  return part;
}

// A kind of host: a cluster and partition, each '' where the runs have none.
using HostKind = std::pair<std::string, std::string>;

HostKind kind_of(const SeriesSummary& summary) { return {summary.series.cluster, summary.series.partition}; }

// The hosts of `kind` with their counts and their part, judged apart from the others'.
PageKind read_kind(FleetDatabase& database, const HostKind& kind, const std::vector<SeriesSummary>& summaries,
                   const std::vector<Judgement>& judgements, double tolerance_percent) {
  PageKind page_kind;
  page_kind.cluster = kind.first;
  page_kind.partition = kind.second;
  std::set<std::string> hosts;
  std::vector<SeriesSummary> of_kind;
  std::vector<Judgement> judged;
  for (std::size_t index = 0; index < summaries.size(); ++index) {
    if (kind_of(summaries[index]) != kind) continue;
    hosts.insert(summaries[index].series.host);
    page_kind.drifting += judgements[index].drifts ? 1 : 0;
    page_kind.lagging += judgements[index].lags ? 1 : 0;
    of_kind.push_back(summaries[index]);
    judged.push_back(judgements[index]);
  }
  page_kind.hosts = hosts.size();
  page_kind.histories = of_kind.size();
  page_kind.part = read_part(database, std::move(of_kind), judged, tolerance_percent, true);
  return page_kind;
}

}  // namespace

double axis_seconds(std::string_view run_time) {
  int fields[6] = {};
  if (!read_stored_layout(run_time, fields)) {
    const std::string text(run_time);
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &fields[0], &fields[1], &fields[2], &fields[3],
                    &fields[4], &fields[5]) != 6)
      return 0;
  }
  auto [year, month, day, hour, minute, second] = fields;
  // Days from 1 March of year 0 on, in whole 400-year eras, less those to 1 January 1970.
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const double days = era * 146097.0 + day_of_era - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool PhaseView::is_drifting(const SeriesSummary* host) const {
  return std::find(drifting.begin(), drifting.end(), host) != drifting.end();
}

std::vector<const SeriesSummary*> PhaseView::steady() const {
  std::vector<const SeriesSummary*> hosts;
  for (const SeriesSummary* host : series) {
    if (!is_drifting(host)) hosts.push_back(host);
  }
  return hosts;
}

FleetPage gather_fleet_page(FleetDatabase& database, double tolerance_percent, const FleetScope& scope) {
  FleetPage page;
  page.tolerance_percent = tolerance_percent;
  std::vector<SeriesSummary> summaries = load_summaries(database, {}, scope);
  const std::vector<Judgement> judgements = judge_fleet(database, summaries, tolerance_percent);
  page.stored_runs = stored_run_count(database);
  page.histories = summaries.size();
  std::set<HostKind> kinds;
  for (const SeriesSummary& summary : summaries) kinds.insert(kind_of(summary));
  page.by_kind = kinds.size() > 1;
  if (!page.by_kind) {
    page.kinds.push_back({});
    page.kinds.back().part = read_part(database, std::move(summaries), judgements, tolerance_percent, false);
    return page;
  }
  for (const HostKind& kind : kinds)
    page.kinds.push_back(read_kind(database, kind, summaries, judgements, tolerance_percent));
  return page;
}

}  // namespace lite_report
