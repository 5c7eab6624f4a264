// The report blocks of a phase and the statistics they show.
#include "frame/bench_frame.h"

namespace frame {

double improvement_ratio(double overall, double single_rate) { return overall / single_rate; }

double mean_per_worker(double overall) { return overall / static_cast<double>(nproc - 1); }

bool has_workers() { return nproc != 1; }

void put_worker_prefix(std::ostream& out, int rank, const std::string& name) {
  out << texts::thread_label << rank << texts::blank << texts::at << name << texts::blank;
}

WorkerReport worker_line_pair(const RateUnit& unit) {
  return [unit](int rank, const std::string& name, double spent, double rate) {
    report().group([&](std::ostream& out, Stream) {
      put_worker_prefix(out, rank, name);
      put_line(out, texts::system_spent, spent, texts::secs);
      put_worker_prefix(out, rank, name);
      put_line(out, texts::it_was, unit.scale(rate), unit.text);
    });
  };
}

void single_result_lines(const PhaseStore& phase, const RateUnit& unit) {
  const Slot& s = phase.single;
  report().group([&](std::ostream& out, Stream) {
    put_line(out, texts::system_spent, s.spent_single, texts::secs);
    put_line(out, texts::it_was, unit.scale(s.result_single), unit.text);
  });
}

void average_lines(double mean, const RateUnit& unit) {
  report().group([&](std::ostream& out, Stream stream) {
    put_line(out);
    put_line(out, stream == Stream::console ? texts::average_console : texts::average_file,
             unit.scale(mean), unit.text);
  });
}

void multi_thread_block(const PhaseStore& phase, NameTable& names, const RateUnit& unit) {
  report().empty();
  report().line(texts::multi_enabled);
  gather_results(phase, Exchange::four_messages, &names, worker_line_pair(unit));
  report().group([&](std::ostream& out, Stream) {
    put_line(out);
    put_line(out, texts::overall_It_was, unit.scale(phase.results_overall), unit.text);
  });
  phase.results_f = improvement_ratio(phase.results_overall, phase.single.result_single);
  report().line(texts::improvements, phase.results_f, texts::times);
  if (has_workers()) {
    phase.results_mean = mean_per_worker(phase.results_overall);
    average_lines(phase.results_mean, unit);
  }
}

void aggregate_block(const PhaseStore& phase, const char* heading, const RateUnit& unit) {
  report().line(heading);
  gather_results(phase, Exchange::two_messages, nullptr, nullptr);
  report().empty();
  report().line(texts::overall_effective, unit.scale(phase.results_overall), unit.text);
  if (has_workers()) {
    phase.results_mean = mean_per_worker(phase.results_overall);
    average_lines(phase.results_mean, unit);
  }
  report().empty();
}

}  // namespace frame
