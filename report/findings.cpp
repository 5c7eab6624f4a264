/*
 * Judges reports against a tolerance and prints the verdicts. A worker is slow when its rate falls
 * more than the tolerance below its phase's median. A phase's figure regresses when its new value
 * falls below the old value times that same factor. report_slow_workers prints a line per slow
 * worker or one all-clear line, and report_regressions prints a table of phases matched by
 * position with a closing count.
 */
#include "report/findings.h"

#include <cmath>
#include <iomanip>
#include <optional>
#include <stdexcept>
#include <string>

#include "report/number_text.h"
#include "report/parse_error.h"
#include "report/statistics.h"

namespace lite_report {
namespace {

// The share of the reference a value must reach: tolerance 10 gives 0.9, so a rate of 90 against a
// median of 100 is not below it.
double lower_bound_factor(double tolerance_percent) { return 1 - tolerance_percent / 100; }

std::string percent_text(double fraction) { return format_double(fraction * 100) + "%"; }

// One row of the comparison; a figure a phase lacks is nullopt and its row is skipped.
struct ComparedFigure {
  const char* name;
  std::optional<double> old_value;
  std::optional<double> new_value;
};

// Callers pass only figures whose two values are present; the column widths match the header that
// report_regressions prints.
void print_comparison(const Phase& phase, const ComparedFigure& figure, bool regression, double ratio,
                      std::ostream& out) {
  out << "  " << std::left << std::setw(24) << phase.heading << std::setw(16) << figure.name << std::right
      << std::setw(14) << format_double(*figure.old_value) << std::setw(14)
      << format_double(*figure.new_value) << std::setw(12)
      << (std::isfinite(ratio) ? format_double(ratio) : "n/a");
  if (regression) out << "  REGRESSION";
  out << '\n';
}

}  // namespace

std::vector<const WorkerRun*> slow_workers(const Phase& phase, double tolerance_percent) {
  std::vector<const WorkerRun*> slow;
  auto statistics = worker_statistics(phase);
  for (const WorkerRun& worker : phase.workers) {
    // Without statistics for the phase no worker is below, so only NaN rates count as slow then.
    bool below = statistics && worker.run.rate < statistics->median * lower_bound_factor(tolerance_percent);
    if (std::isnan(worker.run.rate) || below) slow.push_back(&worker);
  }
  return slow;
}

int report_slow_workers(const Report& report, double tolerance_percent, std::ostream& out) {
  int found = 0;
  for (const Phase& phase : report.phases) {
    auto statistics = worker_statistics(phase);
    for (const WorkerRun* worker : slow_workers(phase, tolerance_percent)) {
      ++found;
      out << printable(report.source) << ": " << phase.heading << " worker " << worker->rank << " @ "
          << printable(worker->host) << ": " << format_double(worker->run.rate) << ' ' << phase.unit;
      // A worker reaches this point without statistics only when its rate is NaN, since
      // slow_workers needs statistics for any other case.
      if (std::isnan(worker->run.rate) || !statistics) {
        out << " is not a number\n";
        continue;
      }
      // For a median of 100 and a rate of 85 this prints 15% below.
      out << " is " << percent_text(1 - worker->run.rate / statistics->median) << " below the median "
          << format_double(statistics->median) << '\n';
    }
  }
  if (found == 0) {
    out << printable(report.source) << ": no worker more than " << format_double(tolerance_percent)
        << "% below its phase's median\n";
  }
  return found;
}

int report_regressions(const Report& old_report, const Report& new_report, double tolerance_percent,
                       std::ostream& out) {
  // Phases are matched by position, so both reports must come from one program and have the same
  // number of phases.
  if (old_report.program != new_report.program || old_report.phases.size() != new_report.phases.size()) {
    throw std::invalid_argument(std::string("cannot compare a report of ") +
                                program_name(old_report.program) + " with one of " +
                                program_name(new_report.program));
  }
  if (old_report.process_count != new_report.process_count) {
    out << "note: the runs had " << old_report.process_count << " and " << new_report.process_count
        << " processes\n";
  }
  out << "  " << std::left << std::setw(24) << "phase" << std::setw(16) << "figure" << std::right
      << std::setw(14) << "old" << std::setw(14) << "new" << std::setw(12) << "new/old" << '\n';
  int regressions = 0;
  for (std::size_t index = 0; index < old_report.phases.size(); ++index) {
    const Phase& old_phase = old_report.phases[index];
    const Phase& new_phase = new_report.phases[index];
    const std::optional<double> old_single =
        old_phase.single ? std::optional<double>(old_phase.single->rate) : std::nullopt;
    const std::optional<double> new_single =
        new_phase.single ? std::optional<double>(new_phase.single->rate) : std::nullopt;
    const ComparedFigure figures[] = {{"single thread", old_single, new_single},
                                      {"overall", old_phase.overall_rate, new_phase.overall_rate},
                                      {"mean", old_phase.mean_rate, new_phase.mean_rate}};
    for (const ComparedFigure& figure : figures) {
      if (!figure.old_value || !figure.new_value) continue;
      // A ratio against 0 or a non-number says nothing about a regression, so it is shown as n/a.
      const bool comparable = std::isfinite(*figure.old_value) && *figure.old_value != 0;
      const double ratio = comparable ? *figure.new_value / *figure.old_value : std::nan("");
      // A NaN new value over a comparable old one gives a NaN ratio and counts as a regression; an
      // infinite one does not. At tolerance 10, old 200 and new 170 give 0.85, which is below 0.9.
      const bool regression =
          comparable && (std::isnan(ratio) || ratio < lower_bound_factor(tolerance_percent));
      regressions += regression;
      print_comparison(new_phase, figure, regression, ratio, out);
    }
  }
  out << regressions << " regression(s) beyond " << format_double(tolerance_percent) << "%\n";
  return regressions;
}

}  // namespace lite_report
