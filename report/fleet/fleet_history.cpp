#include "report/fleet/fleet_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>

#include "report/fleet/fleet_filter.h"
#include "report/fleet/fleet_sql.h"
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
    if (std::isnan(rate)) return;
    if (lower_.empty() || rate <= lower_.top()) {
      lower_.push(rate);
    } else {
      upper_.push(rate);
    }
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
  for (int precision = 1;; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (precision == 17 || std::strtod(text, nullptr) == value) return text;
  }
}

Decimal product(const Decimal& first, const Decimal& second) {
  return {first.digits * second.digits, first.exponent + second.exponent};
}

// `value`'s digits at the power of ten `exponent`, no larger than its own; nullopt where they do not fit.
std::optional<unsigned __int128> digits_at(const Decimal& value, int exponent) {
  unsigned __int128 digits = value.digits;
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
  const Decimal hundred{100, 0};
  const Decimal terms[] = {product(hundred, rate), product(median, tolerance), product(hundred, median)};
  const int exponent = std::min({terms[0].exponent, terms[1].exponent, terms[2].exponent});
  const auto rate_term = digits_at(terms[0], exponent);
  const auto tolerance_term = digits_at(terms[1], exponent);
  const auto median_term = digits_at(terms[2], exponent);
  if (!rate_term || !tolerance_term || !median_term) return std::nullopt;
  if (*rate_term > std::numeric_limits<unsigned __int128>::max() - *tolerance_term) return std::nullopt;
  return *rate_term + *tolerance_term < *median_term;
}

std::string runs_text(std::size_t runs) {
  return std::to_string(runs) + (runs == 1 ? " earlier run" : " earlier runs");
}

void print_series(const HostSeries& series, std::ostream& out) {
  out << "  " << printable(series.host) << '\n';
  const std::vector<std::optional<EarlierMedian>> medians = earlier_medians(series);
  for (std::size_t index = 0; index < series.points.size(); ++index) {
    const RatePoint& point = series.points[index];
    const std::optional<EarlierMedian>& earlier = medians[index];
    out << "    " << point.run_time << "  run " << point.run_id << "  " << format_double(point.rate);
    if (earlier && !std::isnan(point.rate)) {
      out << "  " << percent_text(change_percent(point.rate, earlier->median), fleet_change_percent)
          << " against the median " << format_double(earlier->median) << " of " << runs_text(earlier->runs);
    }
    out << '\n';
  }
}

// A run's program and its date ("YYYY-MM-DD HH:MM:SS"), by which the runs are ordered.
struct RunInfo {
  std::string program;
  std::string run_time;
};

// Every run's program and date by its id.
std::unordered_map<std::int64_t, RunInfo> runs_by_id(FleetDatabase& database) {
  Statement rows(database.connection(), fleet_sql::run_programs_and_times);
  std::unordered_map<std::int64_t, RunInfo> runs;
  while (rows.step()) runs.emplace(rows.integer(0), RunInfo{rows.text(1), rows.text(2)});
  return runs;
}

// One worker's rate in one run.
struct WorkerRate {
  const RunInfo* run = nullptr;
  std::int64_t run_id = 0;
  double rate = 0;
};

bool earlier_run(const WorkerRate& first, const WorkerRate& second) {
  const int order = first.run->run_time.compare(second.run->run_time);
  return order != 0 ? order < 0 : first.run_id < second.run_id;
}

// A series as its rows come: its workers' rates in any order, and the place of its phase in the report.
struct SeriesRows {
  HostSeries series;
  std::int64_t position = 0;
  WorkerRate named_by;  // the earliest row, whose heading and unit the series takes
  std::vector<WorkerRate> rates;
};

// The key of a series; the host comes last, so that no two series share one whatever bytes it holds.
void series_key(const std::string& program, const std::string& phase, const std::string& host,
                std::string& key) {
  key.assign(program).append(1, '\0').append(phase).append(1, '\0').append(host);
}

