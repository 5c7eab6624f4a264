#include "report/views/export.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "report/read/number_text.h"
#include "report/read/text_form.h"
#include "report/read/units.h"
#include "report/views/statistics.h"

namespace lite_report {
namespace {

// Keys keep the order in which they are written, so the document reads top-down like the report.
using json = nlohmann::ordered_json;

// JSON has no infinities or NaN; those keep the report's own spelling as strings.
json number_json(double value) {
  if (std::isfinite(value)) return value;
  return format_double(value);
}

json optional_json(const std::optional<double>& value) { return value ? number_json(*value) : json(nullptr); }

// Text from the run (hosts, paths) in the printable form, which is valid UTF-8 whatever the bytes were.
json text_json(const std::string& text) { return printable(text); }

json optional_text_json(const std::optional<std::string>& text) {
  return text ? text_json(*text) : json(nullptr);
}

json timed_run_json(const TimedRun& run) {
  return {{"seconds", number_json(run.seconds)},
          {"rate", number_json(run.rate)},
          {"mb_per_sec", optional_json(run.mb_per_sec)}};
}

json statistics_json(const Phase& phase) {
  auto statistics = worker_statistics(phase);
  if (!statistics) return nullptr;
  return {{"count", statistics->count},
          {"min", number_json(statistics->min)},
          {"median", number_json(statistics->median)},
          {"max", number_json(statistics->max)},
          {"stddev", number_json(statistics->stddev)},
          {"cv", number_json(statistics->cv)}};
}

json phase_json(const Phase& phase) {
  json workers = json::array();
  for (const WorkerRun& worker : phase.workers) {
    json entry = {{"rank", worker.rank}, {"host", text_json(worker.host)}, {"line", worker.line}};
    entry.update(timed_run_json(worker.run));
    workers.push_back(entry);
  }
  json mean = nullptr;
  if (phase.mean_rate) {
    mean = {{"rate", number_json(*phase.mean_rate)},
            {"unit", phase.mean_unit},
            {"mb_per_sec", optional_json(phase.mean_mb_per_sec)}};
  }
  return {
      {"key", phase.key},
      {"heading", phase.heading},
      {"unit", phase.unit},
      {"single_thread", phase.single ? timed_run_json(*phase.single) : json(nullptr)},
      {"workers", workers},
      {"overall",
       {{"rate", number_json(phase.overall_rate)}, {"mb_per_sec", optional_json(phase.overall_mb_per_sec)}}},
      {"improvement", optional_json(phase.improvement)},
      {"mean", mean},
      {"statistics", statistics_json(phase)}};
}

json report_json(const Report& report) {
  json phases = json::array();
  for (const Phase& phase : report.phases) phases.push_back(phase_json(phase));
  return {{"source", text_json(report.source)},
          {"program", program_name(report.program)},
          {"stream", stream_name(report.stream)},
          {"title", report.title},
          {"process_count", report.process_count},
          {"time_zone", optional_text_json(report.name_info.time_zone)},
          {"date", optional_text_json(report.name_info.date)},
          {"coordinator_host", optional_text_json(report.name_info.coordinator_host)},
          {"phases", phases}};
}

// A cell that a spreadsheet would take for a formula begins with one of these; a leading quote is among
// them so that the prefix can always be taken off again.
bool looks_like_a_formula(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r'").find(text[0]) != std::string_view::npos;
}

// A text cell: in the printable form (so no line breaks remain), "'" before what a spreadsheet would run,
// and RFC 4180 quoting where a comma or quote needs it. Numbers are never written through here.
std::string csv_text(const std::string& text) {
  const std::string cell = (looks_like_a_formula(text) ? "'" : "") + printable(text);
  if (cell.find_first_of(",\"") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Writes one row per number of a report; `row` takes the row's own columns after the run's.
class CsvRows {
 public:
  CsvRows(const Report& report, std::ostream& out) : out_(out) {
    for (const std::string& field :
         {report.source, std::string(program_name(report.program)), std::string(stream_name(report.stream)),
          report.name_info.time_zone.value_or(""), report.name_info.date.value_or(""),
          report.name_info.coordinator_host.value_or(""), std::to_string(report.process_count)}) {
      run_columns_ += csv_text(field) + ",";
    }
  }

  void row(const Phase& phase, const WorkerRun* worker, const char* quantity, double value,
           const std::string& unit) {
    out_ << run_columns_ << csv_text(phase.key) << ',' << (worker ? std::to_string(worker->rank) : "") << ','
         << (worker ? csv_text(worker->host) : "") << ',' << quantity << ',' << format_double(value) << ','
         << csv_text(unit) << "\r\n";
  }

  void optional_row(const Phase& phase, const WorkerRun* worker, const char* quantity,
                    const std::optional<double>& value, const std::string& unit) {
    if (value) row(phase, worker, quantity, *value, unit);
  }

  // A timed run's seconds, rate and MB/sec figure, with quantities named `prefix`_seconds and so on.
  void timed_rows(const Phase& phase, const WorkerRun* worker, const std::string& prefix,
                  const TimedRun& run) {
    row(phase, worker, (prefix + "_seconds").c_str(), run.seconds, seconds_unit());
    row(phase, worker, (prefix + "_rate").c_str(), run.rate, phase.unit);
    optional_row(phase, worker, (prefix + "_mb_per_sec").c_str(), run.mb_per_sec, mb_unit());
  }

 private:
  std::ostream& out_;
  std::string run_columns_;
};

}  // namespace

json reports_json(const std::vector<Report>& reports) {
  json runs = json::array();
  for (const Report& report : reports) runs.push_back(report_json(report));
  return {{"format", "lite_report"}, {"schema_version", json_schema_version}, {"runs", runs}};
}

std::string reports_json_text(const std::vector<Report>& reports) { return reports_json(reports).dump(2); }

void write_csv(const std::vector<Report>& reports, std::ostream& out) {
  out << "source,program,stream,time_zone,date,coordinator_host,process_count,phase,rank,host,quantity,value,"
         "unit\r\n";
  for (const Report& report : reports) {
    CsvRows rows(report, out);
    for (const Phase& phase : report.phases) {
      if (phase.single) rows.timed_rows(phase, nullptr, "single", *phase.single);
      for (const WorkerRun& worker : phase.workers) rows.timed_rows(phase, &worker, "worker", worker.run);
      rows.row(phase, nullptr, "overall_rate", phase.overall_rate, phase.unit);
      rows.optional_row(phase, nullptr, "overall_mb_per_sec", phase.overall_mb_per_sec, mb_unit());
      rows.optional_row(phase, nullptr, "improvement", phase.improvement, times_unit());
      rows.optional_row(phase, nullptr, "mean_rate", phase.mean_rate, phase.mean_unit);
      rows.optional_row(phase, nullptr, "mean_mb_per_sec", phase.mean_mb_per_sec, mb_unit());
    }
  }
}

}  // namespace lite_report
