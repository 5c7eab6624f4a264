// The two judgements lite_report makes: which workers are slow within a run, and which figures fell
// between two runs. Tolerances are percentages.
#pragma once

#include <ostream>
#include <vector>

#include "report/read/report_model.h"

namespace lite_report {

inline constexpr double default_tolerance_percent = 10;

// Workers whose rate is more than `tolerance_percent` below the phase's worker median, and workers whose
// rate is not a number at all.
std::vector<const WorkerRun*> slow_workers(const Phase& phase, double tolerance_percent);

// Prints the slow workers of every phase; returns how many there were.
int report_slow_workers(const Report& report, double tolerance_percent, std::ostream& out);

// Prints NEW ÷ OLD per phase for the single-thread rate, the overall rate and the mean; returns how many
// of them fell by more than the tolerance. Throws std::invalid_argument for reports of different programs.
int report_regressions(const Report& old_report, const Report& new_report, double tolerance_percent,
                       std::ostream& out);

}  // namespace lite_report
