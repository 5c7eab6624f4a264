// Joining and leaving the MPI run, and its clock.
#include <unistd.h>

#include <cstdio>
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

// MPICH's MPI_Init leaves standard output unbuffered, so each piece of a console line would leave in a
// write of its own, and the lines of processes sharing one output (ranks started as separate runs, the
// launcher's own messages) would tear apart mid-line. Buffered by line again, each line is written whole.
// The buffer is given: the C library makes none for a stream it has been told to leave unbuffered. Where
// it cannot be set, the lines still arrive, only in pieces.
void buffer_console_by_line() {
  static char console_buffer[BUFSIZ];
  std::setvbuf(stdout, console_buffer, _IOLBF, sizeof console_buffer);
}

}  // namespace

Run frame_start(int* argc, char*** argv, const ProgramLayout& program, std::uint64_t iterations, int cap) {
  std::string name = program_name_of(*argc > 0 ? (*argv)[0] : nullptr);
  std::string directory = working_directory();
  MPI_Init(argc, argv);
  buffer_console_by_line();
  int nproc = 0;
  int iproc = 0;
  char host[name_room];
  int host_length = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &nproc);
  MPI_Comm_rank(MPI_COMM_WORLD, &iproc);
  MPI_Get_processor_name(host, &host_length);
  return Run{program,
             iterations,
             cap,
             std::move(name),
             std::move(directory),
             nproc,
             iproc,
             std::string(host, static_cast<std::size_t>(host_length))};
}

double clock_reading() { return MPI_Wtime(); }

void end_whole_run(int status) { MPI_Abort(MPI_COMM_WORLD, status); }

std::string program_name_of(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return "bench";
  std::string path(argv0);
  return path.substr(path.find_last_of('/') + 1);
}

void frame_finish() {
  // MPI_Finalize waits for every rank and burns processor time while it does, so a worker that went
  // straight into it would keep burning a share of a core for as long as the coordinator reports and then
  // waits for Enter. Every rank therefore first waits in a quiet barrier, which the coordinator enters
  // after the key press; then all leave MPI together.
  barrier_before_leaving();
  MPI_Finalize();
}

}  // namespace frame
