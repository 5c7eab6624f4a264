// Spread of the workers' rates in one phase, in the phase's unit.
#pragma once

#include <optional>
#include <vector>

#include "report/report_model.h"

namespace lite_report {

struct WorkerStatistics {
  int count = 0;  // workers whose rate is a number; a "nan" rate takes no part
  double min = 0;
  double median = 0;
  double max = 0;
  double stddev = 0;  // population standard deviation: the workers are the whole cluster, not a sample
  double cv = 0;      // stddev ÷ their arithmetic mean; nan when that mean is 0
};

// The median of a non-empty list in ascending order.
double median_of_sorted(const std::vector<double>& sorted);

// Absent when no worker has a rate that is a number.
std::optional<WorkerStatistics> worker_statistics(const Phase& phase);

}  // namespace lite_report
