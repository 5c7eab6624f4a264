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

// Over finite rates only. Every rate is scaled by the power of two at or above the largest magnitude,
// which is exact and brings them all within [-1, 1]; neither their sum nor their squares can overflow
// there, and the results are scaled back.
MeanAndDeviation finite_mean_and_deviation(const std::vector<double>& rates) {
  double largest = 0;
  for (double rate : rates) largest = std::max(largest, std::abs(rate));
  int exponent = 0;
  std::frexp(largest, &exponent);
  double scaled_sum = 0;
  for (double rate : rates) scaled_sum += std::ldexp(rate, -exponent);
  const double scaled_mean = scaled_sum / rates.size();
  double squares = 0;
  for (double rate : rates) {
    const double deviation = std::ldexp(rate, -exponent) - scaled_mean;
    squares += deviation * deviation;
  }
  return {std::ldexp(scaled_mean, exponent), std::ldexp(std::sqrt(squares / rates.size()), exponent)};
}

// With an infinite rate the mean is that infinity (nan when both signs occur) and the spread unbounded.
MeanAndDeviation mean_and_deviation(const std::vector<double>& sorted) {
  const bool negative_infinity = std::isinf(sorted.front());
  const bool positive_infinity = std::isinf(sorted.back());
  if (negative_infinity && positive_infinity) return {not_a_number, infinity};
  if (negative_infinity || positive_infinity) return {positive_infinity ? infinity : -infinity, infinity};
  // Equal rates spread by nothing; the scaled squares would show rounding noise instead.
  if (sorted.front() == sorted.back()) return {sorted.front(), 0};
  return finite_mean_and_deviation(sorted);
}

}  // namespace

// Halves before adding, so that two rates near the largest double do not overflow; -inf and inf have no
// middle.
double median_of_sorted(const std::vector<double>& sorted) {
  std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return median_of_middle(sorted[middle - 1], sorted[middle]);
}

double median_of_middle(double lower, double upper) {
  const double between = lower / 2 + upper / 2;
  return std::isnan(between) ? not_a_number : between;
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
