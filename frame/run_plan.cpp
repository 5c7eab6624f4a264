// A program's phases in the order its form gives, on the coordinator and on the workers.
#include <cassert>

#include "frame/bench_frame.h"

namespace frame {

namespace {

// Phases with a single-thread run use the four-message exchange; the others, whose workers are reported
// only in total, the two-message one.
Exchange exchange_of(const PhaseLayout& phase) {
  return phase.single_run ? Exchange::four_messages : Exchange::two_messages;
}

// A worker's run of one phase and its messages; ranks beyond the cap only enter the barriers.
void worker_phase(const Run& run, const PhaseLayout& phase, const PhaseRuns& runs) {
  if (run.sits_out()) return;
  const Timing timing = runs.worker(run);
  send_results(run, timing, exchange_of(phase));
}

// The coordinator's gather of one phase: "Multi-Thread Enabled:" (or, for a phase the workers alone run,
// the heading), each worker's lines as it arrives, and the summary.
void gather_phase(Run& run, const PhaseLayout& phase, const Timing* single) {
  if (!phase.single_run) {
    run.report.line(phase.heading);
  } else if (run.program.form == layout::PlanForm::single_runs_first) {
    // The single-thread runs stood apart, so the heading is repeated.
    run.report.line(texts::multi_enabled);
    run.report.empty();
    run.report.line(phase.heading);
  } else {
    run.report.empty();
    run.report.line(texts::multi_enabled);
  }
  const std::vector<WorkerResult> workers = gather_results(
      run, exchange_of(phase), [&](const WorkerResult& worker) { worker_lines(run, phase, worker); });
  summary_lines(run, phase, workers, single);
  run.report.empty_lines(phase.empty_lines_after);
}

// processors_lite's form: each phase with a single-thread run is framed by two barriers, the coordinator
// running it alone between them; then the workers run it together while the coordinator gathers.
void run_phase_by_phase(Run& run, const std::vector<PhaseRuns>& runs) {
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const PhaseLayout& phase = run.program.phases[index];
    Timing single{};
    if (phase.single_run) {
      barrier();
      if (run.is_coordinator()) {
        run.report.empty_lines(phase.empty_lines_before);
        run.report.line(phase.heading);
        run.report.line(texts::single_announcement);
        single = runs[index].single(run);
        single_result_lines(run, phase, single);
        run.report.empty();
      }
      barrier();
    } else if (run.is_coordinator()) {
      run.report.empty_lines(phase.empty_lines_before);
    }
    if (run.is_coordinator()) {
      gather_phase(run, phase, phase.single_run ? &single : nullptr);
    } else {
      worker_phase(run, phase, runs[index]);
    }
  }
}

// memory_lite's form: the coordinator runs every phase alone, back to back, while the workers run the
// first; then it gathers phase after phase, a barrier before each but the first.
void run_single_runs_first(Run& run, const std::vector<PhaseRuns>& runs) {
  std::vector<Timing> singles;
  if (run.is_coordinator()) {
    run.report.line(texts::single_announcement);
    run.report.empty();
    for (std::size_t index = 0; index < runs.size(); ++index) {
      const PhaseLayout& phase = run.program.phases[index];
      if (!runs[index].heading_after_single_run) run.report.line(phase.heading);
      singles.push_back(runs[index].single(run));
      if (runs[index].heading_after_single_run) run.report.line(phase.heading);
      single_result_lines(run, phase, singles.back());
      run.report.empty();
    }
    run.report.empty();
  }
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const PhaseLayout& phase = run.program.phases[index];
    if (index > 0) barrier();
    if (run.is_coordinator()) {
      run.report.empty_lines(phase.empty_lines_before);
      gather_phase(run, phase, &singles[index]);
    } else {
      worker_phase(run, phase, runs[index]);
    }
  }
}

}  // namespace

int run_plan(Run& run, const std::vector<PhaseRuns>& runs) {
  assert(static_cast<int>(runs.size()) == run.program.phase_count);
  if (run.is_coordinator()) {
    open_result_file(run);
    write_banner(run);
  }
  if (run.program.form == layout::PlanForm::phase_by_phase) {
    run_phase_by_phase(run, runs);
  } else {
    run_single_runs_first(run, runs);
  }
  if (run.is_coordinator()) {
    write_closing(run);
    wait_for_enter();
  }
  return frame_finish(run);
}

}  // namespace frame
