// Runs a program under the real launcher of the build's MPI in a scratch working directory and collects
// what it left: the console text, standard error, the exit status and the result file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mpi_run {

struct Outcome {
  int exit_status = -1;
  std::string console;
  std::string errors;
  std::string result_file;  // path of the one result file found in the working directory, or empty
  std::string result_text;
};

// One rank of an MPMD command line: the processor name it is given ("" keeps the machine's) and its
// program with arguments.
struct Rank {
  std::string name;
  std::string command;
};

// A fresh empty directory under the system's temporary directory (TMPDIR, else /tmp), removed with all it
// holds when the test program ends.
std::string make_scratch_directory();

struct Options {
  std::string input = "/dev/null";  // standard input of the launcher
  std::string before;               // shell words run in the working directory just before the launcher
  // The run is killed after this many seconds; 0, the rule: never. A run on a loaded machine may take any
  // time, so a test has no bound of its own; a hang is ended by the test's TIMEOUT in ctest.
  int time_limit_seconds = 0;
};

// The launcher with `ranks` (one MPMD entry each), working in `directory`. The console and standard error
// are captured outside that directory, so it may be one where nothing can be written.
Outcome run(const std::vector<Rank>& ranks, const std::string& directory, const Options& options = {});

// A launch whose standard input is a pipe that the test holds open: the coordinator's wait for Enter lasts
// until the test sends its line, so the test can look at the console and the result file meanwhile. The
// destructor closes the pipe and waits for the launch, if `finish` did not.
class HeldRun {
 public:
  HeldRun(const std::vector<Rank>& ranks, const std::string& directory, const Options& options = {});
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;
  ~HeldRun();

  // Waits until the console holds `text`, however long that takes; false if the launch ended without it.
  bool wait_for_console(const std::string& text) const;
  std::string console() const;
  std::string errors() const;
  // The path of the result file in the working directory, or empty.
  std::string result_file() const;
  // Sends `input` on standard input, closes it and returns what the launch left once it ended.
  Outcome finish(const std::string& input);

 private:
  std::string ended_marker() const;  // made by the shell when the launch has ended

  std::string directory_;
  std::string captured_;
  std::FILE* input_ = nullptr;
};

// `copies` ranks of one program under the machine's own name, started as one application (`-np copies`),
// as a user starts a large run: the way to run hundreds of ranks on one machine, more than it has cores.
// The launcher is told not to fail the run for a rank it sees leave without finalizing (see mpi_run.cpp).
Outcome run_copies(const std::string& command, int copies, const std::string& directory,
                   const Options& options = {});

// The same program on n ranks named name0 ... (empty names keep the machine's own).
std::vector<Rank> same_program(const std::string& command, const std::vector<std::string>& names);

std::string read_file(const std::string& path);

// The machine's own host name.
std::string host_name();

}  // namespace mpi_run
