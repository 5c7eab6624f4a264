/*
 * Gathers one phase's worker rates that are numbers, sorts them, and derives the count, the
 * extremes, the median, the population standard deviation and the coefficient of variation from
 * that one sorted list.
 */
#include "report/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lite_report {

// An odd count takes the middle element; an even one averages the two middle ones, so {1, 2, 4, 8}
// gives (2 + 4) / 2 = 3.
double median_of_sorted(const std::vector<double>& sorted) {
  std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2;
}

std::optional<WorkerStatistics> worker_statistics(const Phase& phase) {
  std::vector<double> rates;
  for (const WorkerRun& worker : phase.workers) {
    // A nan would make every sum, the order and the extremes meaningless, so it is left out here
    // rather than later.
    if (!std::isnan(worker.run.rate)) rates.push_back(worker.run.rate);
  }
  if (rates.empty()) return std::nullopt;
  // Sorting must come first: min, max and median read the ends and the middle of this list.
  std::sort(rates.begin(), rates.end());

  WorkerStatistics statistics;
  statistics.count = static_cast<int>(rates.size());
  statistics.min = rates.front();
  statistics.max = rates.back();
  statistics.median = median_of_sorted(rates);
  double sum = 0;
  for (double rate : rates) sum += rate;
  const double mean = sum / rates.size();
  double squares = 0;
  for (double rate : rates) squares += (rate - mean) * (rate - mean);
  // Equal rates spread by nothing; the sum of squares would show rounding noise instead.
  statistics.stddev = statistics.min == statistics.max ? 0 : std::sqrt(squares / rates.size());
  statistics.cv = mean == 0 ? std::numeric_limits<double>::quiet_NaN() : statistics.stddev / mean;
  return statistics;
}

}  // namespace lite_report
