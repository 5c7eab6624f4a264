// The report lines of a phase and the statistics they show.
#include "frame/bench_frame.h"

namespace frame {

double overall_rate(const std::vector<WorkerResult>& workers) {
  double overall = 0;
  for (const WorkerResult& worker : workers) overall += worker.timing.rate;
  return overall;
}

// How many times the workers' summed rate exceeds the coordinator's lone rate; for example, a sum
// of 400 against 100 gives 4.
double improvement_ratio(double overall, double single_rate) { return overall / single_rate; }

// Rank 0 runs nothing in the workers' share, so the sum is split over process_count - 1. For
// example, 300 with four processes gives 100. With one process this would divide by zero, so
// summary_lines calls it only when has_workers holds.
double mean_per_worker(double overall, int process_count) {
  return overall / static_cast<double>(process_count - 1);
}

bool has_workers(int process_count) { return process_count != 1; }

// Two divisions by 1024 turn bytes into mebibytes; for example, 1024 executions per second of 1024
// bytes each gives 1.
double megabytes_per_second(double rate, double bytes_per_execution) {
  return rate * bytes_per_execution / 1024 / 1024;
}

namespace {

// The phase's unit and, where the phase moves bytes, the "Conventionally, it was: " line after it.
void put_rate_tail(std::ostream& out, const PhaseLayout& phase, const char* unit_text, double rate) {
  out << phase.unit.scale(rate) << unit_text << std::endl;
  // Phases that move no bytes have bytes_per_execution 0 and get no second line.
  if (phase.bytes_per_execution != 0) {
    put_line(out, texts::conventionally, megabytes_per_second(rate, phase.bytes_per_execution),
             texts::mb_per_sec);
  }
}

}  // namespace

void put_worker_prefix(std::ostream& out, int rank, const std::string& host) {
  out << texts::thread_label << rank << texts::blank << texts::at << host << texts::blank;
}

void single_result_lines(ReportWriter& report, const PhaseLayout& phase, const SecondsAndRate& timing) {
  report.group([&](std::ostream& out, Stream) {
    put_line(out, texts::system_spent, timing.seconds, texts::secs);
    out << texts::it_was;
    put_rate_tail(out, phase, phase.unit.text, timing.rate);
  });
}

void worker_lines(ReportWriter& report, const PhaseLayout& phase, const WorkerResult& worker) {
  report.group([&](std::ostream& out, Stream stream) {
    put_worker_prefix(out, worker.rank, worker.host);
    put_line(out, phase.worker_spent.on(stream), worker.timing.seconds, texts::secs);
    // The prefix is repeated so that the rate line also names its rank and host.
    put_worker_prefix(out, worker.rank, worker.host);
    out << texts::it_was;
    put_rate_tail(out, phase, phase.unit.text, worker.timing.rate);
  });
}

void summary_lines(ReportWriter& report, const PhaseLayout& phase, int process_count,
                   const std::vector<WorkerResult>& workers, const SecondsAndRate* single) {
  // Summed once, outside the group, so the console and the result file show the same overall
  // figure.
  const double overall = overall_rate(workers);
  report.group([&](std::ostream& out, Stream) {
    put_line(out);
    out << phase.overall_label;
    put_rate_tail(out, phase, phase.unit.text, overall);
  });
  // The extra blank line follows only the two-line form of the overall rate.
  if (phase.bytes_per_execution != 0) report.empty();
  if (single != nullptr) {
    report.line(texts::improvements, improvement_ratio(overall, single->rate), texts::times);
  }
  if (has_workers(process_count)) {
    const double mean = mean_per_worker(overall, process_count);
    report.group([&](std::ostream& out, Stream stream) {
      put_line(out);
      out << layout::average_label.on(stream);
      put_rate_tail(out, phase, phase.average_unit.on(stream), mean);
    });
  }
}

}  // namespace frame