// The series in report order (program, the phase's place, host in natural order), each one's points in date
// order: a point a run, the mean of the host's workers' rates in it.
std::vector<HostSeries> in_series_order(std::vector<SeriesRows>& gathered) {
  std::sort(gathered.begin(), gathered.end(), [](const SeriesRows& first, const SeriesRows& second) {
    if (first.series.program != second.series.program) return first.series.program < second.series.program;
    if (first.position != second.position) return first.position < second.position;
    return natural_less(first.series.host, second.series.host);
  });
  std::vector<HostSeries> all_series;
  all_series.reserve(gathered.size());
  std::vector<double> rates;  // the rates of the host's workers in one run
  for (SeriesRows& series : gathered) {
    // Stored runs come in date order as a rule, and then there is nothing to sort.
    if (!std::is_sorted(series.rates.begin(), series.rates.end(), earlier_run)) {
      std::stable_sort(series.rates.begin(), series.rates.end(), earlier_run);
    }
    series.series.points.reserve(series.rates.size());
    for (std::size_t first = 0; first < series.rates.size();) {
      std::size_t end = first;
      for (; end < series.rates.size() && series.rates[end].run_id == series.rates[first].run_id; ++end) {
        rates.push_back(series.rates[end].rate);
      }
      const WorkerRate& run = series.rates[first];
      series.series.points.push_back({run.run_id, run.run->run_time, mean_of_numbers(rates)});
      rates.clear();
      first = end;
    }
    std::vector<WorkerRate>().swap(series.rates);
    all_series.push_back(std::move(series.series));
  }
  return all_series;
}

}  // namespace

// The rows found are read in the table's order, in one pass, however many phases they span; the runs'
// programs and dates are read once apart (see load_host_series).
std::string series_query(const HistoryFilter& filter) {
  return fleet_sql::worker_series(filter.phase.has_value(), filter.host.has_value());
}

// The series are put together here rather than by an ORDER BY over a join with the runs: a run's row
// holds its whole stored file, and such a join reads it once for every number of the run.
std::vector<HostSeries> load_host_series(FleetDatabase& database, const HistoryFilter& filter) {
  const std::unordered_map<std::int64_t, RunInfo> runs = runs_by_id(database);
  Statement rows(database.connection(), series_query(filter).c_str());
  if (filter.host) rows.bind(1, *filter.host);
  if (filter.phase) rows.bind(2, *filter.phase);
  std::vector<SeriesRows> gathered;
  std::unordered_map<std::string, std::size_t> index_of;  // by series_key
  std::string key;
  while (rows.step()) {
    const auto run = runs.find(rows.integer(0));
    if (run == runs.end()) continue;
    const std::string phase = rows.text(1);
    const std::string host = rows.text(2);
    series_key(run->second.program, phase, host, key);
    auto [at, added] = index_of.try_emplace(key, gathered.size());
    if (added) gathered.push_back({{run->second.program, phase, "", "", host, {}}, 0, {}, {}});
    SeriesRows& series = gathered[at->second];
    const WorkerRate rate{&run->second, run->first, rows.real(3)};
    // The heading, unit and place of the series' earliest run name it.
    if (series.rates.empty() || earlier_run(rate, series.named_by)) {
      series.named_by = rate;
      series.position = rows.integer(4);
      series.series.heading = rows.text(5);
      series.series.unit = rows.text(6);
    }
    series.rates.push_back(rate);
  }
  return in_series_order(gathered);
}

std::vector<std::optional<EarlierMedian>> earlier_medians(const HostSeries& series) {
  std::vector<std::optional<EarlierMedian>> medians;
  medians.reserve(series.points.size());
  RunningMedian earlier;
  for (const RatePoint& point : series.points) {
    medians.push_back(earlier.median());
    earlier.add(point.rate);
  }
  return medians;
}

