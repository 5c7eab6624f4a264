#include "report/views/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lite_report {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct MeanAndDeviation {
  double mean;
  double stddev;
};

// How many numbers there are among some rates, a nan taking no part, and the least and the largest.
struct NumberRange {
  std::size_t count = 0;
  double lowest = infinity;
  double highest = -infinity;
};

// The mean where the extremes decide it alone: with an infinite number that infinity, nan when both signs
// occur; numbers all equal are their own mean, where the scaled sum below could round off it.
std::optional<double> mean_of_extremes(const NumberRange& range) {
  if (range.lowest == -infinity && range.highest == infinity) return not_a_number;
  if (std::isinf(range.lowest) || range.lowest == range.highest) return range.lowest;
  if (std::isinf(range.highest)) return range.highest;
  return std::nullopt;
}

// The mean of finite numbers, each scaled by the power of two at or above their largest magnitude, which is
// exact and brings them all within [-1, 1]: neither their sum nor their squares can overflow there.
struct ScaledMean {
  int exponent = 0;
  double scaled = 0;

  double value() const { return std::ldexp(scaled, exponent); }
};

// Over the numbers among `rates`, a nan taking no part.
ScaledMean scaled_mean(const std::vector<double>& rates, const NumberRange& range) {
  ScaledMean mean;
  std::frexp(std::max(std::abs(range.lowest), std::abs(range.highest)), &mean.exponent);
  double scaled_sum = 0;
  for (double rate : rates) {
    if (!std::isnan(rate)) scaled_sum += std::ldexp(rate, -mean.exponent);
  }
  mean.scaled = scaled_sum / range.count;
  return mean;
}

// An infinite rate leaves the spread unbounded; equal rates spread by nothing, where the scaled squares
// would show rounding noise instead.
MeanAndDeviation mean_and_deviation(const std::vector<double>& sorted) {
  const NumberRange range{sorted.size(), sorted.front(), sorted.back()};
  if (const auto mean = mean_of_extremes(range)) return {*mean, std::isfinite(*mean) ? 0 : infinity};
  const ScaledMean mean = scaled_mean(sorted, range);
  double squares = 0;
  for (double rate : sorted) {
    const double deviation = std::ldexp(rate, -mean.exponent) - mean.scaled;
    squares += deviation * deviation;
  }
  return {mean.value(), std::ldexp(std::sqrt(squares / sorted.size()), mean.exponent)};
}

}  // namespace

// Halves before adding, so that two rates near the largest double do not overflow; -inf and inf have no
// middle.
double median_of_sorted(const std::vector<double>& sorted) {
  std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return median_of_middle(sorted[middle - 1], sorted[middle]);
}

double mean_of_numbers(const std::vector<double>& rates) {
  NumberRange range;
  for (double rate : rates) {
    if (std::isnan(rate)) continue;
    ++range.count;
    range.lowest = std::min(range.lowest, rate);
    range.highest = std::max(range.highest, rate);
  }
  if (range.count == 0) return not_a_number;
  if (const auto mean = mean_of_extremes(range)) return *mean;
  return scaled_mean(rates, range).value();
}

double median_of_middle(double lower, double upper) {
  const double between = lower / 2 + upper / 2;
  return std::isnan(between) ? not_a_number : between;
}

double median_in_place(std::vector<double>& numbers) {
  // The upper middle value in its place, and the lower one the largest before it.
  const auto upper = numbers.begin() + static_cast<std::ptrdiff_t>(numbers.size() / 2);
  std::nth_element(numbers.begin(), upper, numbers.end());
  if (numbers.size() % 2 == 1) return *upper;
  return median_of_middle(*std::max_element(numbers.begin(), upper), *upper);
}

std::optional<WorkerStatistics> worker_statistics(const Phase& phase) {
  std::vector<double> rates;
  for (const WorkerRun& worker : phase.workers) {
    if (!std::isnan(worker.run.rate)) rates.push_back(worker.run.rate);
  }
  if (rates.empty()) return std::nullopt;
  std::sort(rates.begin(), rates.end());

  WorkerStatistics statistics;
  statistics.count = static_cast<int>(rates.size());
  statistics.min = rates.front();
  statistics.max = rates.back();
  statistics.median = median_of_sorted(rates);
  const MeanAndDeviation spread = mean_and_deviation(rates);
  statistics.stddev = spread.stddev;
  const bool cv_means_something = std::isfinite(spread.mean) && spread.mean != 0;
  statistics.cv = cv_means_something ? spread.stddev / spread.mean : not_a_number;
  return statistics;
}

}  // namespace lite_report
