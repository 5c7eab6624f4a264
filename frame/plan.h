// What a program's plan sees of the run frame: who the process is (`Run`), how a timed run is timed
// (`time_run`), the table of a phase's runs (`PhaseRuns`), and the three calls that start a run, run the
// plan and end the whole run at once. The plan includes nothing of MPI: the frame alone calls it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "layout/report_layout.h"

namespace frame {

using layout::PhaseLayout;
using layout::ProgramLayout;

inline constexpr int max_processes = 512;  // the most processes a shipped program counts

// One process's run: who it is and what it runs. Made once by `frame_start`, never changed, and passed
// along to every operation of the frame and to the plan's timed runs.
struct Run {
  const ProgramLayout& program;
  const std::uint64_t iterations;  // of every kernel run; the executions behind every rate
  const int cap;                   // the most processes the coordinator counts (max_processes when shipped)
  const std::string program_name;  // for messages on standard error
  const std::string working_directory;  // captured before MPI starts; "." when it was not available
  const int nproc;                      // the true process count
  const int iproc;                      // this process's rank; 0 is the coordinator
  const std::string host;               // the processor name the MPI library gives this process

  // The process count the report shows and every array message carries: at most the cap.
  int counted() const { return std::min(nproc, cap); }
  bool is_coordinator() const { return iproc == 0; }
  // Ranks at or above the cap run no workload and send nothing; they only enter the barriers.
  bool sits_out() const { return iproc >= cap; }
};

// The seconds one timed run took and its rate (executions per second).
struct SecondsAndRate {
  double seconds;
  double rate;
};

// A phase's timed runs, named by the phase's key in the layout table. Each prepares what its kernel needs
// from the run (the iterations, the counted processes, the rank), then returns `time_run` of the kernel.
struct PhaseRuns {
  const char* key;
  std::function<SecondsAndRate(const Run&)> single;  // empty where the workers alone run the phase
  std::function<SecondsAndRate(const Run&)> worker;
  bool heading_after_single_run = false;  // single-runs-first form: the heading follows the run
};

// Joins the MPI run and learns who this process is.
Run frame_start(int* argc, char*** argv, const ProgramLayout& program, std::uint64_t iterations, int cap);

// The run's clock in seconds; `time_run` reads it on each side of the kernel.
double clock_reading();

// Only the kernel lies between the two clock readings.
template <class Kernel>
SecondsAndRate time_run(const Run& run, Kernel&& kernel) {
  const double start = clock_reading();
  kernel();
  const double end = clock_reading();
  const double seconds = end - start;
  return {seconds, static_cast<double>(run.iterations) / seconds};
}

// Runs a program: checks that `plan` fits the layout (and otherwise says why on the coordinator's standard
// error and ends with status 1 before the banner), then the banner, the phases in the program's form and the
// closing. Returns the process's exit status (1 also when the results could not be saved).
int run_plan(const Run& run, const std::vector<PhaseRuns>& plan);

// Ends every process of the run with `status`, for a process that cannot go on and whose peers would
// otherwise wait for it.
void end_whole_run(int status);

}  // namespace frame
