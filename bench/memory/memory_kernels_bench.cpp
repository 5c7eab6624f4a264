// Nanoseconds per iteration of the three memory kernels, with the count memory_lite runs them with, and
// the process's peak resident memory. The clock covers the kernel call only, as in memory_lite: the
// scratch value and the high-speed array are prepared before it.
#include "memory/kernels.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint64_t memory_iteration_count = std::uint64_t{1} << 24;

// Each kernel is called once, as one process of memory_lite calls it: the low-speed blocks and the
// high-speed array are never given back, so the peak memory printed at the end is that of one such
// process (plus this program's own small share), and the free store hands every call fresh pages.
constexpr int kernel_calls = 1;

double peak_resident_mebibytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// Times one kernel call and adds its seconds to the benchmark's manual clock.
template <class KernelCall>
void time_kernel_call(benchmark::State& state, double& total_seconds, KernelCall kernel_call) {
  const auto start = std::chrono::steady_clock::now();
  kernel_call();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetIterationTime(elapsed.count());
  total_seconds += elapsed.count();
}

void report_figures(benchmark::State& state, double total_seconds) {
  const double loop_iterations = static_cast<double>(memory_iteration_count) * state.iterations();
  state.counters["ns_per_iteration"] = total_seconds * 1e9 / loop_iterations;
  state.counters["peak_rss_MiB"] = peak_resident_mebibytes();
}

void allocation(benchmark::State& state) {
  double total_seconds = 0;
  for (auto _ : state) {
    time_kernel_call(state, total_seconds, [] { allocation_single(memory_iteration_count); });
  }
  report_figures(state, total_seconds);
}

void low_speeds(benchmark::State& state) {
  double total_seconds = 0;
  for (auto _ : state) {
    volatile __int128 scratch_value = 0;
    time_kernel_call(state, total_seconds, [&] { low_speeds_single(memory_iteration_count, scratch_value); });
  }
  report_figures(state, total_seconds);
}

void high_speeds(benchmark::State& state) {
  double total_seconds = 0;
  for (auto _ : state) {
    __int128* array = new __int128[memory_iteration_count];
    volatile __int128 scratch_value = 0;
    time_kernel_call(state, total_seconds,
                     [&] { high_speeds_single(memory_iteration_count, array, scratch_value); });
  }
  report_figures(state, total_seconds);
}

BENCHMARK(allocation)->Iterations(kernel_calls)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(low_speeds)->Iterations(kernel_calls)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(high_speeds)->Iterations(kernel_calls)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("peak resident memory of the process: %.1f MiB\n", peak_resident_mebibytes());
  return 0;
}
