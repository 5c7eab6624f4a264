// One run of a shipped program, with its fixed counts, under the real mpirun, checked line by line like
// the small runs. Built once per program with PROGRAM_KIND, PROGRAM_LAYOUT, PROGRAM and PROCESSES defined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/report_layout.h"
#include "mpi_run.h"
#include "report_model.h"

TEST(ShippedProgram, RunsWithItsFixedCountsAndReportsConsistently) {
  std::vector<std::string> names = {"shipped-coordinator"};
  for (int r = 1; r < PROCESSES; ++r) names.push_back("shipped-worker-" + std::to_string(r));
  mpi_run::Options options;
  options.time_limit_seconds = 1800;
  const mpi_run::Outcome outcome =
      mpi_run::run(mpi_run::same_program(PROGRAM, names), mpi_run::make_scratch_directory(), options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty()) << outcome.console << outcome.errors;
  const report_model::Run run{report_model::Program::PROGRAM_KIND,
                              static_cast<double>(layout::PROGRAM_LAYOUT.iterations), names,
                              outcome.result_file};
  EXPECT_EQ(report_model::check(run, outcome.console, outcome.result_text), "") << outcome.console;
  std::cout << outcome.console;
}
