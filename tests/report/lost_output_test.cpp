// lite_report as a program whose standard output fails: every command, run with its standard output on
// /dev/full, must exit 2 and say why, and store must print each line as soon as its file is stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "report/read/text_form.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lite_report::printable;

// A started lite_report: its standard input /dev/null, its standard output `out_path` (or the write end
// of a pipe, where `out_path` is empty), its standard error a file.
class Program {
 public:
  Program(const std::vector<std::string>& arguments, const std::string& out_path,
          const std::string& err_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out_path.empty()) {
      EXPECT_EQ(pipe(pipe_), 0);
      posix_spawn_file_actions_adddup2(&actions, pipe_[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, pipe_[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> words{LITE_REPORT};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, LITE_REPORT, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (out_path.empty()) close(pipe_[1]);
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait_for_exit();
    }
    if (pipe_[0] >= 0) close(pipe_[0]);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The exit status, or -1 where the program did not exit by itself.
  int wait_for_exit() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void kill_hard() {
    kill(pid_, SIGKILL);
    wait_for_exit();
  }

  // Everything the program wrote to the pipe until it ended.
  std::string piped_output() {
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = read(pipe_[0], chunk, sizeof chunk)) != 0;) {
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) break;
      text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
  int pipe_[2] = {-1, -1};
};

struct Outcome {
  int status;
  std::string err;
};

class LostOutput : public testing::Test {
 protected:
  void SetUp() override { folder_ = report_test::fresh_test_folder("lost-output"); }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  Outcome run_into(const std::vector<std::string>& arguments, const std::string& out_path) const {
    Program program(arguments, out_path, path("err.txt"));
    const int status = program.wait_for_exit();
    return {status, report_test::read_text(path("err.txt"))};
  }

  // A fleet database that holds the four hand-made reports.
  std::string stored_database() const {
    const std::string database = path("fleet.db");
    std::vector<std::string> store{"store", database};
    for (const char* fixture : all_fixtures) store.push_back(report_test::fixture_path(fixture));
    EXPECT_EQ(run_into(store, "/dev/null").status, 0);
    return database;
  }

  static constexpr const char* all_fixtures[] = {report_test::processors_file_n4,
                                                 report_test::processors_console_n1,
                                                 report_test::memory_file_n3, report_test::memory_console_n2};
  fs::path folder_;
};

constexpr char no_space[] = "lite_report: cannot write standard output: No space left on device";

// Every command that writes to standard output, as a user would run it: FILE, DB and OUT stand for a
// report, a fleet database and a new file.
const std::vector<std::vector<std::string>> writing_commands = {{"show", "FILE"},
                                                                {"show", "--json", "FILE"},
                                                                {"show", "--csv", "FILE"},
                                                                {"check", "--tolerance=0", "FILE"},
                                                                {"check", "FILE"},
                                                                {"compare", "FILE", "FILE"},
                                                                {"history", "DB"},
                                                                {"drift", "DB"},
                                                                {"drift", "--tolerance=0", "DB"},
                                                                {"store", "DB", "FILE"},
                                                                {"--help"},
                                                                {"--version"},
                                                                {"store", "--help"},
                                                                {"show", "x", "--help"}};

std::vector<std::string> with_paths(std::vector<std::string> command, const std::string& database,
                                    const std::string& out) {
  for (std::string& word : command) {
    if (word == "FILE") word = report_test::fixture_path(report_test::processors_file_n4);
    if (word == "DB") word = database;
    if (word == "OUT") word = out;
  }
  return command;
}

TEST_F(LostOutput, EveryCommandOnAFullStandardOutputExitsTwoAndSaysWhy) {
  const std::string database = stored_database();
  for (const auto& command : writing_commands) {
    const std::vector<std::string> arguments = with_paths(command, database, "");
    const Outcome outcome = run_into(arguments, "/dev/full");
    EXPECT_EQ(outcome.status, 2) << command[0] << ' ' << command.back();
    EXPECT_NE(outcome.err.find(no_space), std::string::npos) << command[0] << ": " << outcome.err;
    // The same command with somewhere to write ends as it always does.
    EXPECT_NE(run_into(arguments, path("out.txt")).status, 2) << command[0] << ' ' << command.back();
  }
}

TEST_F(LostOutput, CommandsThatWriteAFileAndNothingElseAreNotDisturbed) {
  const std::string database = stored_database();
  for (const auto& command :
       std::vector<std::vector<std::string>>{{"plot", "FILE", "-o", "OUT"}, {"html", "DB", "-o", "OUT"}}) {
    fs::remove(path("out"));
    const Outcome outcome = run_into(with_paths(command, database, path("out")), "/dev/full");
    EXPECT_EQ(outcome.status, 0) << command[0] << ": " << outcome.err;
    EXPECT_GT(fs::file_size(path("out")), 0u) << command[0];
  }
}

TEST_F(LostOutput, StoreStopsAtAFullStandardOutputAndNamesWhatItDidNotStore) {
  const std::string database = path("fleet.db");
  std::vector<std::string> store{"store", database};
  for (const char* fixture : all_fixtures) store.push_back(report_test::fixture_path(fixture));
  const Outcome outcome = run_into(store, "/dev/full");
  EXPECT_EQ(outcome.status, 2);
  const std::string first = printable(report_test::fixture_path(all_fixtures[0]));
  std::string expected =
      "lite_report: cannot write standard output: No space left on device; stored as run 1: " + first + "\n";
  for (std::size_t index = 1; index < std::size(all_fixtures); ++index) {
    expected += "lite_report: not stored in " + database + ": " +
                report_test::fixture_path(all_fixtures[index]) + "\n";
  }
  EXPECT_EQ(outcome.err, expected);
  // The database holds what the line said, and nothing more.
  EXPECT_EQ(run_into({"store", database, store[2], store[3]}, path("stored.txt")).status, 0);
  EXPECT_EQ(report_test::read_text(path("stored.txt")),
            "already stored as run 1: " + first + "\nstored as run 2: " + printable(store[3]) + "\n");
}

// A store killed while it waits for its second file has printed the line of its first, which is in the
// database: the lines never lag the database.
TEST_F(LostOutput, StorePrintsEachLineAsSoonAsItsFileIsStored) {
  const std::string database = path("fleet.db");
  const std::string fifo = path("second file");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const std::string first = report_test::fixture_path(report_test::processors_file_n4);
  Program store({"store", database, first, fifo}, "", path("err.txt"));
  // The open returns once store opens the FIFO to read it: the first file is stored by then.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0) << std::strerror(errno);
  store.kill_hard();
  close(writer);
  EXPECT_EQ(store.piped_output(), "stored as run 1: " + printable(first) + "\n");
  EXPECT_EQ(
      run_into({"history", database, "--host", "node-c", "--phase", "float_streaming"}, path("history.txt"))
          .status,
      0);
  const std::string history = report_test::read_text(path("history.txt"));
  EXPECT_NE(history.find("  run 1  "), std::string::npos) << history;
  EXPECT_EQ(history.find("  run 2  "), std::string::npos) << history;
}

}  // namespace
