// The run frame's inside, shared by its own files and its tests: MPI start-up and shut-down, the result
// file, the banner and the closing, the exchange of the workers' numbers with the coordinator, and the
// report blocks with their statistics. Plans see only frame/plan.h: a program's plan is its layout table
// (see layout/report_layout.h) and one pair of timed runs per phase; `run_plan` runs them in the
// program's order.
#pragma once

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/plan.h"
#include "frame/report_writer.h"
#include "layout/report_layout.h"

namespace frame {

inline constexpr int name_room = 256;  // the longest processor name the MPI library gives
static_assert(MPI_MAX_PROCESSOR_NAME <= name_room, "a processor name must fit the name buffer");

// The coordinator's output: its result file and its report on the console and in that file. The report
// holds the file stream, so the output stays where it was made.
struct Output {
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string resultfile;
  std::ofstream fout;
  ReportWriter report{std::cout, fout};
};

// One worker's numbers as the coordinator received them, with the rank the worker stated.
struct WorkerResult {
  int rank;
  std::string host;
  SecondsAndRate timing;
};

// The two forms of a worker's exchange: rates and seconds, or those followed by its name and rank array.
enum class Exchange { two_messages, four_messages };

// ---- Operations --------------------------------------------------------------------------------------
void open_result_file(const Run& run, Output& output);
// Prints the banner with the capped count; says on standard error when ranks sit out.
void write_banner(const Run& run, Output& output);
// Waits in a barrier without spinning, so that a waiting rank leaves the processor to a measuring one.
void barrier();

// The run's point-to-point messages, waited for without spinning. A send returns once its buffer may be
// reused; a receive takes at most `count` elements from `source` and returns their status.
void send_quietly(const void* buffer, int count, MPI_Datatype type, int destination);
MPI_Status receive_quietly(void* buffer, int count, MPI_Datatype type, int source);

void send_results(const Run& run, const SecondsAndRate& timing, Exchange form);

// Receives every worker's messages in rank order and returns their numbers; in the four-message form
// `arrived` is called with each worker's numbers before the coordinator turns to the next worker.
std::vector<WorkerResult> gather_results(const Run& run, Exchange form,
                                         const std::function<void(const WorkerResult&)>& arrived);

void write_closing(const Run& run, Output& output);
void wait_for_enter();
// Leaves the MPI run, every rank together.
void frame_finish();

// ---- Statistics --------------------------------------------------------------------------------------
double overall_rate(const std::vector<WorkerResult>& workers);  // the rates added in rank order
double improvement_ratio(double overall, double single_rate);
double mean_per_worker(double overall, int process_count);  // overall ÷ (N − 1)
bool has_workers(int process_count);                        // N is not 1
double megabytes_per_second(double rate, double bytes_per_execution);

// ---- Report blocks -----------------------------------------------------------------------------------
// Writes "Thread:" rank " " "@" host " " on `out`.
void put_worker_prefix(std::ostream& out, int rank, const std::string& host);
// A single-thread run's seconds and rate lines (and MB/sec line), as one group.
void single_result_lines(ReportWriter& report, const PhaseLayout& phase, const SecondsAndRate& timing);
// A worker's two lines (and MB/sec line), as one group.
void worker_lines(ReportWriter& report, const PhaseLayout& phase, const WorkerResult& worker);
// The overall rate, the improvement over `single` (when the phase has a single-thread run) and the average
// over the `process_count` − 1 workers.
void summary_lines(ReportWriter& report, const PhaseLayout& phase, int process_count,
                   const std::vector<WorkerResult>& workers, const SecondsAndRate* single);

// ---- Plans -------------------------------------------------------------------------------------------
// A plan that does not fit its program's layout: a phase without runs, runs for a phase the layout does not
// have, a phase's runs given twice, or a single-thread run missing or left over.
struct PlanMismatch : std::logic_error {
  using std::logic_error::logic_error;
};

// The plan's runs for each phase of the layout, in the layout's order; throws PlanMismatch with what does
// not fit.
std::vector<const PhaseRuns*> join_plan(const ProgramLayout& program, const std::vector<PhaseRuns>& plan);

}  // namespace frame
