// Each memory kernel against the plain loop written for its workload (plain_loops.h), run in turns on two
// cores at once (see paired_runs.h for why), with memory_lite's count of 2^24 iterations and
// in a fresh process each, as memory_lite runs them. Prints, per kernel, the kernel's rate as a share of
// the plain loop's in every round and their geometric mean: 1 is the plain loop's cost, below 1 the
// kernel costs more. Usage: memory_paired_bench [ROUNDS [ONLY]]. Each process of a pair needs up to
// about 768 MiB.
#include <cstdint>
#include <vector>

#include "memory/kernels.h"
#include "paired_runs.h"
#include "plain_loops.h"

namespace {

constexpr std::uint64_t memory_iteration_count = std::uint64_t{1} << 24;

using AllocationLoop = void (*)(std::uint64_t);
using LowSpeedLoop = void (*)(std::uint64_t, volatile __int128&);
using HighSpeedLoop = void (*)(std::uint64_t, __int128*, volatile __int128&);

paired_runs::TimedRun allocation_run(AllocationLoop loop) {
  return [loop] { return paired_runs::seconds_of([&] { loop(memory_iteration_count); }); };
}

paired_runs::TimedRun low_speed_run(LowSpeedLoop loop) {
  return [loop] {
    volatile __int128 scratch_value = 0;
    return paired_runs::seconds_of([&] { loop(memory_iteration_count, scratch_value); });
  };
}

// The array is obtained untouched before the clock starts, so the loop makes the first touch of its
// pages; it lives until the process ends, as in memory_lite.
paired_runs::TimedRun high_speed_run(HighSpeedLoop loop) {
  return [loop] {
    __int128* array = new __int128[memory_iteration_count];
    volatile __int128 scratch_value = 0;
    return paired_runs::seconds_of([&] { loop(memory_iteration_count, array, scratch_value); });
  };
}

std::vector<paired_runs::PairedCase> all_cases() {
  return {
      {"Allocation", "single", allocation_run(allocation_single), allocation_run(plain_loops::allocation)},
      {"Allocation", "worker", allocation_run(allocation_worker), allocation_run(plain_loops::allocation)},
      {"Low speeds", "single", low_speed_run(low_speeds_single), low_speed_run(plain_loops::low_speeds)},
      {"Low speeds", "worker", low_speed_run(low_speeds_worker), low_speed_run(plain_loops::low_speeds)},
      {"High speeds", "single", high_speed_run(high_speeds_single), high_speed_run(plain_loops::high_speeds)},
      {"High speeds", "worker", high_speed_run(high_speeds_worker), high_speed_run(plain_loops::high_speeds)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  paired_runs::Settings settings;
  if (!paired_runs::read_settings(argc, argv, settings)) return 2;
  return paired_runs::run_and_print(all_cases(), settings, "memory kernels, 2^24 iterations per run");
}
