// The run frame under the real mpirun, through a plan whose kernels only sleep: banner, rank order,
// names, the two closing layouts, and result files that cannot be written; and, started without a
// launcher, how its console lines leave the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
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
      const std::string prefix =
          "Thread:" + std::to_string(r) + " @" + four_names[static_cast<std::size_t>(r)] + " ";
      EXPECT_TRUE(
          std::regex_match(lines[2 * r - 2], std::regex(prefix + "The system spent: " + number + " Secs. ")))
          << lines[2 * r - 2];
      EXPECT_TRUE(std::regex_match(lines[2 * r - 1],
                                   std::regex(prefix + "It was: " + number + " Millions Executions/sec\\.")))
          << lines[2 * r - 1];
    }
  }
}

// A seconds figure and the rate beside it, as a run's two lines print them.
struct PrintedRun {
  double seconds;
  double rate;  // executions per second, the printed figure times the unit's divisor
};

// The single-thread run (rank 0) and each worker's, in rank order, from the console.
std::vector<PrintedRun> printed_runs(const std::string& console) {
  const std::regex spent("^(Thread:[0-9]+ @.* )?The system spent: ([0-9.e+-]+) Secs\\. $");
  const std::regex rate("^(Thread:[0-9]+ @.* )?It was: ([0-9.e+-]+) Millions Executions/sec\\.$");
  std::vector<PrintedRun> runs;
  std::smatch match;
  for (const std::string& line : split_lines(console)) {
    if (std::regex_match(line, match, spent)) runs.push_back({std::stod(match[2]), 0});
    if (std::regex_match(line, match, rate) && !runs.empty()) runs.back().rate = std::stod(match[2]) * 1e6;
  }
  return runs;
}

// Each run sleeps a known least time (the coordinator 10 ms, worker r 60 ms × (N − r)). Each seconds figure
// must be at least that and less than the whole launch took, and the rate beside it the iterations (1000)
// divided by it: a seconds figure that is really a rate, or the other way round, fails one of the three.
TEST(FramePlan, EachSecondsFigureIsTheRunsTimeAndItsRateTheCountOverIt) {
  const auto launched = std::chrono::steady_clock::now();
  const mpi_run::Outcome outcome = run_plan({"", "", ""});
  const double launch_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  const std::vector<PrintedRun> runs = printed_runs(outcome.console);
  ASSERT_EQ(runs.size(), 3u) << outcome.console;
  const double least_seconds[] = {0.010, 0.120, 0.060};
  constexpr double printed_precision = 1e-5;  // six significant digits, with room for the rounding
  constexpr double clock_difference = 1e-3;   // between the sleep's clock and MPI_Wtime's, at most
  for (std::size_t rank = 0; rank < runs.size(); ++rank) {
    SCOPED_TRACE("rank " + std::to_string(rank));
    EXPECT_GE(runs[rank].seconds * (1 + clock_difference), least_seconds[rank])
        << "the seconds figure is less than the run slept";
    EXPECT_LT(runs[rank].seconds, launch_seconds) << "the seconds figure is more than the whole launch took ("
                                                  << launch_seconds << " s): is it a rate?";
    EXPECT_NEAR(runs[rank].rate * runs[rank].seconds / 1000.0, 1.0, 3 * printed_precision)
        << "the rate is not the iterations divided by the seconds";
  }
}

// A plan whose key the layout lacks is found before the banner, on every rank alike: the run ends at once
// with the coordinator's message, nothing on the console and no result file.
TEST(FramePlan, APlanThatDoesNotFitItsLayoutEndsTheRunBeforeTheBanner) {
  const mpi_run::Outcome outcome = run_plan({"", "", ""}, "processors mismatched");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.console, "");
  EXPECT_EQ(outcome.result_file, "");
  const std::string message =
      "frame_plan: the plan has runs for \"sleepin\", which frame_plan's layout has no phase of";
  EXPECT_EQ(lines_matching(outcome.errors, std::regex("^" + message + "$")).size(), 1u) << outcome.errors;
}

