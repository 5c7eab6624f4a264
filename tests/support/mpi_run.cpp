#include "mpi_run.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace mpi_run {

namespace {

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// A rank that gets its own processor name runs in a UTS namespace of its own with that host name, set
// through /proc so that any name, even one with a '/', can be given.
std::string rank_command(const Rank& rank) {
  if (rank.name.empty()) return rank.command;
  return "unshare --uts sh -c " +
         quoted("printf %s \"$0\" >/proc/sys/kernel/hostname && exec " + rank.command) + " " +
         quoted(rank.name);
}

std::string find_result_file(const std::string& directory) {
  std::string found;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("results_", 0) == 0) found = directory + "/" + name;
    }
    closedir(dir);
  }
  return found;
}

}  // namespace

namespace {

// The scratch directories this test program made, removed with what the runs left in them when the
// program ends: a test reads a run's files until it ends, and the temporary directory is left as it was.
class ScratchDirectories {
 public:
  ScratchDirectories() = default;
  ScratchDirectories(const ScratchDirectories&) = delete;
  ScratchDirectories& operator=(const ScratchDirectories&) = delete;
  ~ScratchDirectories() {
    std::error_code ignored;  // what cannot be removed at exit is left; nothing else can be done then
    for (const std::string& directory : made_) std::filesystem::remove_all(directory, ignored);
  }
  std::string make() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lite-run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    made_.push_back(pattern);
    return pattern;
  }

 private:
  std::vector<std::string> made_;
};

}  // namespace

std::string make_scratch_directory() {
  static ScratchDirectories directories;
  return directories.make();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

std::vector<Rank> same_program(const std::string& command, const std::vector<std::string>& names) {
  std::vector<Rank> ranks;
  for (const std::string& name : names) ranks.push_back({name, command});
  return ranks;
}

namespace {

// The launcher's words for `count` ranks.
std::string ranks_words(int count) {
  std::string words = MPI_RANKS;
  return words.replace(words.find("RANKS"), 5, std::to_string(count)) + " ";
}

// The shell line that runs the launcher with the application words `applications` in `directory`, its
// console and standard error captured in `captured`; standard input as `input_redirection` says.
std::string launch_line(const std::string& applications, const std::string& directory, const Options& options,
                        const std::string& captured, const std::string& input_redirection) {
  // The launcher's words for the MPI the build uses, with oversubscription allowed: the tests start
  // more ranks than the machine may have cores.
  const std::string time_limit = options.time_limit_seconds > 0
                                     ? "timeout -k 5 " + std::to_string(options.time_limit_seconds) + " "
                                     : "";
  std::string line = "cd " + quoted(directory) + " && " + options.before + " " + time_limit +
                     MPI_LAUNCH_COMMAND + " " + applications;
  return line + input_redirection + " >" + quoted(captured + "/console.out") + " 2>" +
         quoted(captured + "/errors.out");
}

// What a launch that ended with `status` left.
Outcome collect(int status, const std::string& captured, const std::string& directory) {
  Outcome outcome;
  outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.console = read_file(captured + "/console.out");
  outcome.errors = read_file(captured + "/errors.out");
  std::filesystem::remove_all(captured);
  outcome.result_file = find_result_file(directory);
  if (!outcome.result_file.empty()) outcome.result_text = read_file(outcome.result_file);
  return outcome;
}

Outcome launch(const std::string& applications, const std::string& directory, const Options& options) {
  const std::string captured = make_scratch_directory();
  const std::string line =
      launch_line(applications, directory, options, captured, " <" + quoted(options.input));
  return collect(std::system(line.c_str()), captured, directory);
}

std::string applications_of(const std::vector<Rank>& ranks) {
  std::string applications;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    applications += (i == 0 ? "" : " : ") + ranks_words(1) + rank_command(ranks[i]);
  }
  return applications;
}

}  // namespace

Outcome run(const std::vector<Rank>& ranks, const std::string& directory, const Options& options) {
  return launch(applications_of(ranks), directory, options);
}

HeldRun::HeldRun(const std::vector<Rank>& ranks, const std::string& directory, const Options& options)
    : directory_(directory), captured_(make_scratch_directory()) {
  // A test that sends its line after the launch has ended must fail, not die of the broken pipe.
  std::signal(SIGPIPE, SIG_IGN);
  // The shell notes the launch's end beside the console, so that a wait for a text can end with it.
  const std::string line = "{ " + launch_line(applications_of(ranks), directory, options, captured_, "") +
                           "; }; status=$?; : >" + quoted(ended_marker()) + "; exit $status";
  input_ = popen(line.c_str(), "w");
  if (input_ == nullptr) throw std::runtime_error("cannot start the launcher");
}

HeldRun::~HeldRun() {
  if (input_ != nullptr) pclose(input_);
}

std::string HeldRun::console() const { return read_file(captured_ + "/console.out"); }

std::string HeldRun::errors() const { return read_file(captured_ + "/errors.out"); }

std::string HeldRun::ended_marker() const { return captured_ + "/ended"; }

bool HeldRun::wait_for_console(const std::string& text) const {
  while (console().find(text) == std::string::npos) {
    // Once the launch has ended the console is complete: one last look decides.
    if (std::filesystem::exists(ended_marker())) return console().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string HeldRun::result_file() const { return find_result_file(directory_); }

Outcome HeldRun::finish(const std::string& input) {
  const bool sent = std::fputs(input.c_str(), input_) >= 0 && std::fflush(input_) == 0;
  const int status = pclose(input_);
  input_ = nullptr;
  Outcome outcome = collect(status, captured_, directory_);
  if (!sent) outcome.errors += "\n(the test could not send its input to the launcher)";
  return outcome;
}

// With hundreds of ranks on a few cores, Open MPI 4.1's mpirun takes a rank that did call MPI_Finalize
// for one that left without it (even in a program that does nothing else) and exits 1; the launcher's
// many-ranks words keep it from failing the whole run for that. A rank that really fails still makes the
// run fail by its exit status or by its missing report lines.
Outcome run_copies(const std::string& command, int copies, const std::string& directory,
                   const Options& options) {
  return launch(std::string(MPI_MANY_RANKS) + " " + ranks_words(copies) + command, directory, options);
}

}  // namespace mpi_run
