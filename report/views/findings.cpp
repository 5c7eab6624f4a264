/*
 * Judges runs by their rates. slow_workers marks the workers that lie more than a tolerance below
 * their phase's median. compare_reports pairs the phases of two runs by position and takes NEW ÷
 * OLD for the single-thread, overall and mean rates. report_slow_workers and report_regressions
 * print these findings and return how many they found. The comparison is printed as a table whose
 * phase column fits the widest heading of either run.
 */
#include "report/views/findings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <optional>
#include <stdexcept>
#include <string>

#include "report/read/number_text.h"
#include "report/read/text_form.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

// A tolerance of 10 gives 0.9, so a rate counts as low below 90% of what it is measured against.
double lower_bound_factor(double tolerance_percent) { return 1 - tolerance_percent / 100; }

// A figure as the two runs state it, where they do.
struct StatedFigure {
  const char* name;
  std::optional<double> old_value;
  std::optional<double> new_value;
};

// Columns of the comparison table; the phase column is as wide as the longest heading.
constexpr int figure_width = 16;
constexpr int number_width = 14;
constexpr int ratio_width = 12;

std::size_t phase_width(const Report& old_report, const Report& new_report) {
  // Headings are measured in display columns of their printable form, as print_comparison writes
  // them; the width is at least the 5 columns of "phase", plus 2 for spacing.
  std::size_t width = std::strlen("phase");
  for (const Report* report : {&old_report, &new_report}) {
    for (const Phase& phase : report->phases) width = std::max(width, text_columns(printable(phase.heading)));
  }
  return width + 2;
}

void print_comparison_header(std::size_t phase_column, std::ostream& out) {
  out << "  " << fitted("phase", phase_column) << std::left << std::setw(figure_width) << "figure"
      << std::right << std::setw(number_width) << "old" << std::setw(number_width) << "new"
      << std::setw(ratio_width) << "new/old" << '\n';
}

// A ratio without a number is shown as n/a.
void print_comparison(std::size_t phase_column, const ComparedFigure& figure, std::ostream& out) {
  out << "  " << fitted(printable(figure.phase->heading), phase_column) << std::left
      << std::setw(figure_width) << figure.name << std::right << std::setw(number_width)
      << format_double(figure.old_value) << std::setw(number_width) << format_double(figure.new_value)
      << std::setw(ratio_width) << (figure.ratio ? format_double(*figure.ratio) : "n/a");
  if (figure.regression) out << "  REGRESSION";
  out << '\n';
}

// A ratio is known where both figures are numbers and the old one is finite and not 0; elsewhere it says
// nothing about a change.
std::optional<double> comparable_ratio(double old_value, double new_value) {
  // Old 200 and new 170 give 0.85; an old 0, inf or nan, or a new nan, gives no ratio, while a new
  // inf over a finite old value gives inf.
  if (!std::isfinite(old_value) || old_value == 0 || std::isnan(new_value)) return std::nullopt;
  return new_value / old_value;
}

}  // namespace

std::vector<const WorkerRun*> slow_workers(const Phase& phase, double tolerance_percent) {
  std::vector<const WorkerRun*> slow;
  auto statistics = worker_statistics(phase);
  for (const WorkerRun& worker : phase.workers) {
    // The comparison is strict: with median 100 and tolerance 10, a rate of 89 is slow and 90 is
    // not. Without statistics no rate counts as below.
    bool below = statistics && worker.run.rate < statistics->median * lower_bound_factor(tolerance_percent);
    // A nan rate is listed whether or not statistics exist, since it compares false against any
    // median.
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
      // Without statistics only a nan worker can be listed, so both cases are reported as not a
      // number.
      if (std::isnan(worker->run.rate) || !statistics) {
        out << " is not a number\n";
        continue;
      }
      // A rate of 80 against a median of 100 reads as 20% below.
      out << " is " << percent_text((1 - worker->run.rate / statistics->median) * 100, run_percent)
          << " below the median " << format_double(statistics->median) << '\n';
    }
  }
  if (found == 0) {
    out << printable(report.source) << ": no worker more than "
        << percent_text(tolerance_percent, run_percent) << " below its phase's median\n";
  }
  return found;
}

std::vector<ComparedFigure> compare_reports(const Report& old_report, const Report& new_report,
                                            double tolerance_percent) {
  // Phases are paired by index below, so unequal phase counts raise the same exception as
  // different programs.
  if (old_report.program != new_report.program || old_report.phases.size() != new_report.phases.size()) {
    throw std::invalid_argument(std::string("cannot compare a report of ") +
                                program_name(old_report.program) + " with one of " +
                                program_name(new_report.program));
  }
  std::vector<ComparedFigure> compared;
  for (std::size_t index = 0; index < old_report.phases.size(); ++index) {
    const Phase& old_phase = old_report.phases[index];
    const Phase& new_phase = new_report.phases[index];
    const std::optional<double> old_single =
        old_phase.single ? std::optional<double>(old_phase.single->rate) : std::nullopt;
    const std::optional<double> new_single =
        new_phase.single ? std::optional<double>(new_phase.single->rate) : std::nullopt;
    const StatedFigure figures[] = {{"single thread", old_single, new_single},
                                    {"overall", old_phase.overall_rate, new_phase.overall_rate},
                                    {"mean", old_phase.mean_rate, new_phase.mean_rate}};
    for (const StatedFigure& figure : figures) {
      // Only figures that both runs state are compared; a figure missing on either side is left
      // out of the table rather than shown as n/a.
      if (!figure.old_value || !figure.new_value) continue;
      const std::optional<double> ratio = comparable_ratio(*figure.old_value, *figure.new_value);
      const bool regression = ratio && *ratio < lower_bound_factor(tolerance_percent);
      // The stored phase points into new_report, so the results hold only while that report lives.
      compared.push_back({&new_phase, figure.name, *figure.old_value, *figure.new_value, ratio, regression});
    }
  }
  return compared;
}

int report_regressions(const Report& old_report, const Report& new_report, double tolerance_percent,
                       std::ostream& out) {
  // The comparison runs before anything is printed, so a mismatch throws with nothing written to
  // `out`.
  const std::vector<ComparedFigure> compared = compare_reports(old_report, new_report, tolerance_percent);
  if (old_report.process_count != new_report.process_count) {
    out << "note: the runs had " << old_report.process_count << " and " << new_report.process_count
        << " processes\n";
  }
  const std::size_t phase_column = phase_width(old_report, new_report);
  print_comparison_header(phase_column, out);
  int regressions = 0;
  int not_comparable = 0;
  for (const ComparedFigure& figure : compared) {
    regressions += figure.regression;
    // Counts the rows that print n/a, for the note below the table.
    not_comparable += !figure.ratio;
    print_comparison(phase_column, figure, out);
  }
  out << regressions << " regression(s) beyond " << percent_text(tolerance_percent, run_percent) << '\n';
  if (not_comparable > 0) {
    out << not_comparable << " figure(s) not compared (n/a): an old figure of 0, inf or nan, or a new nan\n";
  }
  return regressions;
}

}  // namespace lite_report
