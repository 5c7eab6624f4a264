// The two judgements lite_report makes: which workers are slow within a run, and which figures fell
// between two runs. Tolerances are percentages.
#pragma once

#include <optional>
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

// One figure of a phase in two runs: NEW ÷ OLD where that says something about a change, and whether it
// fell by more than the tolerance.
struct ComparedFigure {
  const Phase* phase = nullptr;  // the new run's
  const char* name = "";         // "single thread", "overall" or "mean"
  double old_value = 0;
  double new_value = 0;
  std::optional<double> ratio;  // absent where a figure is not a number or the old one is 0 or infinite
  bool regression = false;
};

// The figures that both runs state, phase by phase. Throws std::invalid_argument for reports of different
// programs.
std::vector<ComparedFigure> compare_reports(const Report& old_report, const Report& new_report,
                                            double tolerance_percent);

// Prints NEW ÷ OLD per phase for the single-thread rate, the overall rate and the mean; returns how many
// of them fell by more than the tolerance. Throws std::invalid_argument for reports of different programs.
int report_regressions(const Report& old_report, const Report& new_report, double tolerance_percent,
                       std::ostream& out);

}  // namespace lite_report
