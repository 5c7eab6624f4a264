// Writes weekly processors_lite result files for the fleet commands' shell-driven tests:
//   fleet_sample_files [--per-node] [--slow COUNT] [--slowdown FACTOR] [--scale FACTOR]
//                      [--step-from WEEK --step FACTOR] DIR RUNS HOST...
// RUNS weekly runs of the worker hosts HOST..., each in a folder DIR/run-N of its own; in the last week
// the last COUNT hosts (1 unless given) take FACTOR (1.5 unless given) times as long as before, so that
// they drift. With --per-node each host runs a job of its own every week (see
// fleet_sample::per_node_runs), each result file in a folder of its own. With --scale every host takes FACTOR
// times as long in every week: nodes of another kind, as slow as that always. With --step-from WEEK and
// --step FACTOR every host takes FACTOR times as long from run WEEK (from 0) on: a change every node took
// at once, such as a firmware update.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fleet_sample.h"

namespace {

struct Options {
  bool per_node = false;
  std::size_t slow_hosts = 1;
  double slowdown = 1.5;
  double scale = 1;
  std::size_t step_from = 0;
  double step = 1;
};

// Reads the options in front of DIR; false on one it does not know or one without its value.
bool read_options(int& argc, char**& argv, Options& options) {
  while (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
    const std::string option = argv[1];
    if (option == "--per-node") {
      options.per_node = true;
      argv += 1;
      argc -= 1;
      continue;
    }
    if (argc < 3) return false;
    if (option == "--slow") {
      options.slow_hosts = std::strtoul(argv[2], nullptr, 10);
    } else if (option == "--slowdown") {
      options.slowdown = std::strtod(argv[2], nullptr);
    } else if (option == "--scale") {
      options.scale = std::strtod(argv[2], nullptr);
    } else if (option == "--step-from") {
      options.step_from = std::strtoul(argv[2], nullptr, 10);
    } else if (option == "--step") {
      options.step = std::strtod(argv[2], nullptr);
    } else {
      return false;
    }
    argv += 2;
    argc -= 2;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!read_options(argc, argv, options) || argc < 4) {
    std::cerr << "usage: fleet_sample_files [--per-node] [--slow COUNT] [--slowdown FACTOR] [--scale FACTOR]"
                 " [--step-from WEEK --step FACTOR] DIR RUNS HOST...\n";
    return 2;
  }
  const std::vector<std::string> hosts(argv + 3, argv + argc);
  const int runs = std::atoi(argv[2]);
  if (options.slow_hosts > hosts.size()) {
    std::cerr << "fleet_sample_files: more slow hosts than hosts\n";
    return 2;
  }
  // Every host as in the weeks before (no worker is the slow one), then the last ones slowed down.
  std::vector<fleet_sample::SampleRun> sample =
      options.per_node ? fleet_sample::per_node_runs(runs, hosts, hosts.size(), 1)
                       : fleet_sample::weekly_runs(runs, hosts, hosts.size(), 1);
  for (std::size_t host = hosts.size() - options.slow_hosts; host < hosts.size(); ++host) {
    // A per-node sample ends with the last week's jobs, one per host in the hosts' order.
    double& seconds = options.per_node ? sample[sample.size() - hosts.size() + host].worker_seconds[0]
                                       : sample.back().worker_seconds[host];
    seconds = 2.5 * options.slowdown;
  }
  for (std::size_t index = 0; index < sample.size(); ++index) {
    // A per-node sample holds one run per host and week.
    const std::size_t week = options.per_node ? index / hosts.size() : index;
    const double factor = options.scale * (week >= options.step_from ? options.step : 1);
    for (double& seconds : sample[index].worker_seconds) seconds *= factor;
  }
  int written = 0;
  for (const auto& run : sample) {
    const std::string folder = std::string(argv[1]) + "/run-" + std::to_string(written++);
    std::filesystem::create_directories(folder);
    fleet_sample::write_result_file(run, folder);
  }
  return 0;
}
