// Writes weekly processors_lite result files for the fleet commands' shell-driven tests:
//   fleet_sample_files [--per-node] DIR RUNS HOST...
// RUNS weekly runs of the worker hosts HOST..., each in a folder DIR/run-N of its own; in the last week
// the last host takes 1.5 times as long as before, so that it drifts. With --per-node each host runs a
// job of its own every week (see fleet_sample::per_node_runs), each result file in a folder of its own.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fleet_sample.h"

int main(int argc, char** argv) {
  const bool per_node = argc > 1 && std::string(argv[1]) == "--per-node";
  argv += per_node ? 1 : 0;
  argc -= per_node ? 1 : 0;
  if (argc < 4) {
    std::cerr << "usage: fleet_sample_files [--per-node] DIR RUNS HOST...\n";
    return 2;
  }
  const std::vector<std::string> hosts(argv + 3, argv + argc);
  const int runs = std::atoi(argv[2]);
  int written = 0;
  for (const auto& run : per_node ? fleet_sample::per_node_runs(runs, hosts, hosts.size() - 1, 1.5)
                                  : fleet_sample::weekly_runs(runs, hosts, hosts.size() - 1, 1.5)) {
    const std::string folder = std::string(argv[1]) + "/run-" + std::to_string(written++);
    std::filesystem::create_directories(folder);
    fleet_sample::write_result_file(run, folder);
  }
  return 0;
}
