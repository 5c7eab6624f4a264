// The run frame shared by processors_lite and memory_lite: MPI start-up and shut-down, the result file,
// the banner and the closing, the timing of a run, the exchange of the workers' numbers with the
// coordinator, and the report blocks with their statistics. A program's plan is its layout table (see
// report_layout.h) and one pair of timed runs per phase; `run_plan` runs them in the program's order.
#pragma once

#include <mpi.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "frame/report.h"
#include "frame/report_layout.h"

namespace frame {

using layout::PhaseLayout;
using layout::ProgramLayout;

inline constexpr int max_processes = 512;  // the most processes a shipped program counts
inline constexpr int name_room = 256;      // the longest processor name the MPI library gives
static_assert(MPI_MAX_PROCESSOR_NAME <= name_room, "a processor name must fit the name buffer");

// One process's run: who it is, what it runs, and (on the coordinator) where its report goes. Made once by
// `frame_start` and passed along to every operation of the frame.
struct Run {
  Run(const ProgramLayout& program, int cap, double rate_count, std::string program_name,
      std::string working_directory, int nproc, int iproc, std::string proc_name);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const ProgramLayout& program;
  const int cap;                  // the most processes the coordinator counts (max_processes when shipped)
  const double rate_count;        // executions behind every rate: one kernel run's iterations
  const std::string program_name;       // for messages on standard error
  const std::string working_directory;  // captured before MPI starts; "." when it was not available
  const int nproc;                // the true process count
  const int iproc;                // this process's rank; 0 is the coordinator
  const std::string proc_name;

  // The coordinator's result file and its report on the console and in that file.
  std::string resultfile;
  std::ofstream fout;
  Report report{std::cout, fout};

  // The process count the report shows and every array message carries: at most the cap.
  int counted() const { return std::min(nproc, cap); }
  bool is_coordinator() const { return iproc == 0; }
  // Ranks at or above the cap run no workload and send nothing; they only enter the barriers.
  bool sits_out() const { return iproc >= cap; }
};

// The seconds one timed run took and its rate (executions per second).
struct Timing {
  double seconds;
  double rate;
};

// One worker's numbers as the coordinator received them, with the rank the worker stated.
struct WorkerResult {
  int rank;
  std::string name;
  Timing timing;
};

// The two forms of a worker's exchange: rates and seconds, or those followed by its name and rank array.
enum class Exchange { two_messages, four_messages };

// ---- Operations --------------------------------------------------------------------------------------
// Joins the MPI run and learns who this process is.
Run frame_start(int* argc, char*** argv, const ProgramLayout& program, int cap, double rate_count);
void open_result_file(Run& run);
// Prints the banner with the capped count; says on standard error when ranks sit out.
void write_banner(Run& run);
// Waits in a barrier without spinning, so that a waiting rank leaves the processor to a measuring one.
void barrier();

// Only the kernel lies between the two clock readings.
template <class Kernel>
Timing time_run(const Run& run, Kernel&& kernel) {
  const double start = MPI_Wtime();
  kernel();
  const double end = MPI_Wtime();
  const double seconds = end - start;
  return {seconds, run.rate_count / seconds};
}

// The run's point-to-point messages, waited for without spinning. A send returns once its buffer may be
// reused; a receive takes at most `count` elements from `source` and returns their status.
void send_quietly(const void* buffer, int count, MPI_Datatype type, int destination);
MPI_Status receive_quietly(void* buffer, int count, MPI_Datatype type, int source);

void send_results(const Run& run, const Timing& timing, Exchange form);

// Receives every worker's messages in rank order and returns their numbers; in the four-message form
// `arrived` is called with each worker's numbers before the coordinator turns to the next worker.
std::vector<WorkerResult> gather_results(const Run& run, Exchange form,
                                         const std::function<void(const WorkerResult&)>& arrived);

void write_closing(Run& run);
void wait_for_enter();
// Leaves the MPI run; returns the process's exit status (non-zero when the results could not be saved).
int frame_finish(const Run& run);

// ---- Statistics --------------------------------------------------------------------------------------
double overall_rate(const std::vector<WorkerResult>& workers);  // the rates added in rank order
double improvement_ratio(double overall, double single_rate);
double mean_per_worker(double overall, int process_count);  // overall ÷ (N − 1)
bool has_workers(int process_count);                        // N is not 1
double megabytes_per_second(double rate, double bytes_per_execution);

// ---- Report blocks -----------------------------------------------------------------------------------
// Writes "Thread:" rank " " "@" name " " on `out`.
void put_worker_prefix(std::ostream& out, int rank, const std::string& name);
// A single-thread run's seconds and rate lines (and MB/sec line), as one group.
void single_result_lines(Run& run, const PhaseLayout& phase, const Timing& timing);
// A worker's two lines (and MB/sec line), as one group.
void worker_lines(Run& run, const PhaseLayout& phase, const WorkerResult& worker);
// The overall rate, the improvement over `single` (when the phase has a single-thread run) and the average.
void summary_lines(Run& run, const PhaseLayout& phase, const std::vector<WorkerResult>& workers,
                   const Timing* single);

// ---- Plans -------------------------------------------------------------------------------------------
// A phase's timed runs. Each prepares what its kernel needs, then returns `time_run` of the kernel.
struct PhaseRuns {
  std::function<Timing(const Run&)> single;  // empty where the workers alone run the phase
  std::function<Timing(const Run&)> worker;
  bool heading_after_single_run = false;     // single-runs-first form: the heading follows the run
};

// Runs a program: the banner, the phases of its layout with `runs` (one per phase, in the same order)
// in the program's form, and the closing. Returns the process's exit status.
int run_plan(Run& run, const std::vector<PhaseRuns>& runs);

}  // namespace frame
