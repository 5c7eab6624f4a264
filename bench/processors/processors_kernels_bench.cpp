// Nanoseconds per iteration of the processor kernels: the single-thread kernels with one and with two
// processes (exponent 1 and 0), the worker kernels as ranks 1, 2 and 10. The clock covers the kernel call
// only, as in processors_lite: the fresh cell and `probe_index` are prepared before it.
#include "processors/kernels.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Long enough to pass i = 4096 and 8192, where `probe_index` wraps and the exponent-1 runs turn to
// infinity and NaN, as they do early in processors_lite's 2^27 iterations.
constexpr std::uint64_t loop_count = std::uint64_t{1} << 16;

// Adds up the seconds of the timed kernel calls of one benchmark and turns them into its figure.
class KernelClock {
 public:
  template <class KernelCall>
  void time(benchmark::State& state, KernelCall kernel_call) {
    const auto start = std::chrono::steady_clock::now();
    kernel_call();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total_seconds_ += elapsed.count();
  }

  void report(benchmark::State& state) const {
    const double loop_iterations = static_cast<double>(loop_count) * state.iterations();
    state.counters["ns_per_iteration"] = total_seconds_ * 1e9 / loop_iterations;
  }

 private:
  double total_seconds_ = 0;
};

// The Float and Integer Streaming kernels: a fresh zeroed cell for every call.
template <class Cell>
void register_streaming(const std::string& name,
                        void (*kernel)(std::uint64_t, int, Cell*, volatile std::uint64_t&), int operand) {
  benchmark::RegisterBenchmark(name.c_str(), [kernel, operand](benchmark::State& state) {
    KernelClock clock;
    for (auto _ : state) {
      const auto cell = std::make_unique<Cell>();
      volatile std::uint64_t probe_index = 0;
      clock.time(state, [&] { kernel(loop_count, operand, cell.get(), probe_index); });
    }
    clock.report(state);
  })->UseManualTime();
}

void register_logic(const std::string& name, void (*kernel)(std::uint64_t, bool*, volatile std::uint64_t&)) {
  benchmark::RegisterBenchmark(name.c_str(), [kernel](benchmark::State& state) {
    KernelClock clock;
    for (auto _ : state) {
      const auto cell = std::make_unique<bool>();
      volatile std::uint64_t probe_index = 0;
      clock.time(state, [&] { kernel(loop_count, cell.get(), probe_index); });
    }
    clock.report(state);
  })->UseManualTime();
}

void register_all() {
  benchmark::RegisterBenchmark("effective_frequency_worker", [](benchmark::State& state) {
    KernelClock clock;
    for (auto _ : state) {
      volatile std::uint64_t probe_index = 0;
      clock.time(state, [&] { effective_frequency_worker(loop_count, probe_index); });
    }
    clock.report(state);
  })->UseManualTime();
  for (const int nproc : {1, 2}) {
    register_streaming("float_streaming_single/nproc:" + std::to_string(nproc), float_streaming_single,
                       nproc);
  }
  for (const int iproc : {1, 2, 10}) {
    register_streaming("float_streaming_worker/iproc:" + std::to_string(iproc), float_streaming_worker,
                       iproc);
  }
  for (const int nproc : {1, 2}) {
    register_streaming("integer_streaming_single/nproc:" + std::to_string(nproc), integer_streaming_single,
                       nproc);
  }
  for (const int iproc : {1, 2, 10}) {
    register_streaming("integer_streaming_worker/iproc:" + std::to_string(iproc), integer_streaming_worker,
                       iproc);
  }
  register_logic("logic_streaming_single", logic_streaming_single);
  register_logic("logic_streaming_worker", logic_streaming_worker);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
