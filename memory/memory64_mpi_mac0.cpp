// memory_lite: the coordinator runs all three workloads alone, back to back, while the workers run the
// allocation phase; then it gathers the workers' allocation, low-speed and high-speed results, with a
// barrier before each of the last two phases.
#include "memory/memory64_mpi_mac0.h"

#include <iostream>
#include <memory>
#include <new>

#include "frame/plan.h"
#include "memory/kernels.h"

using frame::PhaseRuns;
using frame::Run;
using frame::SecondsAndRate;

namespace {

// What a process needs for one run: the low-speed blocks with the free store's 16 bytes of overhead per
// block, and the high-speed array.
double mebibytes_needed(std::uint64_t iterations) {
  return static_cast<double>(iterations) * (32 + 16) / 1024 / 1024;
}

// Address space kept back for ending the run: a process that ran out of memory still holds its low-speed
// blocks, which cannot be given back, and MPI needs memory of its own to end the run. Obtained before the
// phases, never touched (so it costs no physical memory), released only to end the run.
constexpr std::size_t out_of_memory_reserve_bytes = std::size_t{64} << 20;

// Wraps a phase's timed run: a free store that cannot supply a block or the array ends the whole MPI run
// with a message instead of leaving this process dead and its peers waiting for it.
template <class TimedRun>
std::function<SecondsAndRate(const Run&)> or_end_run_when_out_of_memory(const char* phase_name,
                                                                        std::unique_ptr<char[]>& reserve,
                                                                        TimedRun timed_run) {
  return [=, &reserve](const Run& run) {
    try {
      return timed_run(run);
    } catch (const std::bad_alloc&) {
      reserve.reset();
      const std::uint64_t iterations = run.iterations;
      std::cerr << "memory_lite: rank " << run.iproc << " ran out of memory in the " << phase_name
                << " phase; each process needs about " << mebibytes_needed(iterations) << " MiB (2 x "
                << static_cast<double>(iterations) * 16 / 1024 / 1024
                << " MiB plus the free store's overhead for " << iterations << " small blocks)" << std::endl;
      frame::end_whole_run(1);
      throw;  // should the MPI library return from ending the run
    }
  };
}

// Each run prepares what its kernel (the single-thread one or the worker's, called directly) needs before
// the opening clock reading: the scratch value set to 0, the high-speed array obtained (and, like the
// low-speed blocks, kept until the process ends).
template <auto kernel>
SecondsAndRate allocation_run(const Run& run) {
  const std::uint64_t iterations = run.iterations;
  return frame::time_run(run, [&] { kernel(iterations); });
}

template <auto kernel>
SecondsAndRate low_speeds_run(const Run& run) {
  const std::uint64_t iterations = run.iterations;
  volatile __int128 scratch_value = 0;
  return frame::time_run(run, [&] { kernel(iterations, scratch_value); });
}

template <auto kernel>
SecondsAndRate high_speeds_run(const Run& run) {
  const std::uint64_t iterations = run.iterations;
  __int128* const high_speed_array = new __int128[iterations];
  volatile __int128 scratch_value = 0;
  return frame::time_run(run, [&] { kernel(iterations, high_speed_array, scratch_value); });
}

}  // namespace

int memory64_mpi_mac0(int argc, char** argv, std::uint64_t iterations, int cap) {
  const Run run = frame::frame_start(&argc, &argv, layout::memory_lite, iterations, cap);
  std::unique_ptr<char[]> reserve(new char[out_of_memory_reserve_bytes]);
  const auto guarded = [&](const char* phase_name, auto timed_run) {
    return or_end_run_when_out_of_memory(phase_name, reserve, timed_run);
  };
  // Each phase of the layout table by its key. The coordinator prints the low-speed and high-speed headings
  // once their single-thread runs are over.
  const std::vector<PhaseRuns> plan = {
      {"allocation", guarded("allocation", allocation_run<allocation_single>),
       guarded("allocation", allocation_run<allocation_worker>), false},
      {"low_speeds", guarded("low-speed", low_speeds_run<low_speeds_single>),
       guarded("low-speed", low_speeds_run<low_speeds_worker>), true},
      {"high_speeds", guarded("high-speed", high_speeds_run<high_speeds_single>),
       guarded("high-speed", high_speeds_run<high_speeds_worker>), true},
  };
  return frame::run_plan(run, plan);
}
