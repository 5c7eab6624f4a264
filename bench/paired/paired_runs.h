// Paired runs: a kernel and a plain loop written for the same workload, timed on the machine's first two
// cores at once. In a round each core runs the two loops in turn, the other core in the opposite turn, so
// that at every moment one loop runs beside the other.
//
// Why so: on a machine whose cores are shared with other work, two whole runs one after the other meet
// different loads, and on a 2-core machine busy with builds such runs were seen to swing by 25 % from one
// to the next. The speed of one core was seen to change too, by as much within seconds, while the other's
// did not: a round's figure is therefore taken on each core from runs made there within moments of each
// other, in turns short enough to follow such changes, and the two cores' figures are averaged. The ratio
// of each round is taken before any averaging, so a busy round moves both of its loops and not their ratio.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace paired_runs {

// This thread's processor seconds so far.
double thread_seconds();

// Prepares what the loop needs (untimed), runs it once under the clock and returns the loop's seconds.
// Every run is made in a fresh process.
using TimedRun = std::function<double()>;

struct PairedCase {
  std::string kernel;      // the workload, "Integer Streaming"
  std::string rank_class;  // which run of it, "worker 10"
  TimedRun ours;           // the project's kernel
  TimedRun plain;          // the plain loop written for the same workload
  // A second plain loop of another form, or empty. Where there is one, the two loops first run side by
  // side against each other, and the kernel is then held against the faster of them.
  TimedRun second_plain = nullptr;
};

// The processor seconds that `loop` takes on this thread, in user and kernel mode (page faults
// included); whatever the caller prepares before is left out. Processor time rather than wall time: on
// a core shared with other work the wall time mostly tells how large a share the scheduler gave.
template <class Loop>
double seconds_of(Loop loop) {
  const double start = thread_seconds();
  loop();
  return thread_seconds() - start;
}

struct Settings {
  unsigned rounds = 4;
  std::string only;  // runs only the cases whose kernel or rank class contains this text; empty: all
};

// Reads "[ROUNDS [ONLY]]" from the command line; false (with a message on standard error) if it is not
// that, or asks for fewer than 4 rounds or an odd number.
bool read_settings(int argc, char** argv, Settings& settings);

// Runs every case for the settings' rounds and prints, per case, the ratio of the plain loop's seconds to
// the kernel's in each round (the kernel's rate as a share of the plain loop's) and their geometric mean.
// Where a case has two plain loops, the row names the faster one, against which the kernel ran, and the
// first loop's rate as a share of the second's over their own rounds.
// Returns the program's exit status: 1 if a run failed or the table could not be written.
int run_and_print(const std::vector<PairedCase>& cases, const Settings& settings, const std::string& title);

}  // namespace paired_runs