TEST(FramePlan, AverageLabelHasOneBlankOnTheConsoleAndTwoInTheFile) {
  const mpi_run::Outcome outcome = run_plan({"", ""});
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  EXPECT_EQ(
      lines_matching(outcome.console, std::regex("^Among all nodes, the average per thread was: ")).size(),
      1u);
  EXPECT_EQ(lines_matching(outcome.result_text, std::regex("^Among all nodes, the average per thread  was: "))
                .size(),
            1u);
  EXPECT_EQ(lines_matching(outcome.console + outcome.result_text, std::regex("^Multi-Thread Improvements: "))
                .size(),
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
  EXPECT_EQ(file_tail.front().rfind("Among all nodes, the average per thread  was: ", 0), 0u)
      << file_tail.front();
  EXPECT_EQ(std::vector<std::string>(file_tail.begin() + 1, file_tail.end()),
            std::vector<std::string>(c.file_empty_lines_at_end, ""));
}

INSTANTIATE_TEST_SUITE_P(Layouts, FrameClosing,
                         ::testing::Values(ClosingCase{"processors", {"", "", "", "Press Enter to Exit."}, 2},
                                           ClosingCase{"memory", {"", "Press Enter to Exit."}, 0}),
                         [](const ::testing::TestParamInfo<ClosingCase>& test) {
                           return std::string(test.param.layout);
                         });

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
  EXPECT_EQ(last_lines(outcome.console, 5),
            (std::vector<std::string>{"", "", "", "", "Press Enter to Exit."}));
  EXPECT_EQ(lines_matching(outcome.console, std::regex("^Thread:1 ")).size(), 2u) << outcome.console;
  EXPECT_EQ(lines_matching(outcome.errors,
                           std::regex(": cannot create the result file \"results_frame_plan @ .*\\\\n "
                                      "@ .*\\.txt\": "))
                .size(),
            1u)
      << outcome.errors;
  EXPECT_EQ(
      lines_matching(outcome.errors, std::regex(": the results could not be saved in \"" + c.path_shown))
          .size(),
      1u)
      << outcome.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Directories, FrameUnwritable,
    ::testing::Values(
        UnwritableCase{"DeletedDirectory",
                       "sh -c 'd=$(mktemp -d) && cd \"$d\" && rmdir \"$d\" && exec \"$0\" \"$@\"' ",
                       "\\./results_frame_plan @ "},
        UnwritableCase{"Proc", "sh -c 'cd /proc && exec \"$0\" \"$@\"' ", "/proc/results_frame_plan @ "}),
    [](const ::testing::TestParamInfo<UnwritableCase>& test) { return test.param.name; });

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

// ---- while the coordinator waits for Enter ----

const char press_enter[] = "Press Enter to Exit.";

// With standard input held open the coordinator waits for Enter; by then the result file must hold the
// whole report, just as it does once the run has ended, and the console must have said where it lies.
TEST_P(FrameClosing, TheResultFileIsWholeWhileTheCoordinatorWaitsForEnter) {
  const ClosingCase& c = GetParam();
  const std::string plan = std::string(FRAME_PLAN) + " " + c.layout;
  mpi_run::HeldRun run(mpi_run::same_program(plan, {"waiting-node", ""}), mpi_run::make_scratch_directory());
  ASSERT_TRUE(run.wait_for_console(press_enter)) << run.console() << run.errors();
  const std::string result_file = run.result_file();
  ASSERT_FALSE(result_file.empty()) << run.console();
  const std::string while_waiting = mpi_run::read_file(result_file);
  const std::string console_while_waiting = run.console();

  const mpi_run::Outcome outcome = run.finish("\n");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
  EXPECT_EQ(while_waiting, outcome.result_text)
      << "while the coordinator waited for Enter, the result file did not yet hold the whole report";
  EXPECT_NE(
      console_while_waiting.find("Results have been saved in a file and you can find it at: " + result_file),
      std::string::npos)
      << "before asking for Enter the console did not say where the result file lies:\n"
      << console_while_waiting;
}

