// The run frame under the real mpirun, through a plan whose kernels only sleep: banner, rank order,
// names, the two closing layouts, and result files that cannot be written.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mpi_run.h"
#include "rank_names.h"
#include "report_model.h"

namespace {

using report_model::split_lines;

const std::vector<std::string> four_names = first_rank_names(4);

mpi_run::Outcome run_plan(const std::vector<std::string>& names, const std::string& layout = "processors",
                          const std::string& directory = mpi_run::make_scratch_directory()) {
  return mpi_run::run(mpi_run::same_program(std::string(FRAME_PLAN) + " " + layout, names), directory);
}

std::vector<std::string> lines_matching(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (const std::string& line : split_lines(text)) {
    if (std::regex_search(line, pattern)) found.push_back(line);
  }
  return found;
}

std::vector<std::string> last_lines(const std::string& text, std::size_t n) {
  const std::vector<std::string> all = split_lines(text);
  return std::vector<std::string>(all.end() - static_cast<long>(std::min(n, all.size())), all.end());
}

TEST(FramePlan, BannerOnConsoleAndInTheResultFile) {
  const mpi_run::Outcome outcome = run_plan({"", "", ""});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  const std::vector<std::string> console = split_lines(outcome.console);
  ASSERT_GE(console.size(), 8u);
  EXPECT_EQ(console[0], "");
  EXPECT_EQ(console[1], "Frame plan console title");
  EXPECT_FALSE(console[2].empty());
  EXPECT_EQ(console[3].rfind("For Support: ", 0), 0u) << console[3];
  EXPECT_EQ(std::vector<std::string>(console.begin() + 4, console.begin() + 8),
            (std::vector<std::string>{"", "", "Thread(s): 3", ""}));
  const std::vector<std::string> file = split_lines(outcome.result_text);
  ASSERT_GE(file.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(file.begin(), file.begin() + 5),
            (std::vector<std::string>{"Frame plan file title", "", "Thread(s): 3", "", "Sleeping."}));
}

TEST(FramePlan, WorkersAreReportedInRankOrderWithTheirOwnNames) {
  const mpi_run::Outcome outcome = run_plan(four_names);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  for (const std::string* text : {&outcome.console, &outcome.result_text}) {
    const std::vector<std::string> lines = lines_matching(*text, std::regex("^Thread:"));
    ASSERT_EQ(lines.size(), 6u) << *text;
    const std::string number = "([0-9.e+-]+)";
    // Rank 3 sleeps least and sends first, yet it is listed last: the lines follow the ranks.
    for (int r = 1; r <= 3; ++r) {
      const std::string prefix = "Thread:" + std::to_string(r) + " @" + four_names[static_cast<std::size_t>(r)] + " ";
      EXPECT_TRUE(std::regex_match(lines[2 * r - 2], std::regex(prefix + "The system spent: " + number + " Secs. ")))
          << lines[2 * r - 2];
      EXPECT_TRUE(std::regex_match(lines[2 * r - 1], std::regex(prefix + "It was: " + number +
                                                                 " Millions Executions/sec\\.")))
          << lines[2 * r - 1];
    }
  }
}

TEST(FramePlan, AverageLabelHasOneBlankOnTheConsoleAndTwoInTheFile) {
  const mpi_run::Outcome outcome = run_plan({"", ""});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  EXPECT_EQ(lines_matching(outcome.console, std::regex("^Among all nodes, the average per thread was: ")).size(), 1u);
  EXPECT_EQ(lines_matching(outcome.result_text, std::regex("^Among all nodes, the average per thread  was: ")).size(),
            1u);
  EXPECT_EQ(lines_matching(outcome.console + outcome.result_text, std::regex("^Multi-Thread Improvements: ")).size(),
            2u);
}

struct ClosingCase {
  const char* layout;
  std::vector<std::string> console_after_path;  // the lines after the path's two lines
  std::size_t file_empty_lines_at_end;
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.layout; }

class FrameClosing : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(FrameClosing, ShowsThePathOnTwoLinesThenWaits) {
  const ClosingCase& c = GetParam();
  const mpi_run::Outcome outcome = run_plan({"closing-node", ""}, c.layout);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty());
  const std::size_t after = c.console_after_path.size();
  const std::vector<std::string> tail = last_lines(outcome.console, after + 2);
  ASSERT_EQ(tail.size(), after + 2);
  EXPECT_EQ(tail[0] + "\n" + tail[1],
            "Results have been saved in a file and you can find it at: " + outcome.result_file);
  EXPECT_EQ(tail[1], " @ closing-node.txt");
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 2, tail.end()), c.console_after_path);

  const std::vector<std::string> file_tail = last_lines(outcome.result_text, c.file_empty_lines_at_end + 1);
  EXPECT_EQ(file_tail.front().rfind("Among all nodes, the average per thread  was: ", 0), 0u) << file_tail.front();
  EXPECT_EQ(std::vector<std::string>(file_tail.begin() + 1, file_tail.end()),
            std::vector<std::string>(c.file_empty_lines_at_end, ""));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FrameClosing,
    ::testing::Values(ClosingCase{"processors", {"", "", "", "Press Enter to Exit."}, 2},
                      ClosingCase{"memory", {"", "Press Enter to Exit."}, 0}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.layout); });

