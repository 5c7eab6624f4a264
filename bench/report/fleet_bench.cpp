// The fleet commands on a database of 1,000 weekly runs of 64 workers (processors_lite result files
// written from chosen numbers): how long `store` (all files in one call), `history`, `drift` and `html`
// take, and the peak memory of each. Each command runs in a child process of its own, so that its peak
// is its own. Prints the figures; run it on a quiet machine for figures worth comparing.
//   fleet_bench [RUNS [WORKERS]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_sample.h"
#include "report/command_line.h"

namespace {

struct Figures {
  double seconds;
  double peak_mib;
  int status;
};

// Runs the lite_report command in a child process; its output goes nowhere.
Figures measure(const std::vector<std::string>& arguments) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::istringstream in;
    std::ostringstream out, err;
    lite_report::Console console{in, out, err, std::nullopt, std::nullopt};
    const int status = lite_report::run_command(arguments, console);
    if (!err.str().empty()) std::cerr << err.str();
    _exit(status);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

void print(const char* what, const Figures& figures) {
  std::printf("%-32s %8.2f s   peak %7.1f MiB   exit %d\n", what, figures.seconds, figures.peak_mib,
              figures.status);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int workers = argc > 2 ? std::atoi(argv[2]) : 64;
  char folder_template[] = "/tmp/fleet-bench-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  std::vector<std::string> hosts;
  for (int worker = 1; worker <= workers; ++worker) hosts.push_back("node-" + std::to_string(worker));

  std::vector<std::string> store = {"store", folder + "/fleet.db"};
  std::uintmax_t bytes = 0;
  int week = 0;
  for (const auto& run : fleet_sample::weekly_runs(runs, hosts, hosts.size() - 1, 1.5)) {
    const std::string run_folder = folder + "/week-" + std::to_string(week++);
    std::filesystem::create_directory(run_folder);
    store.push_back(fleet_sample::write_result_file(run, run_folder));
    bytes += std::filesystem::file_size(store.back());
  }
  std::printf("%d runs of %d workers: %.1f MiB of result files\n", runs, workers, bytes / 1048576.0);

  print("store (all files, one call)", measure(store));
  std::printf("%-32s %8.1f MiB\n", "database size", std::filesystem::file_size(store[1]) / 1048576.0);
  print("store again (all already there)", measure(store));
  print("history", measure({"history", store[1]}));
  print("history --host node-1", measure({"history", store[1], "--host", "node-1"}));
  print("drift", measure({"drift", store[1]}));
  print("html", measure({"html", store[1], "-o", folder + "/fleet.html"}));
  std::printf("%-32s %8.1f MiB\n", "page size", std::filesystem::file_size(folder + "/fleet.html") / 1048576.0);
  std::filesystem::remove_all(folder);
  return 0;
}