// A working directory on a file system with no room left: the result file is created but none of its
// lines can be written. Before it asks for Enter the coordinator says that the results could not be saved
// and does not claim they were; the run exits non-zero.
TEST(FramePlan, AFullDiskIsReportedNotClaimedAsSaved) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system for the working directory needs root";
  // The coordinator runs in a mount namespace of its own (so nothing stays mounted), on a tmpfs of one page
  // over its working directory that a filler file fills.
  const std::string plan = std::string(FRAME_PLAN) + " processors";
  const std::string full_disk =
      "unshare --mount sh -c 'mount -t tmpfs -o size=4k lite-full \"$PWD\" && cd \"$PWD\" && "
      "{ cat /dev/zero >filler 2>/dev/null; exec \"$0\" \"$@\"; }' ";
  mpi_run::HeldRun run({{"", full_disk + plan}, {"", plan}}, mpi_run::make_scratch_directory());
  ASSERT_TRUE(run.wait_for_console(press_enter)) << run.console() << run.errors();
  const std::string console_while_waiting = run.console();
  const std::string errors_while_waiting = run.errors();

  const mpi_run::Outcome outcome = run.finish("\n");
  EXPECT_EQ(console_while_waiting.find("Results have been saved"), std::string::npos)
      << "the console claims a result file that could not be written:\n"
      << console_while_waiting;
  EXPECT_EQ(
      lines_matching(errors_while_waiting, std::regex(": the results could not be saved in \".*\": No space "
                                                      "left on device$"))
          .size(),
      1u)
      << "before asking for Enter, standard error did not say that the disk was full:\n"
      << errors_while_waiting;
  EXPECT_EQ(lines_matching(outcome.console, std::regex("^Thread:1 ")).size(), 2u) << outcome.console;
  EXPECT_NE(outcome.exit_status, 0);
}

// ---- two runs in one folder ----

std::vector<std::string> result_files_in(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().rfind("results_", 0) == 0) files.push_back(entry.path().string());
  }
  return files;
}

constexpr int attempts_at_one_second = 10;

// Each launcher keeps its session files in a folder of its own: two Open MPI launchers started in the
// same instant under one TMPDIR race to make the same session folder, and the loser fails to start.
mpi_run::Options own_session_folder() {
  mpi_run::Options options;
  options.before = "TMPDIR=" + mpi_run::make_scratch_directory();
  return options;
}

// Two runs whose coordinators share a name, started together in one folder, name the same result file
// when they start in the same second (the name changes once a second); the runs are started anew until
// they do. The run that created the file keeps it whole and says where it lies; the other says on
// standard error that its file exists already, claims nothing saved and exits non-zero. Each run's worker
// has a name of its own, so the file shows whose report it holds.
TEST(FramePlan, OfTwoRunsNamingOneFileInOneFolderOnlyTheOneThatCreatedItClaimsIt) {
  const std::string plan = std::string(FRAME_PLAN) + " processors";
  const std::vector<std::string> workers = {"worker-of-run-0", "worker-of-run-1"};
  for (int attempt = 0; attempt < attempts_at_one_second; ++attempt) {
    const std::string directory = mpi_run::make_scratch_directory();
    mpi_run::HeldRun first(mpi_run::same_program(plan, {"same-node", workers[0]}), directory,
                           own_session_folder());
    mpi_run::HeldRun second(mpi_run::same_program(plan, {"same-node", workers[1]}), directory,
                            own_session_folder());
    for (const mpi_run::HeldRun* run : {&first, &second}) {
      ASSERT_TRUE(run->wait_for_console(press_enter)) << run->console() << run->errors();
    }
    const std::vector<std::string> files = result_files_in(directory);
    const mpi_run::Outcome outcomes[] = {first.finish("\n"), second.finish("\n")};
    if (files.size() == 2) continue;  // started in two different seconds
    ASSERT_EQ(files.size(), 1u);
    const std::string claim = "Results have been saved in a file and you can find it at: " + files[0];
    const bool claimed[] = {outcomes[0].console.find(claim) != std::string::npos,
                            outcomes[1].console.find(claim) != std::string::npos};
    ASSERT_NE(claimed[0], claimed[1]) << "not exactly one run claims the file:\n"
                                      << outcomes[0].console << outcomes[1].console;
    const std::size_t kept = claimed[0] ? 0 : 1;
    const std::size_t refused = 1 - kept;
    EXPECT_EQ(outcomes[kept].exit_status, 0) << outcomes[kept].errors;
    EXPECT_NE(outcomes[refused].exit_status, 0);
    EXPECT_EQ(outcomes[refused].console.find("Results have been saved"), std::string::npos)
        << outcomes[refused].console;
    EXPECT_EQ(lines_matching(
                  outcomes[refused].errors,
                  std::regex(": cannot create the result file \"results_frame_plan @ .*\": File exists$"))
                  .size(),
              1u)
        << outcomes[refused].errors;
    EXPECT_EQ(lines_matching(outcomes[refused].errors,
                             std::regex(": the results could not be saved in \".*\": File exists$"))
                  .size(),
              1u)
        << outcomes[refused].errors;
    // The file holds the kept run's whole report and nothing of the other run.
    const std::string text = mpi_run::read_file(files[0]);
    EXPECT_EQ(lines_matching(text, std::regex("^Frame plan file title$")).size(), 1u) << text;
    EXPECT_EQ(lines_matching(text, std::regex("^Thread:1 @" + workers[kept] + " ")).size(), 2u) << text;
    EXPECT_EQ(text.find(workers[refused]), std::string::npos) << text;
    EXPECT_EQ(last_lines(text, 2), (std::vector<std::string>{"", ""})) << text;
    return;
  }
  FAIL() << "no two runs started in the same second in " << attempts_at_one_second << " attempts";
}

