// ab_run OUT_DIR RECORDER PROGRAM [ARGS...]: runs PROGRAM under mpirun (through the test support's launcher)
// on as many ranks as the names given in $AB_RANK_NAMES (blank-separated), with the MPI call recorder
// preloaded, and leaves in OUT_DIR: console.txt, errors.txt, result.txt (the result file's text),
// result_name.txt (its name), exit.txt, and calls/rank-R.txt from the recorder.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mpi_run.h"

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
  if (argc < 4) {
    std::cerr << "usage: ab_run OUT_DIR RECORDER PROGRAM [ARGS...]  (ranks named by $AB_RANK_NAMES)\n";
    return 2;
  }
  const std::string out = argv[1];
  const std::string calls = out + "/calls";
  mkdir(out.c_str(), 0755);
  mkdir(calls.c_str(), 0755);
  std::string command = "env LD_PRELOAD=" + std::string(argv[2]) + " MPI_RECORD_DIR=" + calls;
  for (int i = 3; i < argc; ++i) command += std::string(" ") + argv[i];
  const mpi_run::Outcome outcome =
      mpi_run::run(mpi_run::same_program(command, rank_names()), mpi_run::make_scratch_directory());
  write_text(out + "/console.txt", outcome.console);
  write_text(out + "/errors.txt", outcome.errors);
  write_text(out + "/result.txt", outcome.result_text);
  write_text(out + "/result_name.txt", outcome.result_file.substr(outcome.result_file.rfind('/') + 1));
  write_text(out + "/exit.txt", std::to_string(outcome.exit_status) + "\n");
  return 0;
}
