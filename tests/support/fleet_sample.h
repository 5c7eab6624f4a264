// Result files of processors_lite written from chosen numbers, in the program's layout, for the fleet
// database's tests and benchmark: many runs, on dates and hosts of the test's choosing, with a worker
// made slow on purpose.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fleet_sample {

struct SampleRun {
  std::string date;         // the asctime text without its newline, e.g. "Tue Dec  1 10:00:00 2026"
  std::string coordinator;  // rank 0's processor name
  std::vector<std::string> worker_hosts;  // ranks 1, 2, ...
  std::vector<double> worker_seconds;     // per worker, for every phase; the phases scale it
  double single_seconds = 2.5;
  // Per worker (by its index in worker_hosts) and phase key, a factor on that worker's seconds in that
  // phase alone: a worker slow in some phases and not in the others. A worker or phase not named here
  // takes its seconds as they are.
  std::map<std::size_t, std::map<std::string, double>> phase_slowdowns = {};
};

// The name the program gives the result file: zone, date (with its newline) and coordinator.
std::string result_file_name(const SampleRun& run);
// The result file's text; every sum, ratio and mean agrees with the workers' lines.
std::string result_text(const SampleRun& run);
// Writes the result file into `directory` and returns its path.
std::string write_result_file(const SampleRun& run, const std::string& directory);

// `runs` weekly runs, Tuesdays at 10:00 from 1 December 2026 on, with a coordinator "head" and the
// workers `hosts`. Each worker takes 2.5 seconds give or take up to 0.5 %, a noise that differs by week
// and worker but not from call to call, with no trend: only the worker at `slow_worker` changes, in the
// last week, where it takes `slowdown` times 2.5 seconds.
std::vector<SampleRun> weekly_runs(int runs, const std::vector<std::string>& hosts, std::size_t slow_worker,
                                   double slowdown);

// The same weeks and numbers as weekly_runs, but as each node's own job: one run per host and week, the
// host its coordinator and its only worker, the hosts' jobs a minute apart in their order.
std::vector<SampleRun> per_node_runs(int runs, const std::vector<std::string>& hosts, std::size_t slow_worker,
                                     double slowdown);

}  // namespace fleet_sample
