// report_check processors|memory COUNT CONSOLE_FILE RESULT_FILE NAME0 [NAME1 ...]
// Checks a run's console text and result file line by line, with the numbers tied together, for a run
// whose rank k showed processor name NAMEk. Exits 0 when all is right, 1 with the differences otherwise.
#include <cstdlib>
#include <iostream>
#include <string>

#include "mpi_run.h"
#include "report_model.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: report_check processors|memory COUNT CONSOLE_FILE RESULT_FILE NAME0 [NAME1 ...]\n";
    return 2;
  }
  const std::string program = argv[1];
  if (program != "processors" && program != "memory") {
    std::cerr << "report_check: unknown program \"" << program << "\"\n";
    return 2;
  }
  report_model::Run run;
  run.program = program == "processors" ? report_model::Program::processors : report_model::Program::memory;
  run.iterations = std::strtod(argv[2], nullptr);
  run.result_file = argv[4];
  for (int i = 5; i < argc; ++i) run.names.push_back(argv[i]);
  const std::string problems =
      report_model::check(run, mpi_run::read_file(argv[3]), mpi_run::read_file(argv[4]));
  if (problems.empty()) return 0;
  std::cerr << problems;
  return 1;
}
