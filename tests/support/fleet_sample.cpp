/*
 * Builds processors_lite result files from chosen per-worker seconds. result_text checks the run,
 * then walks the phase table in its order: a phase with a single-thread run gets a single-thread
 * block and one line pair per worker, and any other phase gets a frequency summary. Each worker's
 * seconds are scaled by the phase's pace and any slowdown it has in that phase. write_result_file
 * names the file from the run's date and coordinator and writes that text. weekly_runs makes runs
 * with repeatable noise and one slowed worker in the last week, and per_node_runs splits those
 * same numbers into one-host runs.
 */
#include "fleet_sample.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "processors_phases.h"

namespace fleet_sample {
namespace {

constexpr double processors_iterations = 134217728.0;  // processors_lite's 2^27 executions per run

// A worker's run-to-run noise in a week: a fraction in [-noise_span, noise_span], the same for the same
// week and worker in every call, so that tests and benchmarks see the same numbers each time.
constexpr double noise_span = 0.005;

// The week goes into the high 32 bits and the worker index is xored into the low bits, so each
// pair gets its own seed. The mixing is pure, so a pair always gives the same fraction. For
// example, a unit of 0.75 gives (1.5 − 1) × 0.005 = 0.0025.
double noise(int week, std::size_t worker) {
  std::uint64_t bits = (static_cast<std::uint64_t>(week) << 32) ^ worker;
  bits += 0x9e3779b97f4a7c15u;  // splitmix64's mixing steps
  bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
  bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
  bits ^= bits >> 31;
  // Keeps the top 53 bits, which a double holds exactly, so the quotient stays below 1.
  const double unit = static_cast<double>(bits >> 11) / 9007199254740992.0;  // [0, 1)
  return (2 * unit - 1) * noise_span;
}

// The asctime text of the `week`th Tuesday from 1 December 2026 on, at 10:00 and `minutes` more.
std::string week_date(int week, int minutes) {
  std::tm first_week{};
  first_week.tm_year = 2026 - 1900;
  first_week.tm_mon = 11;
  first_week.tm_mday = 1;
  first_week.tm_hour = 10;
  // timegm reads the fields as UTC and gmtime_r converts back in UTC, so the text is the same
  // under any TZ, and adding whole weeks in seconds never meets a daylight shift.
  const std::time_t time =
      timegm(&first_week) + static_cast<std::time_t>(week) * 7 * 24 * 3600 + minutes * 60;
  std::tm fields{};
  gmtime_r(&time, &fields);
  char date[40];
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &fields);  // asctime's layout
  return date;
}

// The coordinator counts as a process besides the workers, so three workers print "Thread(s): 4".
int process_count(const SampleRun& run) { return static_cast<int>(run.worker_hosts.size()) + 1; }

// The seconds `worker` takes in `phase`: its run's seconds at the phase's pace, and its slowdown in that
// phase where it has one.
double phase_seconds(const SampleRun& run, std::size_t worker, const processors_phases::Phase& phase) {
  // Stays 1 when the worker or the phase is absent from phase_slowdowns.
  double factor = 1;
  const auto slowdowns = run.phase_slowdowns.find(worker);
  if (slowdowns != run.phase_slowdowns.end()) {
    const auto slowdown = slowdowns->second.find(phase.key);
    if (slowdown != slowdowns->second.end()) factor = slowdown->second;
  }
  // For example, 2.5 s at pace 1.2 with a slowdown of 2 gives 6 s.
  return run.worker_seconds[worker] * phase.sample_pace * factor;
}

// A phase without a single-thread run: the workers' sum and mean in Giga executions per second.
void effective_frequency(const SampleRun& run, const processors_phases::Phase& phase, std::ostream& out) {
  double overall = 0;
  for (std::size_t worker = 0; worker < run.worker_seconds.size(); ++worker)
    overall += processors_iterations / phase_seconds(run, worker, phase) / 1e9;
  // At 2.5 s a worker adds 134217728 / 2.5 / 1e9 ≈ 0.0536871 Giga executions per second.
  out << phase.heading << "\n\nOverall, Effective Frequency was: " << overall << " Giga Executions/sec.\n\n";
  // The divisor is never zero, because result_text refuses a run without workers.
  out << "Among all nodes, the average per thread  was: " << overall / run.worker_seconds.size()
      << " Giga Executions/sec.\n\n";
}

// Each phase runs at its own pace (its row's `sample_pace`), so that the phases' figures differ.
void streaming_phase(const SampleRun& run, const processors_phases::Phase& phase, std::ostream& out) {
  const double single_seconds = run.single_seconds * phase.sample_pace;
  // At 2.5 s and pace 1 this is 53.6871 million executions per second.
  const double single_rate = processors_iterations / single_seconds / 1e6;
  out << "\n"
      << phase.heading << "\nForce to be single thread.\nThe system spent: " << single_seconds
      << " Secs. \nIt was: " << single_rate << " Millions Executions/sec.\n\n\nMulti-Thread Enabled:\n";
  double overall = 0;
  for (std::size_t worker = 0; worker < run.worker_hosts.size(); ++worker) {
    const double seconds = phase_seconds(run, worker, phase);
    const double rate = processors_iterations / seconds / 1e6;
    overall += rate;
    const std::string prefix = "Thread:" + std::to_string(worker + 1) + " @" + run.worker_hosts[worker] + " ";
    out << prefix << "The system spent: " << seconds << " Secs. \n"
        << prefix << "It was: " << rate << " Millions Executions/sec.\n";
  }
  // The improvement is the workers' summed rate over the single-thread rate, so three workers at
  // the single run's pace print 3 times.
  out << "\nOverall, It was: " << overall
      << " Millions Executions/sec.\nMulti-Thread Improvements: " << overall / single_rate
      << " times.\n\nAmong all nodes, the average per thread  was: " << overall / run.worker_hosts.size()
      << " Millions Executions/sec.\n\n";
}

}  // namespace

