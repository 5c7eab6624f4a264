/*
 * Writes a report as a plain-text table. write_table prints a run header and then hands each phase
 * to write_phase, in the report's order. write_phase prints the phase heading, an optional
 * single-thread line and the per-worker rows from write_workers. It then prints the statistics
 * from worker_statistics and the totals as the report states them. Numeric columns are
 * right-aligned with setw, so header and rows line up only while they use the same widths.
 */
#include "report/views/show_table.h"

#include <iomanip>

#include "report/read/number_text.h"
#include "report/read/text_form.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

// setw sets a minimum width, so a longer number pushes the following columns right instead of
// being cut.
constexpr int number_width = 14;
// Longer hosts end in an ellipsis here; JSON and CSV hold them whole.
constexpr std::size_t host_columns = 24;

// An absent value prints "-", so its column still holds a cell.
std::string optional_number(const std::optional<double>& value) {
  return value ? format_double(*value) : "-";
}

void write_run_header(const Report& report, std::ostream& out) {
  out << program_name(report.program) << ' ' << stream_name(report.stream) << ' ' << printable(report.source)
      << '\n'
      << "  processes " << report.process_count << ", time zone "
      << printable(report.name_info.time_zone.value_or("?")) << ", date "
      << printable(report.name_info.date.value_or("?")) << ", coordinator "
      << printable(report.name_info.coordinator_host.value_or("?")) << '\n';
}

void write_workers(const Phase& phase, bool has_mb, std::ostream& out) {
  out << "  " << std::setw(6) << "rank"
      << "  " << fitted("host", host_columns) << std::setw(number_width) << "seconds"
      << std::setw(number_width) << "rate";
  if (has_mb) out << std::setw(number_width) << "MB/sec";
  out << '\n';
  for (const WorkerRun& worker : phase.workers) {
    out << "  " << std::setw(6) << worker.rank << "  " << fitted(printable(worker.host), host_columns)
        << std::setw(number_width) << format_double(worker.run.seconds) << std::setw(number_width)
        << format_double(worker.run.rate);
    if (has_mb) out << std::setw(number_width) << optional_number(worker.run.mb_per_sec);
    out << '\n';
  }
}

void write_phase(const Phase& phase, std::ostream& out) {
  // The MB/sec column depends on the phase's overall value, not on each worker. A worker without
  // its own value shows "-" there.
  const bool has_mb = phase.overall_mb_per_sec.has_value();
  out << '\n' << phase.heading << "  [" << phase.unit << "]\n";
  if (phase.single) {
    out << "  single thread: rate " << format_double(phase.single->rate) << ", "
        << format_double(phase.single->seconds) << " s";
    if (phase.single->mb_per_sec) out << ", " << format_double(*phase.single->mb_per_sec) << " MB/sec";
    out << '\n';
  }
  // The column header is printed only when there are worker rows to follow it.
  if (!phase.workers.empty()) write_workers(phase, has_mb, out);
  // No statistics exist when no worker rate is a number, for example when every rate is nan.
  if (auto statistics = worker_statistics(phase)) {
    // cv is a fraction, so it is scaled to a percent: cv 0.05 is passed as 5.
    out << "  workers: min " << format_double(statistics->min) << ", median "
        << format_double(statistics->median) << ", max " << format_double(statistics->max) << ", stddev "
        << format_double(statistics->stddev) << ", cv " << percent_text(statistics->cv * 100, run_percent)
        << '\n';
  } else {
    out << "  no per-worker rates\n";
  }
  out << "  as stated: sum " << format_double(phase.overall_rate) << ", improvement "
      << optional_number(phase.improvement) << ", mean " << optional_number(phase.mean_rate);
  // The unit note appears only when the mean was printed in a unit other than the phase's.
  if (phase.mean_rate && phase.mean_unit != phase.unit) out << " (printed as " << phase.mean_unit << ")";
  out << '\n';
}

}  // namespace

void write_table(const Report& report, std::ostream& out) {
  write_run_header(report, out);
  for (const Phase& phase : report.phases) write_phase(phase, out);
}

}  // namespace lite_report
