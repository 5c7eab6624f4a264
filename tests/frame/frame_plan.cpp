// A plan over the run frame whose kernels only sleep: each worker sleeps the longer the lower its rank, so
// the later ranks finish first and the coordinator must still report in rank order.
//   frame_plan processors|memory [mismatched]   (the closing layout; a plan whose key the layout lacks)
#include <time.h>

#include <cerrno>
#include <cstring>

#include "frame/bench_frame.h"

namespace {

// Sleeps at least `milliseconds`: a sleep that a signal cut short goes on for the rest.
void sleep_milliseconds(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

constexpr layout::PhaseLayout sleeping[] = {{"sleeping", "Sleeping.", layout::millions, true,
                                             layout::both(texts::system_spent), texts::overall_It_was,
                                             layout::both(texts::millions_executions), 0, 0, 0}};

constexpr layout::ProgramLayout plan_with_closing(const layout::ClosingLayout& closing) {
  return {"frame_plan",
          {"Frame plan console title", "Frame plan file title"},
          2,
          "results_frame_plan @ %s time %s @ %s.txt",
          layout::PlanForm::phase_by_phase,
          sleeping,
          1,
          closing,
          1000};
}

constexpr layout::ProgramLayout processors_closing = plan_with_closing(layout::processors_lite.closing);
constexpr layout::ProgramLayout memory_closing = plan_with_closing(layout::memory_lite.closing);

frame::SecondsAndRate sleeping_single(const frame::Run& run) {
  return frame::time_run(run, [] { sleep_milliseconds(10); });
}

frame::SecondsAndRate sleeping_worker(const frame::Run& run) {
  return frame::time_run(run, [&] { sleep_milliseconds(60L * (run.nproc - run.iproc)); });
}

}  // namespace

int main(int argc, char** argv) {
  const bool memory = argc > 1 && std::strcmp(argv[1], "memory") == 0;
  const bool mismatched = argc > 2 && std::strcmp(argv[2], "mismatched") == 0;
  const layout::ProgramLayout& program = memory ? memory_closing : processors_closing;
  const frame::Run run = frame::frame_start(&argc, &argv, program, 1000, frame::max_processes);
  return frame::run_plan(run, {{mismatched ? "sleepin" : "sleeping", sleeping_single, sleeping_worker}});
}
