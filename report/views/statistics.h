// Spread of the workers' rates in one phase, in the phase's unit. It holds over the whole range of
// doubles: no rate is too large for the sum, the mean or the squares, and an infinite rate gives values
// that say what they are (see below).
#pragma once

#include <optional>
#include <vector>

#include "report/read/report_model.h"

namespace lite_report {

struct WorkerStatistics {
  int count = 0;  // workers whose rate is a number; a "nan" rate takes no part
  double min = 0;
  double median = 0;  // nan where the middle two are -inf and inf
  double max = 0;
  // Population standard deviation: the workers are the whole cluster, not a sample. Unbounded, and so inf,
  // when any rate is infinite.
  double stddev = 0;
  // stddev ÷ the workers' arithmetic mean; nan when that mean is 0 or infinite, where it means nothing.
  double cv = 0;
};

// The mean of the rates that are numbers, a "nan" rate taking no part; nan where none is. It holds for any
// rates: with an infinite one it is that infinity (nan when both signs occur), and no sum overflows.
double mean_of_numbers(const std::vector<double>& rates);
// The median of a non-empty list in ascending order.
double median_of_sorted(const std::vector<double>& sorted);
// The median of an even count of numbers whose two middle ones are `lower` and `upper`.
double median_of_middle(double lower, double upper);
// The median of `numbers` (none NaN, at least one), found without sorting them all: they are left in an
// order of their own.
double median_in_place(std::vector<double>& numbers);

// Absent when no worker has a rate that is a number.
std::optional<WorkerStatistics> worker_statistics(const Phase& phase);

}  // namespace lite_report