// What a run's standard output received, one string per write: the program started as a run of its own
// (no launcher: it counts itself alone), in `directory`, its standard output a socket that keeps each
// write a record of its own, its standard input at its end.
struct WrittenConsole {
  int exit_status = -1;
  std::vector<std::string> writes;
};

WrittenConsole console_writes_of_a_run_alone(const std::string& layout, const std::string& directory) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) throw std::runtime_error("no socket pair");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("the run was not started");
  if (child == 0) {
    const int input = open("/dev/null", O_RDONLY);
    if (chdir(directory.c_str()) != 0 || input < 0 || dup2(input, 0) < 0 || dup2(ends[1], 1) < 0) _exit(127);
    close(ends[0]);
    close(ends[1]);
    execl(FRAME_PLAN, FRAME_PLAN, layout.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  WrittenConsole console;
  std::vector<char> record(1 << 16);
  for (;;) {
    const ssize_t length = recv(ends[0], record.data(), record.size(), 0);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;  // every holder of the other end has closed it
    console.writes.emplace_back(record.data(), static_cast<std::size_t>(length));
  }
  close(ends[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("the run was not awaited");
  console.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return console;
}

// Each console line leaves in one write, whatever buffering the MPI library gave standard output: the
// lines of runs that share one output (ranks started as runs of their own by a launcher of another MPI)
// then stay whole, each under PIPE_BUF, and a count of their "Thread(s): " lines holds.
// Only MPICH leaves standard output unbuffered, so only a build with MPICH can see this test fail: CI's
// MPICH stage (.ci/run: LITE_MPI=mpich scripts/test mpi, the tests labelled mpi but not long) runs it, and
// tests.mpich_stage_runs_console_test checks that it still does.
TEST(FramePlan, EachConsoleLineLeavesInOneWrite) {
  const WrittenConsole console =
      console_writes_of_a_run_alone("processors", mpi_run::make_scratch_directory());
  ASSERT_EQ(console.exit_status, 0);
  std::string text;
  for (const std::string& write : console.writes) {
    EXPECT_EQ(write.back(), '\n') << "a write that ends mid-line: \"" << write << "\"";
    text += write;
  }
  EXPECT_NE(text.find("\nThread(s): 1\n"), std::string::npos) << text;
  EXPECT_EQ(last_lines(text, 1), std::vector<std::string>{press_enter}) << text;
}

}  // namespace
