// ab_run OUT_DIR PROGRAM [ARGS...]: runs PROGRAM, a plan's small build, under mpirun (through the test
// support's launcher) on as many ranks as the names given in $AB_RANK_NAMES (blank-separated), and leaves in
// OUT_DIR: console.txt, errors.txt, result.txt (the result file's text), result_name.txt (its name),
// exit.txt, and calls/rank-R.txt, the run's event log of rank R (its MPI calls, clock readings, requests to
// the free store and kernel calls, in order; see run_event_log.h). A missing log is left missing, so that
// the comparison fails.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mpi_run.h"
#include "run_event_log.h"

namespace {

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> rank_names() {
  std::istringstream words(std::getenv("AB_RANK_NAMES") != nullptr ? std::getenv("AB_RANK_NAMES") : "");
  std::vector<std::string> names;
  for (std::string name; words >> name;) names.push_back(name);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: ab_run OUT_DIR PROGRAM [ARGS...]  (ranks named by $AB_RANK_NAMES)\n";
    return 2;
  }
  const std::string out = argv[1];
  const std::string calls = out + "/calls";
  mkdir(out.c_str(), 0755);
  mkdir(calls.c_str(), 0755);
  std::string command = argv[2];
  for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
  const std::vector<std::string> names = rank_names();
  const std::string directory = mpi_run::make_scratch_directory();
  const mpi_run::Outcome outcome = mpi_run::run(mpi_run::same_program(command, names), directory);
  for (int rank = 0; rank < static_cast<int>(names.size()); ++rank) {
    std::error_code missing;
    std::filesystem::copy_file(directory + "/" + run_event_log::file_name(rank),
                               calls + "/rank-" + std::to_string(rank) + ".txt", missing);
  }
  write_text(out + "/console.txt", outcome.console);
  write_text(out + "/errors.txt", outcome.errors);
  write_text(out + "/result.txt", outcome.result_text);
  write_text(out + "/result_name.txt", outcome.result_file.substr(outcome.result_file.rfind('/') + 1));
  write_text(out + "/exit.txt", std::to_string(outcome.exit_status) + "\n");
  return 0;
}
