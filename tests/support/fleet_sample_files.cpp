// Writes weekly processors_lite result files for the fleet commands' shell-driven tests:
//   fleet_sample_files DIR RUNS HOST...
// RUNS weekly runs of the worker hosts HOST..., each in a folder DIR/week-N of its own; in the last week
// the last host takes 1.5 times as long as in the first, so that it drifts.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fleet_sample.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: fleet_sample_files DIR RUNS HOST...\n";
    return 2;
  }
  const std::vector<std::string> hosts(argv + 3, argv + argc);
  int week = 0;
  for (const auto& run : fleet_sample::weekly_runs(std::atoi(argv[2]), hosts, hosts.size() - 1, 1.5)) {
    const std::string folder = std::string(argv[1]) + "/week-" + std::to_string(week++);
    std::filesystem::create_directories(folder);
    fleet_sample::write_result_file(run, folder);
  }
  return 0;
}
