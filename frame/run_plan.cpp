// A program's phases in the order its form gives, on the coordinator and on the workers.
#include <cstring>
#include <iostream>

#include "frame/bench_frame.h"

namespace frame {

namespace {

// Phases with a single-thread run use the four-message exchange; the others, whose workers are reported
// only in total, the two-message one.
Exchange exchange_of(const PhaseLayout& phase) {
  return phase.single_run ? Exchange::four_messages : Exchange::two_messages;
}

// A phase's joined row: its layout and its runs.
struct PlannedPhase {
  const PhaseLayout& layout;
  const PhaseRuns& runs;
};

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// The one row of `plan` for the layout phase `phase`, with both runs that the phase needs.
const PhaseRuns& runs_of(const PhaseLayout& phase, const std::vector<PhaseRuns>& plan) {
  const PhaseRuns* found = nullptr;
  for (const PhaseRuns& runs : plan) {
    if (std::strcmp(runs.key, phase.key) != 0) continue;
    if (found != nullptr)
      throw PlanMismatch("the plan gives the runs of phase " + quoted(phase.key) + " twice");
    found = &runs;
  }
  if (found == nullptr) throw PlanMismatch("the plan has no runs for phase " + quoted(phase.key));
  if (!found->worker) throw PlanMismatch("phase " + quoted(phase.key) + " has no worker run");
  if (phase.single_run && !found->single) {
    throw PlanMismatch("phase " + quoted(phase.key) +
                       " has a single-thread run in the layout but none in the plan");
  }
  if (!phase.single_run && found->single) {
    throw PlanMismatch("phase " + quoted(phase.key) +
                       " has no single-thread run in the layout, but one in the plan");
  }
  return *found;
}

// Every row of `plan` names a phase of the layout.
void check_every_row_known(const ProgramLayout& program, const std::vector<PhaseRuns>& plan) {
  for (const PhaseRuns& runs : plan) {
    bool known = false;
    for (int index = 0; index < program.phase_count; ++index) {
      known = known || std::strcmp(runs.key, program.phases[index].key) == 0;
    }
    if (!known) {
      throw PlanMismatch("the plan has runs for " + quoted(runs.key) + ", which " + program.name +
                         "'s layout has no phase of");
    }
  }
}

// A worker's run of one phase and its messages; ranks beyond the cap only enter the barriers.
void worker_phase(const Run& run, const PlannedPhase& phase) {
  if (run.sits_out()) return;
  const SecondsAndRate timing = phase.runs.worker(run);
  send_results(run, timing, exchange_of(phase.layout));
}

// The coordinator's gather of one phase: "Multi-Thread Enabled:" (or, for a phase the workers alone run,
// the heading), each worker's lines as it arrives, and the summary.
void gather_phase(const Run& run, ReportWriter& report, const PhaseLayout& phase,
                  const SecondsAndRate* single) {
  if (!phase.single_run) {
    report.line(phase.heading);
  } else if (run.program.form == layout::PlanForm::single_runs_first) {
    // The single-thread runs stood apart, so the heading is repeated.
    report.line(texts::multi_enabled);
    report.empty();
    report.line(phase.heading);
  } else {
    report.empty();
    report.line(texts::multi_enabled);
  }
  const std::vector<WorkerResult> workers = gather_results(
      run, exchange_of(phase), [&](const WorkerResult& worker) { worker_lines(report, phase, worker); });
  summary_lines(report, phase, run.counted(), workers, single);
  report.empty_lines(phase.empty_lines_after);
}

// processors_lite's form: each phase with a single-thread run is framed by two barriers, the coordinator
// running it alone between them; then the workers run it together while the coordinator gathers.
void run_phase_by_phase(const Run& run, ReportWriter& report, const std::vector<PlannedPhase>& phases) {
  for (const PlannedPhase& phase : phases) {
    SecondsAndRate single{};
    if (phase.layout.single_run) {
      barrier();
      if (run.is_coordinator()) {
        report.empty_lines(phase.layout.empty_lines_before);
        report.line(phase.layout.heading);
        report.line(texts::single_announcement);
        single = phase.runs.single(run);
        single_result_lines(report, phase.layout, single);
        report.empty();
      }
      barrier();
    } else if (run.is_coordinator()) {
      report.empty_lines(phase.layout.empty_lines_before);
    }
    if (run.is_coordinator()) {
      gather_phase(run, report, phase.layout, phase.layout.single_run ? &single : nullptr);
    } else {
      worker_phase(run, phase);
    }
  }
}

// memory_lite's form: the coordinator runs every phase alone, back to back, while the workers run the
// first; then it gathers phase after phase, a barrier before each but the first.
void run_single_runs_first(const Run& run, ReportWriter& report, const std::vector<PlannedPhase>& phases) {
  std::vector<SecondsAndRate> singles;
  if (run.is_coordinator()) {
    report.line(texts::single_announcement);
    report.empty();
    for (const PlannedPhase& phase : phases) {
      if (!phase.runs.heading_after_single_run) report.line(phase.layout.heading);
      singles.push_back(phase.runs.single(run));
      if (phase.runs.heading_after_single_run) report.line(phase.layout.heading);
      single_result_lines(report, phase.layout, singles.back());
      report.empty();
    }
    report.empty();
  }
  for (std::size_t index = 0; index < phases.size(); ++index) {
    if (index > 0) barrier();
    if (run.is_coordinator()) {
      report.empty_lines(phases[index].layout.empty_lines_before);
      gather_phase(run, report, phases[index].layout, &singles[index]);
    } else {
      worker_phase(run, phases[index]);
    }
  }
}

// The plan's rows joined to the layout's phases, in the layout's order.
std::vector<PlannedPhase> planned_phases(const ProgramLayout& program, const std::vector<PhaseRuns>& plan) {
  const std::vector<const PhaseRuns*> joined = join_plan(program, plan);
  std::vector<PlannedPhase> phases;
  for (std::size_t index = 0; index < joined.size(); ++index) {
    phases.push_back({program.phases[index], *joined[index]});
  }
  return phases;
}

}  // namespace

std::vector<const PhaseRuns*> join_plan(const ProgramLayout& program, const std::vector<PhaseRuns>& plan) {
  check_every_row_known(program, plan);
  std::vector<const PhaseRuns*> joined;
  for (int index = 0; index < program.phase_count; ++index) {
    joined.push_back(&runs_of(program.phases[index], plan));
  }
  return joined;
}

int run_plan(const Run& run, const std::vector<PhaseRuns>& plan) {
  std::vector<PlannedPhase> phases;
  try {
    phases = planned_phases(run.program, plan);
  } catch (const PlanMismatch& mismatch) {
    // Every rank finds the same mismatch before any message, so all leave together.
    if (run.is_coordinator()) std::cerr << run.program_name << ": " << mismatch.what() << std::endl;
    frame_finish();
    return 1;
  }
  Output output;
  if (run.is_coordinator()) {
    open_result_file(run, output);
    write_banner(run, output);
  }
  if (run.program.form == layout::PlanForm::phase_by_phase) {
    run_phase_by_phase(run, output.report, phases);
  } else {
    run_single_runs_first(run, output.report, phases);
  }
  if (run.is_coordinator()) {
    write_closing(run, output);
    wait_for_enter();
  }
  frame_finish();
  return output.report.file_failed() ? 1 : 0;
}

}  // namespace frame