std::optional<EarlierMedian> earlier_median(const HostSeries& series, std::size_t index) {
  std::vector<double> rates;
  for (std::size_t earlier = 0; earlier < index; ++earlier) {
    if (!std::isnan(series.points[earlier].rate)) rates.push_back(series.points[earlier].rate);
  }
  if (rates.empty()) return std::nullopt;
  // The upper middle value in its place, and the lower one the largest before it.
  const auto upper = rates.begin() + static_cast<std::ptrdiff_t>(rates.size() / 2);
  std::nth_element(rates.begin(), upper, rates.end());
  if (rates.size() % 2 == 1) return EarlierMedian{*upper, rates.size()};
  return EarlierMedian{median_of_middle(*std::max_element(rates.begin(), upper), *upper), rates.size()};
}

double change_percent(double rate, double median) { return (rate / median - 1) * 100; }

bool beyond_tolerance(double rate, double median, double tolerance_percent) {
  const bool printed_in_digits =
      std::isfinite(rate) && std::isfinite(median) && !std::signbit(rate) && !std::signbit(median);
  if (printed_in_digits) {
    const auto below = decimal_below(decimal_of(format_double(rate)), decimal_of(format_double(median)),
                                     decimal_of(given_text(tolerance_percent)));
    if (below) return *below;
  }
  return rate < median * (1 - tolerance_percent / 100);
}

std::vector<Drift> find_drifts(const std::vector<HostSeries>& all_series, double tolerance_percent) {
  std::vector<Drift> drifts;
  for (const HostSeries& series : all_series) {
    const std::size_t latest = series.points.size() - 1;
    auto earlier = earlier_median(series, latest);
    // A rate that is not a number is no measurement: it can neither drift nor clear a host.
    if (!earlier || std::isnan(series.points[latest].rate)) continue;
    if (beyond_tolerance(series.points[latest].rate, earlier->median, tolerance_percent)) {
      drifts.push_back({&series, series.points[latest], *earlier});
    }
  }
  return drifts;
}

int print_history(const std::string& database_path, const HistoryFilter& filter, std::ostream& out) {
  FleetDatabase database(database_path, OpenMode::existing_only);
  const std::vector<HostSeries> all_series = load_host_series(database, filter);
  if (all_series.empty()) {
    refuse_unmatched_filter(database, filter);
    out << "no stored worker rates\n";
    return 0;
  }
  const HostSeries* heading_of = nullptr;
  for (const HostSeries& series : all_series) {
    if (heading_of == nullptr || heading_of->phase != series.phase || heading_of->program != series.program) {
      out << (heading_of == nullptr ? "" : "\n") << series.program << ", " << series.heading << " ("
          << series.phase << ", " << series.unit << ")\n";
      heading_of = &series;
    }
    print_series(series, out);
  }
  return 0;
}

int print_drifts(const std::string& database_path, double tolerance_percent, std::ostream& out) {
  FleetDatabase database(database_path, OpenMode::existing_only);
  const std::vector<HostSeries> all_series = load_host_series(database, {});
  const std::vector<Drift> drifts = find_drifts(all_series, tolerance_percent);
  for (const Drift& drift : drifts) {
    const HostSeries& series = *drift.series;
    out << "DRIFT " << printable(series.host) << ": " << series.program << ", " << series.heading << " "
        << format_double(drift.latest.rate) << " " << series.unit << " on " << drift.latest.run_time
        << " (run " << drift.latest.run_id << ") is "
        << percent_text(change_percent(drift.latest.rate, drift.earlier.median), fleet_change_percent)
        << " against its median " << format_double(drift.earlier.median) << " of "
        << runs_text(drift.earlier.runs) << '\n';
  }
  out << drifts.size() << " of " << all_series.size() << " host and phase histories more than "
      << percent_text(tolerance_percent, fleet_percent) << " below their own median\n";
  return drifts.empty() ? 0 : exit_findings;
}

}  // namespace lite_report
