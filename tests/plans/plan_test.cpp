// Both programs' plans under the real mpirun, in their small test builds: the whole console text and result
// file line by line, what the plan handed each kernel on every rank, and lite_report reading back what the
// run left. The runs stay in their folders for the report tool's schema and rendering tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "command_run.h"
#include "kernel_call_log.h"
#include "memory_phases.h"
#include "mpi_run.h"
#include "plan_cases.h"
#include "processors_phases.h"
#include "rank_names.h"
#include "report/read/result_parser.h"
#include "report_model.h"
#include "run_event_log.h"

namespace {

using plan_cases::case_name;
using plan_cases::PlanCase;
using plan_cases::Program;
using plan_cases::program_name;
using plan_cases::ranks_shown;
using plan_cases::small_iterations;

const char* small_program(Program program) {
  return program == Program::processors ? PROCESSORS_SMALL : MEMORY_SMALL;
}

std::string command_line(const PlanCase& plan) {
  std::string command = small_program(plan.program);
  if (plan.cap != 0)
    command += " " + std::to_string(small_iterations(plan.program)) + " " + std::to_string(plan.cap);
  return command;
}

// A folder of its own for each case, kept after the run.
std::string fresh_run_folder(const PlanCase& plan) {
  const std::string folder = plan_cases::run_folder(plan);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// What the plan must hand a processor kernel beyond its iterations (see processors_phases.h): the
// coordinator's kernels the process count (lowered to the cap), a worker's its own rank, each a fresh zeroed
// cell and `probe_index` at 0.
std::string processors_operands(const processors_phases::Phase& phase, std::size_t rank, std::size_t shown) {
  std::string operands;
  if (rank == 0 && phase.single_takes_nproc) operands += " nproc=" + std::to_string(shown);
  if (rank != 0 && phase.worker_takes_iproc) operands += " iproc=" + std::to_string(rank);
  if (phase.scratch_cell_bytes != 0) operands += " cell=zero";
  return operands + " probe_index=0";
}

// The kernel calls of one rank, phase after phase: the coordinator's of the phases with a single-thread
// run, every worker's within the cap of them all; ranks beyond the cap run nothing.
std::vector<std::string> expected_kernel_calls(Program program, std::uint64_t iterations, std::size_t rank,
                                               std::size_t shown) {
  std::vector<std::string> calls;
  if (rank >= shown) return calls;
  const std::string role = rank == 0 ? "_single" : "_worker";
  const std::string n = " count=" + std::to_string(iterations);
  if (program == Program::processors) {
    for (const processors_phases::Phase& phase : processors_phases::phases) {
      if (rank == 0 && !phase.single_run) continue;
      calls.push_back(phase.key + role + n + processors_operands(phase, rank, shown));
    }
    return calls;
  }
  for (const memory_phases::Phase& phase : memory_phases::phases)
    calls.push_back(phase.key + role + n + phase.call_operands);
  return calls;
}

// The lines that `rank` of the run in `folder` logged, none when it called no kernel.
std::vector<std::string> kernel_calls_of(const std::string& folder, std::size_t rank) {
  std::vector<std::string> lines;
  std::ifstream in(folder + "/" + kernel_call_log::file_name(static_cast<int>(rank)));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// lite_report's reading of the file and of the console agree with each other and with the run.
void expect_report_reads_back(Program program, const std::string& result_file, const std::string& console_log,
                              const std::vector<std::string>& names) {
  const lite_report::Report file = lite_report::read_report_file(result_file);
  const lite_report::Report console = lite_report::read_report_file(console_log);
  EXPECT_EQ(lite_report::program_name(file.program), std::string(program_name(program)) + "_lite");
  EXPECT_EQ(file.stream, lite_report::Stream::result_file);
  EXPECT_EQ(console.stream, lite_report::Stream::console_log);
  EXPECT_EQ(console.program, file.program);
  EXPECT_EQ(file.process_count, static_cast<int>(names.size()));
  EXPECT_EQ(console.process_count, static_cast<int>(names.size()));
  EXPECT_EQ(file.name_info.coordinator_host, names[0]);
  ASSERT_TRUE(file.name_info.date.has_value());
  EXPECT_EQ(file.name_info.date->size(), 24u) << "the local date and time text without its newline";
  EXPECT_EQ(console.name_info.date, file.name_info.date);
  EXPECT_EQ(console.name_info.time_zone, file.name_info.time_zone);

  ASSERT_EQ(file.phases.size(), console.phases.size());
  for (std::size_t index = 0; index < file.phases.size(); ++index) {
    const lite_report::Phase& in_file = file.phases[index];
    const lite_report::Phase& on_console = console.phases[index];
    SCOPED_TRACE(in_file.key);
    EXPECT_EQ(in_file.key, on_console.key);
    EXPECT_EQ(in_file.overall_rate, on_console.overall_rate);
    EXPECT_EQ(in_file.improvement, on_console.improvement);
    EXPECT_EQ(in_file.mean_rate, on_console.mean_rate);
    ASSERT_EQ(in_file.workers.size(), on_console.workers.size());
    for (std::size_t worker = 0; worker < in_file.workers.size(); ++worker) {
      EXPECT_EQ(in_file.workers[worker].rank, static_cast<int>(worker) + 1);
      EXPECT_EQ(in_file.workers[worker].host, names[worker + 1]);
      EXPECT_EQ(on_console.workers[worker].host, names[worker + 1]);
      EXPECT_EQ(in_file.workers[worker].run.rate, on_console.workers[worker].run.rate);
      EXPECT_EQ(in_file.workers[worker].run.seconds, on_console.workers[worker].run.seconds);
    }
  }
}

// Every lite_report command takes the run: show in each form, check, compare of file and console, plot.
void expect_every_command_accepts(const std::string& result_file, const std::string& console_log) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"show", result_file},
        {"show", "--json", result_file},
        {"show", "--csv", result_file},
        {"compare", result_file, console_log},
        {"plot", result_file, "-o", testing::TempDir() + "plan_run.svg"}}) {
    const lite_report::CommandOutcome outcome = lite_report::run(command);
    EXPECT_EQ(outcome.status, 0) << command[0] << ": " << outcome.out << outcome.err;
  }
  const lite_report::CommandOutcome checked = lite_report::run({"check", result_file});
  EXPECT_TRUE(checked.status == 0 || checked.status == lite_report::exit_findings) << checked.err;
}

