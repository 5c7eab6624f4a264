// Joining and leaving the MPI run.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "frame/bench_frame.h"
#include "frame/frame_internal.h"

namespace frame {

namespace {

// The working directory as the process found it, before MPI could change anything; "." stands for one
// that is not available (deleted, say).
std::string working_directory() {
  const std::unique_ptr<char, decltype(&std::free)> directory(getcwd(nullptr, 0), &std::free);
  return directory ? std::string(directory.get()) : std::string(".");
}

}  // namespace

Run::Run(const ProgramLayout& program, int cap, double rate_count, std::string program_name,
         std::string working_directory, int nproc, int iproc, std::string proc_name)
    : program(program),
      cap(cap),
      rate_count(rate_count),
      program_name(std::move(program_name)),
      working_directory(std::move(working_directory)),
      nproc(nproc),
      iproc(iproc),
      proc_name(std::move(proc_name)) {}

Run frame_start(int* argc, char*** argv, const ProgramLayout& program, int cap, double rate_count) {
  std::string name = program_name_of(*argc > 0 ? (*argv)[0] : nullptr);
  std::string directory = working_directory();
  MPI_Init(argc, argv);
  int nproc = 0;
  int iproc = 0;
  char proc_name[name_room];
  int nameLength = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &nproc);
  MPI_Comm_rank(MPI_COMM_WORLD, &iproc);
  MPI_Get_processor_name(proc_name, &nameLength);
  return Run(program, cap, rate_count, std::move(name), std::move(directory), nproc, iproc,
             std::string(proc_name, static_cast<std::size_t>(nameLength)));
}

std::string program_name_of(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "bench";
  std::string path(argv0);
  return path.substr(path.find_last_of('/') + 1);
}

int frame_finish(const Run& run) {
  // MPI_Finalize waits for every rank and burns processor time while it does, so a worker that went
  // straight into it would keep burning a share of a core for as long as the coordinator reports and then
  // waits for Enter. Every rank therefore first waits in a quiet barrier, which the coordinator enters
  // after the key press; then all leave MPI together.
  barrier_before_leaving();
  MPI_Finalize();
  return (run.is_coordinator() && run.report.file_failed()) ? 1 : 0;
}

}  // namespace frame