std::string result_file_name(const SampleRun& run) {
  // The date is stored without asctime's newline, and this puts it back before " @ ", as in the
  // program's own name.
  return "results_processors_lite_mac_clusters @ UTC time " + run.date + "\n @ " + run.coordinator + ".txt";
}

std::string result_text(const SampleRun& run) {
  // This check keeps each later division by the worker count nonzero and each worker index in
  // range.
  if (run.worker_hosts.empty() || run.worker_hosts.size() != run.worker_seconds.size())
    throw std::invalid_argument("a sample run needs one seconds figure per worker, and a worker at least");
  for (const auto& [worker, slowdowns] : run.phase_slowdowns) {
    if (worker >= run.worker_hosts.size())
      throw std::invalid_argument("a sample run slows a worker it lacks");
    // All slowdowns are checked before any text is written, so a bad phase key throws instead of
    // returning a partial file.
    for (const auto& slowdown : slowdowns) processors_phases::phase(slowdown.first);  // throws for no phase
  }
  std::ostringstream out;
  out << "Velquor :: Orvantic Benchmark MultiProcessor Lite for Mac Clusters on x86 64bit system 2020.04.21.\n\n"
      << "Thread(s): " << process_count(run) << "\n\n";
  for (const processors_phases::Phase& phase : processors_phases::phases) {
    if (phase.single_run) {
      streaming_phase(run, phase, out);
    } else {
      effective_frequency(run, phase, out);
    }
  }
  out << "\n\n";
  return out.str();
}

std::string write_result_file(const SampleRun& run, const std::string& directory) {
  const std::string path = directory + "/" + result_file_name(run);
  std::ofstream file(path, std::ios::binary);
  file << result_text(run);
  file.close();
  // Checking after close also catches a failure while the buffer is flushed.
  if (!file) throw std::runtime_error("cannot write " + path);
  return path;
}

std::vector<SampleRun> weekly_runs(int runs, const std::vector<std::string>& hosts, std::size_t slow_worker,
                                   double slowdown) {
  std::vector<SampleRun> sample;
  for (int week = 0; week < runs; ++week) {
    SampleRun run{week_date(week, 0), "head", hosts, {}, 2.5};
    for (std::size_t worker = 0; worker < hosts.size(); ++worker) {
      // Only the last week is slowed: with 4 runs and slowdown 1.2, the slow worker takes 3 s in
      // week 3, against 2.5 s ± 0.0125 elsewhere.
      const bool slowed = week == runs - 1 && worker == slow_worker;
      run.worker_seconds.push_back(slowed ? 2.5 * slowdown : 2.5 * (1 + noise(week, worker)));
    }
    sample.push_back(run);
  }
  return sample;
}

std::vector<SampleRun> per_node_runs(int runs, const std::vector<std::string>& hosts, std::size_t slow_worker,
                                     double slowdown) {
  std::vector<SampleRun> sample;
  int week = 0;
  for (const SampleRun& fleet_run : weekly_runs(runs, hosts, slow_worker, slowdown)) {
    for (std::size_t worker = 0; worker < hosts.size(); ++worker) {
      // Each host's job is its worker index in minutes after the hour, so runs of one week differ
      // in date as well as coordinator, while keeping that week's seconds.
      sample.push_back({week_date(week, static_cast<int>(worker)),
                        hosts[worker],
                        {hosts[worker]},
                        {fleet_run.worker_seconds[worker]},
                        fleet_run.single_seconds});
    }
    ++week;
  }
  return sample;
}

}  // namespace fleet_sample
