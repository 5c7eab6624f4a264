// The run frame shared by processors_lite and memory_lite: MPI start-up and shut-down, the result file,
// the banner and the closing, the timing of a run, the exchange of the workers' numbers with the
// coordinator, and the report blocks with their statistics. A program's plan calls these operations in
// its own order; the kernels only do the work between the two clock readings.
#pragma once

#include <mpi.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "frame/report.h"
#include "frame/report_texts.h"

namespace frame {

inline constexpr int max_processes = 512;  // the most processes a shipped program counts
inline constexpr int rank_slots = 4096;    // elements of every per-rank array and name table
inline constexpr int name_room = 256;      // the longest processor name the MPI library gives
static_assert(MPI_MAX_PROCESSOR_NAME <= name_room, "a processor name must fit proc_name");

// ---- Process identity --------------------------------------------------------------------------------
extern int nproc;  // process count; the coordinator lowers it to the cap, workers keep the true count
extern int iproc;  // this process's rank; 0 is the coordinator
extern char proc_name[name_room];
extern int nameLength;
extern int process_cap;  // the cap the plan holds (max_processes in the shipped programs)

// Ranks at or above the cap run no workload and send nothing; they only enter the barriers.
bool sits_out();

// ---- Phase slots -------------------------------------------------------------------------------------
using NameTable = std::array<std::string, rank_slots>;

// The variables of one phase slot k (start<k>, results<k>_temp, results_overall<k>, ...). Slot 0's
// single-thread scalars are start_single ... result_single, slot k's start_single<k> ... .
struct Slot {
  double start[rank_slots];
  double end[rank_slots];
  double spent[rank_slots];
  double results[rank_slots];
  double results_temp[rank_slots];
  double spent_temp[rank_slots];
  double results_overall;
  double start_single, end_single, spent_single, result_single;
  double results_f;
  double results_mean;
};

extern Slot slot[4];
extern int iprocs[rank_slots];
extern int iprocs_temp[rank_slots];
extern int tag;
extern char proc_name_temp[name_room];
extern MPI_Status status;
extern NameTable procname0_temp, procname1_temp, procname2_temp;

// Where one phase keeps its numbers. In processors_lite everything comes from one slot; memory_lite pairs
// one slot's per-rank arrays with another's single-thread scalars and keeps some totals of its own.
struct PhaseStore {
  Slot& arrays;
  Slot& single;
  double& results_overall;
  double& results_f;
  double& results_mean;
};

inline PhaseStore slot_store(int k) {
  return {slot[k], slot[k], slot[k].results_overall, slot[k].results_f, slot[k].results_mean};
}

// The two forms of a worker's exchange: rates and seconds, or those followed by its name and iprocs.
enum class Exchange { two_messages, four_messages };

// ---- Coordinator's files -----------------------------------------------------------------------------
extern char resultfile[1024];
extern std::string filepath;
extern char* newbuffer;  // the working directory at load, or null when it was not available
extern std::ofstream fout;

// The report bound to the console and the result file.
Report& report();

// ---- Operations, in the order a plan calls them -------------------------------------------------------
void frame_start(int* argc, char*** argv, int cap, double rate_count);
void open_result_file(const char* pattern);
void write_banner(const char* console_title, const char* file_title, int gap);
void reset_totals();

// Waits in a barrier without spinning, so that a waiting rank leaves the processor to a measuring one.
void barrier();

// The rate count of every phase: executions behind each rate.
double rate_count();

template <class Kernel>
void time_single_run(const PhaseStore& phase, Kernel&& kernel) {
  Slot& s = phase.single;
  s.start_single = MPI_Wtime();
  kernel();
  s.end_single = MPI_Wtime();
  s.spent_single = s.end_single - s.start_single;
  s.result_single = rate_count() / s.spent_single;
}

template <class Kernel>
void time_worker_run(const PhaseStore& phase, Exchange form, Kernel&& kernel) {
  if (form == Exchange::four_messages) iprocs[iproc] = iproc;
  Slot& s = phase.arrays;
  s.start[iproc] = MPI_Wtime();
  kernel();
  s.end[iproc] = MPI_Wtime();
  s.spent[iproc] = s.end[iproc] - s.start[iproc];
  s.results[iproc] = rate_count() / s.spent[iproc];
}

void send_results(const PhaseStore& phase, Exchange form);

// Prints one worker's lines: its printed rank, name, seconds and rate.
using WorkerReport = std::function<void(int rank, const std::string& name, double spent, double rate)>;

// Receives every worker's messages in rank order, adds its rate to the phase's overall rate and, in the
// four-message form, records its name in `names` and calls `print_worker` before turning to the next one.
void gather_results(const PhaseStore& phase, Exchange form, NameTable* names,
                    const WorkerReport& print_worker);

enum class ClosingLayout { processors, memory };
void write_closing(ClosingLayout layout);
void wait_for_enter();
// Leaves the MPI run; returns the process's exit status (non-zero when the results could not be saved).
int frame_finish();

// ---- Statistics --------------------------------------------------------------------------------------
double improvement_ratio(double overall, double single_rate);
double mean_per_worker(double overall);  // overall ÷ (N − 1), N the capped process count
bool has_workers();                      // N is not 1

// ---- Report blocks -----------------------------------------------------------------------------------
inline constexpr RateUnit millions{texts::millions_executions, 1000000.0, 1.0};
inline constexpr RateUnit giga{texts::giga_executions, 1000000.0, 1000.0};

// Writes "Thread:" rank " " "@" name " " on `out`.
void put_worker_prefix(std::ostream& out, int rank, const std::string& name);

// A worker's two lines: prefix, seconds label, seconds; prefix, "It was: ", rate, unit.
WorkerReport worker_line_pair(const RateUnit& unit);

// The single-thread seconds and rate lines of a phase, as one group.
void single_result_lines(const PhaseStore& phase, const RateUnit& unit);

// Heading, announcement, the timed run, its two result lines and an empty line.
template <class Kernel>
void single_thread_block(const PhaseStore& phase, const char* heading, const RateUnit& unit,
                         Kernel&& kernel) {
  report().line(heading);
  report().line(texts::single_announcement);
  time_single_run(phase, kernel);
  single_result_lines(phase, unit);
  report().empty();
}

// "Multi-Thread Enabled:", every worker's lines, the overall rate, the improvement and the average.
void multi_thread_block(const PhaseStore& phase, NameTable& names, const RateUnit& unit);

// A phase without a single-thread run: heading, the two-message gather, the overall rate and the average.
void aggregate_block(const PhaseStore& phase, const char* heading, const RateUnit& unit);

// The average line group: an empty line, then the average label of each stream, the mean and the unit.
void average_lines(double mean, const RateUnit& unit);

}  // namespace frame
