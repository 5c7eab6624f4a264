// A small plan run on five ranks against a cap of 3: ranks 3 and 4 run no phase and send nothing, yet pass
// every barrier; the report shows three processes and two workers, and standard error says once that two
// ranks sat out. Shared by both programs' plan tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "mpi_run.h"
#include "report_model.h"

// How often `part` stands in `text`, counted without overlaps.
inline std::size_t count_occurrences(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

inline void expect_ranks_beyond_the_cap_sit_out(report_model::Program program, const std::string& small_program,
                                                double count) {
  const std::vector<std::string> names = {"coord-node", "w1-long-name", "w2", "w3-out", "w4-out"};
  const std::string command = small_program + " " + std::to_string(static_cast<long long>(count)) + " 3";
  const mpi_run::Outcome outcome = mpi_run::run(mpi_run::same_program(command, names), mpi_run::make_scratch_directory());
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  const std::vector<std::string> shown(names.begin(), names.begin() + 3);
  const report_model::Run run{program, count, shown, outcome.result_file};
  EXPECT_EQ(report_model::check(run, outcome.console, outcome.result_text), "") << outcome.console;
  EXPECT_EQ(count_occurrences(outcome.errors, "2 of 5 ranks sat out"), 1u) << outcome.errors;
}
