/*
 * Parses one run into a Report, from either a result file or a saved console log, following the
 * per-program layout tables. parse_report tells the stream by whether the first line is empty, and
 * matches the title against each readable program. It then reads the process count and the phases
 * in the order that program's plan form sets, and last the closing lines. Every stated overall
 * rate, improvement and mean is checked against the figures it is computed from. A mismatch
 * becomes a ParseError on the stated line.
 */
#include "report/read/result_parser.h"

#include <cstring>
#include <iterator>

#include "layout/report_layout.h"
#include "report/read/line_cursor.h"
#include "report/read/name_info.h"
#include "report/read/number_text.h"
#include "report/read/stated_figures.h"
#include "report/read/units.h"

namespace lite_report {
namespace {

// How the lines of one phase read in one stream: its texts and whether its rates carry an MB/sec line.
struct PhaseReading {
  const char* key;
  std::string_view heading;
  std::string_view unit;
  bool has_mb;
  std::string_view worker_spent_label;
  std::string_view overall_label;
  std::string_view mean_label;
  std::string_view mean_unit;
};

// Picks, for the stream being read, the texts that differ between a result file and a console log.
// A phase has MB/sec lines exactly when its bytes per execution are not zero.
PhaseReading reading_of(const layout::PhaseLayout& phase, Stream in) {
  return {phase.key,
          phase.heading,
          phase.unit.text,
          phase.bytes_per_execution != 0,
          phase.worker_spent.on(in),
          phase.overall_label,
          layout::average_label.on(in),
          phase.average_unit.on(in)};
}

// Only the names and units are filled in here; runs and rates are added as their lines are read.
Phase start_phase(const PhaseReading& reading) {
  Phase phase;
  phase.key = reading.key;
  phase.heading = std::string(reading.heading);
  phase.unit = unit_name(reading.unit);
  phase.mean_unit = unit_name(reading.mean_unit);
  return phase;
}

// The MB/sec line has the same label and unit in every phase and stream.
double read_mb(LineCursor& in) { return in.expect_value(texts::conventionally, texts::mb_per_sec); }

// The order is fixed: seconds, then rate, then the MB/sec line where the phase has one.
TimedRun read_single_run(LineCursor& in, const PhaseReading& reading) {
  TimedRun run;
  run.seconds = in.expect_value(texts::system_spent, texts::secs);
  run.rate = in.expect_value(texts::it_was, reading.unit);
  if (reading.has_mb) run.mb_per_sec = read_mb(in);
  return run;
}

struct WorkerLine {
  int rank;
  std::string_view host;
  double value;
};

// "Thread:" rank " @" host " " label number unit. The host is whatever stands between " @" and the last
// " " label, so a processor name with blanks in it still reads whole.
std::optional<WorkerLine> split_worker_line(std::string_view line, std::string_view label,
                                            std::string_view unit) {
  // Take a line of the form P + "3 @node 7 L1.5U", where P is the thread label, L the label and U
  // the unit. The frame P…U is stripped first. The rank runs up to the first " @" and reads 3. The
  // host runs up to the last " " + L and reads "node 7". That leaves "1.5" for the number.
  const std::string_view prefix = texts::thread_label;
  if (line.size() < prefix.size() + unit.size() || line.substr(0, prefix.size()) != prefix ||
      line.substr(line.size() - unit.size()) != unit) {
    return std::nullopt;
  }
  line = line.substr(prefix.size(), line.size() - prefix.size() - unit.size());
  const std::string rank_end = std::string(texts::blank) + texts::at;
  std::size_t rank_length = line.find(rank_end);
  if (rank_length == std::string_view::npos) return std::nullopt;
  // A rank with blanks or a sign is refused by parse_count_text. It is tested together with the
  // host, so either failure gives nullopt.
  auto rank = parse_count_text(line.substr(0, rank_length));
  line.remove_prefix(rank_length + rank_end.size());
  const std::string host_end = std::string(texts::blank) + std::string(label);
  std::size_t host_length = line.rfind(host_end);
  if (!rank || host_length == std::string_view::npos) return std::nullopt;
  auto value = parse_double_text(line.substr(host_length + host_end.size()));
  if (!value) return std::nullopt;
  return WorkerLine{*rank, line.substr(0, host_length), *value};
}

// One of a worker's two lines; the second must name the same host as the first.
WorkerLine read_worker_line(LineCursor& in, int rank, std::optional<std::string_view> host,
                            std::string_view label, std::string_view unit) {
  // The line as the error message shows it. The host reads "<host>" until the worker's first line
  // has named it.
  const std::string expected = "worker " + std::to_string(rank) + "'s line " +
                               quoted(std::string(texts::thread_label) + std::to_string(rank) + texts::blank +
                                      texts::at + std::string(host.value_or("<host>")) + texts::blank +
                                      std::string(label) + "<number>" + std::string(unit));
  auto line = split_worker_line(in.take(expected), label, unit);
  // Refuses a line that does not split, a rank other than the one expected (workers must come in
  // rank order 1, 2, …), or a second line naming another host. reject never returns, so *line is
  // only reached for a line that split.
  if (!line || line->rank != rank || (host && line->host != *host)) in.reject(expected);
  return *line;
}

WorkerRun read_worker(LineCursor& in, int rank, const PhaseReading& reading) {
  WorkerRun worker;
  worker.rank = rank;
  // Taken before the first line is read, so it points at the worker's first line.
  worker.line = in.line_number();
  WorkerLine spent = read_worker_line(in, rank, std::nullopt, reading.worker_spent_label, texts::secs);
  WorkerLine rate = read_worker_line(in, rank, spent.host, texts::it_was, reading.unit);
  worker.host = std::string(spent.host);
  worker.run.seconds = spent.value;
  worker.run.rate = rate.value;
  if (reading.has_mb) worker.run.mb_per_sec = read_mb(in);
  return worker;
}

// Refuses the figure on the line just read when it is not what the lines it is computed from make of it.
void check_stated(LineCursor& in, double stated, const Bounded& computed, std::string_view label,
                  const char* computed_from) {
  // On disagreement, the message gives the computed value in the default six-significant-digit
  // form next to the stated label.
  if (!stated_figure_agrees(stated, computed)) {
    in.reject(quoted(label) + " and " + computed_from + ", " + format_double(computed.value) +
              " to six significant digits");
  }
}

// The mean lines, which the report leaves out when there are no workers.
void read_mean(LineCursor& in, int process_count, const PhaseReading& reading, Phase& phase) {
  // With one process there are no workers, and so no mean lines; mean_rate stays absent.
  if (process_count == 1) return;
  in.expect_empty();
  phase.mean_rate = in.expect_value(reading.mean_label, reading.mean_unit);
  // The mean divides by process_count - 1 because ranks start at 1 and rank 0 has no worker lines.
  // For example, an overall rate of 12 with 4 processes must be stated as a mean of 4.
  check_stated(in, *phase.mean_rate,
               quotient_of(printed_number(phase.overall_rate), exact_number(process_count - 1)),
               reading.mean_label, "the overall rate divided by the number of workers");
  if (reading.has_mb) phase.mean_mb_per_sec = read_mb(in);
}

// From the first worker's lines to the mean, the part that every gathered phase shares.
void read_workers_and_summary(LineCursor& in, int process_count, const PhaseReading& reading, Phase& phase) {
  std::vector<Bounded> worker_rates;
  // Ranks 1 to process_count - 1, one worker each, in order.
  for (int rank = 1; rank < process_count; ++rank) {
    phase.workers.push_back(read_worker(in, rank, reading));
    // Each worker's rate enters the sum check below as printed_number of the figure just read.
    worker_rates.push_back(printed_number(phase.workers.back().run.rate));
  }
  in.expect_empty();
  phase.overall_rate = in.expect_value(reading.overall_label, reading.unit);
  check_stated(in, phase.overall_rate, sum_of(worker_rates), reading.overall_label,
               "the sum of the workers' rates");
  // After an MB/sec line, one more empty line comes before the improvement.
  if (reading.has_mb) {
    phase.overall_mb_per_sec = read_mb(in);
    in.expect_empty();
  }
  phase.improvement = in.expect_value(texts::improvements, texts::times);
  // phase.single is present here: both callers read the single-thread run before they reach this
  // function.
  check_stated(in, *phase.improvement,
               quotient_of(printed_number(phase.overall_rate), printed_number(phase.single->rate)),
               texts::improvements, "the overall rate divided by the single-thread rate");
  read_mean(in, process_count, reading, phase);
}

void read_empties(LineCursor& in, int count) {
  for (int i = 0; i < count; ++i) in.expect_empty();
}

// processors_lite: phase after phase; a phase without a single-thread run (Effective Frequency) shows the
// workers only in total, the others their single-thread run and then every worker.
void read_phase_by_phase(LineCursor& in, Stream stream, const layout::ProgramLayout& program,
                         Report& report) {
  // Each layout row sets how many empty lines come before and after its phase.
  for (int index = 0; index < program.phase_count; ++index) {
    const layout::PhaseLayout& row = program.phases[index];
    const PhaseReading reading = reading_of(row, stream);
    Phase phase = start_phase(reading);
    read_empties(in, row.empty_lines_before);
    in.expect_text(reading.heading);
    // With a single run, the phase reads: announcement, the run, two empty lines, the multi-thread
    // notice, then the workers and summary. Without one, it reads an empty line, the overall rate
    // and the mean. Such a phase has no workers, no improvement and no sum check.
    if (row.single_run) {
      in.expect_text(texts::single_announcement);
      phase.single = read_single_run(in, reading);
      in.expect_empty();
      in.expect_empty();
      in.expect_text(texts::multi_enabled);
      read_workers_and_summary(in, report.process_count, reading, phase);
    } else {
      in.expect_empty();
      phase.overall_rate = in.expect_value(reading.overall_label, reading.unit);
      read_mean(in, report.process_count, reading, phase);
    }
    read_empties(in, row.empty_lines_after);
    report.phases.push_back(phase);
  }
}

// memory_lite: all single-thread runs in one block, then the gathered phases.
void read_single_runs_first(LineCursor& in, Stream stream, const layout::ProgramLayout& program,
                            Report& report) {
  // The first pass creates every Phase with its single run. The second pass completes the same
  // Phases by index, so both passes must walk the table in the same order.
  in.expect_text(texts::single_announcement);
  in.expect_empty();
  for (int index = 0; index < program.phase_count; ++index) {
    const PhaseReading reading = reading_of(program.phases[index], stream);
    Phase phase = start_phase(reading);
    in.expect_text(reading.heading);
    phase.single = read_single_run(in, reading);
    in.expect_empty();
    report.phases.push_back(phase);
  }
  in.expect_empty();

  for (int index = 0; index < program.phase_count; ++index) {
    const layout::PhaseLayout& row = program.phases[index];
    const PhaseReading reading = reading_of(row, stream);
    read_empties(in, row.empty_lines_before);
    in.expect_text(texts::multi_enabled);
    in.expect_empty();
    in.expect_text(reading.heading);
    // The index matches the Phase that the first pass pushed for this row.
    read_workers_and_summary(in, report.process_count, reading,
                             report.phases[static_cast<std::size_t>(index)]);
    read_empties(in, row.empty_lines_after);
  }
}

// The programs lite_report reads, each with its layout.
struct ProgramReading {
  // Refers to the layout table itself, which outlives every reading.
  Program program;
  const layout::ProgramLayout& table;
};

// Titles are tried in this order, and the first whose title for the stream matches is taken.
const ProgramReading readable_programs[] = {{Program::processors_lite, layout::processors_lite},
                                            {Program::memory_lite, layout::memory_lite}};

std::string_view title_of(const ProgramReading& reading, Stream stream) {
  return reading.table.title.on(stream);
}

const ProgramReading& read_title(LineCursor& in, Stream stream) {
  const std::string expected = "the title line of processors_lite or memory_lite";
  std::string_view title = in.take(expected);
  for (const ProgramReading& reading : readable_programs) {
    if (title == title_of(reading, stream)) return reading;
  }
  // No title matched, so the error quotes the title line itself.
  in.reject(expected);
}

int read_process_count(LineCursor& in) {
  // At least one process is required, so the worker loops may run zero times but never a negative
  // count.
  int count = in.expect_count(texts::threads, 1);
  in.expect_empty();
  return count;
}

// The console's closing: the path of the result file, which spans one line more than the newlines its
// name holds, then a fixed tail that begins with an empty line (a path line is never empty).
std::string read_console_closing(LineCursor& in, const ProgramReading& reading) {
  // The empty-line counts around the path differ by program and come from its layout.
  read_empties(in, reading.table.closing.console_empty_lines_before);
  const std::string expected = quoted(texts::saved_at) + " and the result file's path";
  std::string_view first = in.take(expected);
  if (first.substr(0, std::strlen(texts::saved_at)) != texts::saved_at) in.reject(expected);
  // The path begins right after the "saved at" text on the same line. A name holding newlines,
  // such as the date field, continues on further lines; these are joined back with "\n" up to the
  // first empty line, where the fixed tail starts.
  std::string path(first.substr(std::strlen(texts::saved_at)));
  while (!in.at_end() && !in.peek().empty()) path += "\n" + std::string(in.take(expected));
  read_empties(in, reading.table.closing.console_empty_lines_after);
  in.expect_text(texts::press_enter);
  return path;
}

}  // namespace

Report parse_report(std::string_view text, const std::string& source) {
  LineCursor in(text, source);
  Report report;
  report.source = source;
  // An empty first line marks a console log. An empty text reads as a result file and fails at its
  // title.
  report.stream = (!in.at_end() && in.peek().empty()) ? Stream::console_log : Stream::result_file;
  // Consumes that leading empty line, so the title comes next in both streams.
  if (report.stream == Stream::console_log) in.expect_empty();
  const ProgramReading& reading = read_title(in, report.stream);
  report.program = reading.program;
  report.title = std::string(title_of(reading, report.stream));
  if (report.stream == Stream::console_log) {
    // Only a console log has the notice and support lines after the title, followed by a
    // program-specific gap.
    in.expect_text(texts::notice);
    in.expect_text(std::string(texts::support_label) + texts::support_contact);
    read_empties(in, reading.table.banner_gap);
  } else {
    in.expect_empty();
  }
  report.process_count = read_process_count(in);
  if (reading.table.form == layout::PlanForm::phase_by_phase) {
    read_phase_by_phase(in, report.stream, reading.table, report);
  } else {
    read_single_runs_first(in, report.stream, reading.table, report);
  }
  // A result file's metadata come from its own name. A console log's metadata come from the base
  // name of the path it says it saved to.
  std::string file_name(base_name(source));
  if (report.stream == Stream::console_log) {
    file_name = std::string(base_name(read_console_closing(in, reading)));
  } else {
    read_empties(in, reading.table.closing.file_empty_lines);
  }
  // Nothing may follow the closing lines.
  in.expect_end();
  // The name is read only after the whole text has parsed; a name that does not fit the pattern is
  // no error, its fields are just absent.
  report.name_info = read_name_info(file_name, reading.table.result_file_pattern);
  return report;
}

Report read_report_file(const std::string& path) { return parse_report(read_input_file(path).text, path); }

const char* program_name(Program program) {
  // Every value other than processors_lite reads as memory_lite.
  return program == Program::processors_lite ? "processors_lite" : "memory_lite";
}

const char* stream_name(Stream stream) {
  // Every value other than console_log reads as result_file.
  return stream == Stream::console_log ? "console_log" : "result_file";
}

}  // namespace lite_report
