// processors_lite's plan under the real mpirun with a small count: the whole console text and result file,
// line by line, with every rank under a processor name of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpi_run.h"
#include "report_model.h"
#include "cap_run.h"

namespace {

constexpr double small_count = 8193;

// Names longer and shorter than the ones before them, so a left-over character would show.
const std::vector<std::string> rank_names = {"coord-node", "w1-a-much-longer-processor-name", "w2",
                                             "w3-medium"};

std::vector<std::string> first_names(std::size_t n) {
  return std::vector<std::string>(rank_names.begin(), rank_names.begin() + static_cast<long>(n));
}

report_model::Run expected_run(const std::vector<std::string>& names, const mpi_run::Outcome& outcome) {
  return {report_model::Program::processors, small_count, names, outcome.result_file};
}

class ProcessorsPlan : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ProcessorsPlan, PrintsTheWholeReportToConsoleAndResultFile) {
  const std::vector<std::string> names = first_names(GetParam());
  const mpi_run::Outcome outcome =
      mpi_run::run(mpi_run::same_program(SMALL_PROGRAM, names), mpi_run::make_scratch_directory());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty()) << outcome.console << outcome.errors;
  EXPECT_EQ(report_model::check(expected_run(names, outcome), outcome.console, outcome.result_text), "")
      << outcome.console;
}

INSTANTIATE_TEST_SUITE_P(ProcessCounts, ProcessorsPlan, ::testing::Values(1, 2, 4));

TEST(ProcessorsPlanCap, RanksBeyondTheCapSitOutAndTheReportCountsTheCap) {
  expect_ranks_beyond_the_cap_sit_out(report_model::Program::processors, SMALL_PROGRAM, small_count);
}

}  // namespace
