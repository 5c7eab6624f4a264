// processors_lite's plan with few iterations on 513 ranks of this machine, one more than the report counts:
// the report shows 512 processes and every worker in rank order, the rank beyond the cap sits out with one
// notice, and the run ends with exit status 0. Heavy (minutes and several GiB on two cores), so it carries
// the label `scale` and runs only when asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi_run.h"
#include "report_model.h"

namespace {

constexpr double small_iterations = 8193;
constexpr int counted_processes = 512;
constexpr int started_processes = counted_processes + 1;

TEST(ProcessorsScale, RunBeyondTheCapReportsEveryCountedRankAndEndsCleanly) {
  mpi_run::Options options;
  options.time_limit_seconds = 1800;
  const mpi_run::Outcome outcome =
      mpi_run::run_copies(SMALL_PROGRAM, started_processes, mpi_run::make_scratch_directory(), options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty()) << outcome.errors;
  const std::vector<std::string> shown(counted_processes, mpi_run::host_name());
  const report_model::Run run{report_model::Program::processors, small_iterations, shown,
                              outcome.result_file};
  EXPECT_EQ(report_model::check(run, outcome.console, outcome.result_text), "");
  const std::string notice = "1 of 513 ranks sat out";
  const std::size_t first = outcome.errors.find(notice);
  EXPECT_NE(first, std::string::npos) << outcome.errors;
  EXPECT_EQ(outcome.errors.find(notice, first + 1), std::string::npos) << outcome.errors;
}

}  // namespace