// A working directory where no file can be created: the console report is complete, the closing claims
// no saved file, standard error says why, and the run exits non-zero.
struct UnwritableCase {
  const char* name;
  std::string coordinator_command;  // runs the plan in such a directory
  std::string path_shown;           // how the failure message begins the path
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

class FrameUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(FrameUnwritable, ReportsTheFailureAndExitsNonZero) {
  const UnwritableCase& c = GetParam();
  const std::string plan = std::string(FRAME_PLAN) + " processors";
  const std::vector<mpi_run::Rank> ranks = {{"", c.coordinator_command + plan}, {"", plan}};
  const mpi_run::Outcome outcome = mpi_run::run(ranks, mpi_run::make_scratch_directory());
  EXPECT_NE(outcome.exit_status, 0);
  EXPECT_EQ(outcome.console.find("Results have been saved"), std::string::npos) << outcome.console;
  EXPECT_EQ(last_lines(outcome.console, 5), (std::vector<std::string>{"", "", "", "", "Press Enter to Exit."}));
  EXPECT_EQ(lines_matching(outcome.console, std::regex("^Thread:1 ")).size(), 2u) << outcome.console;
  EXPECT_EQ(lines_matching(outcome.errors, std::regex(": cannot create the result file \"results_frame_plan @ .*\\\\n "
                                                       "@ .*\\.txt\": ")).size(),
            1u)
      << outcome.errors;
  EXPECT_EQ(lines_matching(outcome.errors, std::regex(": the results could not be saved in \"" + c.path_shown)).size(),
            1u)
      << outcome.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Directories, FrameUnwritable,
    ::testing::Values(UnwritableCase{"DeletedDirectory",
                                     "sh -c 'd=$(mktemp -d) && cd \"$d\" && rmdir \"$d\" && exec \"$0\" \"$@\"' ",
                                     "\\./results_frame_plan @ "},
                      UnwritableCase{"Proc", "sh -c 'cd /proc && exec \"$0\" \"$@\"' ", "/proc/results_frame_plan @ "}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

TEST(FramePlan, ASlashInTheCoordinatorsNameStaysOutOfTheResultFilesPath) {
  const std::string directory = mpi_run::make_scratch_directory();
  const mpi_run::Outcome outcome = run_plan({"rack/node1", "w/1"}, "processors", directory);
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  ASSERT_FALSE(outcome.result_file.empty());
  EXPECT_EQ(outcome.result_file.rfind(directory + "/results_frame_plan @ ", 0), 0u);
  const std::string ending = "\n @ rack_node1.txt";
  ASSERT_GT(outcome.result_file.size(), ending.size());
  EXPECT_EQ(outcome.result_file.substr(outcome.result_file.size() - ending.size()), ending);
  // A worker's name is shown as it is.
  EXPECT_EQ(lines_matching(outcome.console, std::regex("^Thread:1 @w/1 ")).size(), 2u) << outcome.console;
}

}  // namespace
