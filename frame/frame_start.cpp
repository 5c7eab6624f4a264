#include <algorithm>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"

namespace frame {

namespace {
double the_rate_count = 0.0;
std::string the_program_name;
}  // namespace

void frame_start(int* argc, char*** argv, int cap, double rate_count) {
  the_program_name = program_name_of(*argc > 0 ? (*argv)[0] : nullptr);
  process_cap = cap;
  the_rate_count = rate_count;
  MPI_Init(argc, argv);
  MPI_Comm_size(MPI_COMM_WORLD, &nproc);
  MPI_Comm_rank(MPI_COMM_WORLD, &iproc);
  MPI_Get_processor_name(proc_name, &nameLength);
}

bool sits_out() { return iproc >= process_cap; }

int message_count() { return std::min(nproc, process_cap); }

double rate_count() { return the_rate_count; }

const std::string& program_name() { return the_program_name; }

std::string program_name_of(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "bench";
  std::string path(argv0);
  return path.substr(path.find_last_of('/') + 1);
}

void reset_totals() {
  for (Slot& s : slot) {
    s.results_overall = 0;
    s.results_f = 0;
    s.result_single = 0;
  }
}

int frame_finish() {
  // MPI_Finalize waits for every rank and burns processor time while it does, so a worker that went
  // straight into it would keep burning a share of a core for as long as the coordinator reports and then
  // waits for Enter. Every rank therefore first waits in a quiet barrier, which the coordinator enters
  // after the key press; then all leave MPI together.
  barrier_before_leaving();
  MPI_Finalize();
  return (iproc == 0 && report().file_failed()) ? 1 : 0;
}

}  // namespace frame
