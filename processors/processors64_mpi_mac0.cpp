// processors_lite: Effective Frequency on the workers alone, then Float, Integer and Logic Streaming, each
// run first by the coordinator alone and then by all workers together, with six barriers in all.
#include "processors/processors64_mpi_mac0.h"

#include <memory>

#include "frame/plan.h"
#include "processors/kernels.h"

using frame::PhaseRuns;
using frame::Run;
using frame::SecondsAndRate;

namespace {

// What a streaming kernel takes between its iterations and its scratch cell: the capped process count for the
// single-thread kernels of Float and Integer Streaming, the worker's rank for theirs, nothing for Logic
// Streaming.
enum class Takes { nothing_more, process_count, rank };

// A streaming kernel's run: a fresh zeroed scratch cell and `probe_index` set to 0 before the opening
// clock reading.
template <class Cell, auto kernel, Takes takes>
SecondsAndRate streaming_run(const Run& run) {
  const std::uint64_t iterations = run.iterations;
  volatile std::uint64_t probe_index = 0;
  const auto cell = std::make_unique<Cell>();
  if constexpr (takes == Takes::nothing_more) {
    return frame::time_run(run, [&] { kernel(iterations, cell.get(), probe_index); });
  } else {
    const int rank_or_count = takes == Takes::rank ? run.iproc : run.counted();
    return frame::time_run(run, [&] { kernel(iterations, rank_or_count, cell.get(), probe_index); });
  }
}

SecondsAndRate effective_frequency_run(const Run& run) {
  const std::uint64_t iterations = run.iterations;
  volatile std::uint64_t probe_index = 0;
  return frame::time_run(run, [&] { effective_frequency_worker(iterations, probe_index); });
}

// The plan: each phase of the layout table by its key, with the single-thread run and the worker's.
const std::vector<PhaseRuns> plan = {
    {"effective_frequency", nullptr, effective_frequency_run},
    {"float_streaming", streaming_run<long double, float_streaming_single, Takes::process_count>,
     streaming_run<long double, float_streaming_worker, Takes::rank>},
    {"integer_streaming", streaming_run<__int128, integer_streaming_single, Takes::process_count>,
     streaming_run<__int128, integer_streaming_worker, Takes::rank>},
    {"logic_streaming", streaming_run<bool, logic_streaming_single, Takes::nothing_more>,
     streaming_run<bool, logic_streaming_worker, Takes::nothing_more>},
};

}  // namespace

int processors64_mpi_mac0(int argc, char** argv, std::uint64_t iterations, int cap) {
  const Run run = frame::frame_start(&argc, &argv, layout::processors_lite, iterations, cap);
  return frame::run_plan(run, plan);
}
