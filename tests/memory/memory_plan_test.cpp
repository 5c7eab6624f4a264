// memory_lite's plan under the real mpirun with a small count: the whole console text and result file,
// line by line, with every rank under a processor name of its own; and a run that runs out of memory.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mpi_run.h"
#include "report_model.h"
#include "cap_run.h"

namespace {

constexpr double small_count = 65536;

const std::vector<std::string> rank_names = {"coord-node", "w1-a-much-longer-processor-name", "w2",
                                             "w3-medium"};

class MemoryPlan : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MemoryPlan, PrintsTheWholeReportToConsoleAndResultFile) {
  const std::vector<std::string> names(rank_names.begin(), rank_names.begin() + static_cast<long>(GetParam()));
  const mpi_run::Outcome outcome =
      mpi_run::run(mpi_run::same_program(SMALL_PROGRAM, names), mpi_run::make_scratch_directory());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty()) << outcome.console << outcome.errors;
  const report_model::Run run{report_model::Program::memory, small_count, names, outcome.result_file};
  EXPECT_EQ(report_model::check(run, outcome.console, outcome.result_text), "") << outcome.console;
}

INSTANTIATE_TEST_SUITE_P(ProcessCounts, MemoryPlan, ::testing::Values(1, 2, 4));

// memory_lite's ranks beyond the cap pass both barriers without running a phase.
TEST(MemoryPlanCap, RanksBeyondTheCapSitOutAndTheReportCountsTheCap) {
  expect_ranks_beyond_the_cap_sit_out(report_model::Program::memory, SMALL_PROGRAM, small_count);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under an address-space limit of 1 GB the free store cannot supply the blocks of 2^26 iterations: the
// run ends at once, says which rank ran out in which phase and how much a process needs, and exits non-zero.
TEST(MemoryPlanOutOfMemory, EndsTheWholeRunWithAMessage) {
  mpi_run::Options options;
  options.before = "ulimit -v 1000000 &&";
  options.time_limit_seconds = 120;
  const mpi_run::Outcome outcome = mpi_run::run(
      mpi_run::same_program(std::string(SMALL_PROGRAM) + " 67108864", {"", ""}), mpi_run::make_scratch_directory(),
      options);
  EXPECT_NE(outcome.exit_status, 0);
  EXPECT_NE(outcome.exit_status, 124) << "the run hung until it was killed";
  const std::regex message("memory_lite: rank [0-9]+ ran out of memory in the (allocation|low-speed|high-speed) "
                           "phase; each process needs about 3072 MiB");
  EXPECT_TRUE(std::regex_search(outcome.errors, message)) << outcome.errors;
}
#endif

}  // namespace