class Plan : public testing::TestWithParam<PlanCase> {};

TEST_P(Plan, ReportsKernelCallsAndReadBack) {
  const PlanCase plan = GetParam();
  const std::vector<std::string> names = first_rank_names(plan.processes);
  const std::vector<std::string> shown = first_rank_names(ranks_shown(plan));
  const std::string folder = fresh_run_folder(plan);
  const mpi_run::Outcome outcome = mpi_run::run(mpi_run::same_program(command_line(plan), names), folder);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty()) << outcome.console << outcome.errors;
  const report_model::Run run{plan.program, static_cast<double>(small_iterations(plan.program)), shown,
                              outcome.result_file};
  EXPECT_EQ(report_model::check(run, outcome.console, outcome.result_text), "") << outcome.console;

  const std::string notice = std::to_string(plan.processes - shown.size()) + " of " +
                             std::to_string(plan.processes) + " ranks sat out";
  const std::size_t first_notice = outcome.errors.find(notice);
  EXPECT_EQ(first_notice != std::string::npos, shown.size() < plan.processes) << outcome.errors;
  if (first_notice != std::string::npos) {
    EXPECT_EQ(outcome.errors.find(notice, first_notice + 1), std::string::npos) << "notice given twice";
  }

  for (std::size_t rank = 0; rank < plan.processes; ++rank) {
    EXPECT_EQ(kernel_calls_of(folder, rank),
              expected_kernel_calls(plan.program, small_iterations(plan.program), rank, shown.size()))
        << "the kernel calls of rank " << rank;
  }

  const std::string console_log = folder + "/console.log";
  std::ofstream(console_log) << outcome.console;
  expect_report_reads_back(plan.program, outcome.result_file, console_log, shown);
  expect_every_command_accepts(outcome.result_file, console_log);
}

INSTANTIATE_TEST_SUITE_P(Runs, Plan, testing::ValuesIn(plan_cases::runs),
                         [](const testing::TestParamInfo<PlanCase>& test) { return case_name(test.param); });

#if !defined(__SANITIZE_ADDRESS__)
// The names of memory_lite's phases as an out-of-memory message gives them, as alternatives of a pattern.
std::string out_of_memory_names() {
  std::string names;
  for (const memory_phases::Phase& phase : memory_phases::phases)
    names += (names.empty() ? "" : "|") + std::string(phase.out_of_memory_name);
  return names;
}

// Under an address-space limit of 1 GB the free store cannot supply the blocks of 2^26 iterations: the
// run ends at once, says which rank ran out in which phase and how much a process needs, and exits non-zero.
TEST(MemoryPlanOutOfMemory, EndsTheWholeRunWithAMessage) {
  mpi_run::Options options;
  options.before = "ulimit -v 1000000 &&";
  const std::string directory = mpi_run::make_scratch_directory();
  const mpi_run::Outcome outcome = mpi_run::run(
      mpi_run::same_program(std::string(MEMORY_SMALL) + " 67108864", {"", ""}), directory, options);
  EXPECT_NE(outcome.exit_status, 0);
  const std::regex message("memory_lite: rank ([0-9]+) ran out of memory in the (" + out_of_memory_names() +
                           ") phase; each process needs about 3072 MiB");
  ASSERT_TRUE(std::regex_search(outcome.errors, message)) << outcome.errors;
  // A rank that ran out ended the whole run through MPI_Abort, the last line of its event log, rather than
  // dying of the exception it could not handle. (Two ranks may run out; the abort of one may end the other
  // before it writes its log.)
  std::vector<std::string> last_lines;
  for (auto found = std::sregex_iterator(outcome.errors.begin(), outcome.errors.end(), message);
       found != std::sregex_iterator(); ++found) {
    std::ifstream events(directory + "/" + run_event_log::file_name(std::stoi((*found)[1].str())));
    std::string line;
    std::string last_line;
    while (std::getline(events, line)) last_line = line;
    last_lines.push_back(last_line);
  }
  EXPECT_NE(std::find(last_lines.begin(), last_lines.end(), "abort 1"), last_lines.end()) << outcome.errors;
}
#endif

}  // namespace
