// processors_lite: Effective Frequency on the workers alone, then Float, Integer and Logic Streaming, each
// run first by the coordinator alone and then by all workers together, with six barriers in all.
#include "processors/processors64_mpi_mac0.h"

#include <memory>

#include "frame/bench_frame.h"
#include "processors/kernels.h"

using frame::PhaseRuns;
using frame::Run;
using frame::Timing;

namespace {

// A streaming kernel's run: a fresh zeroed scratch cell and `probe_index` set to 0 before the opening
// clock reading. `rank_or_count` is the capped process count for the single-thread kernels of Float and
// Integer Streaming, the worker's rank for theirs, and absent for Logic Streaming.
template <class Cell, auto kernel, class... RankOrCount>
auto streaming_run(std::uint64_t count, RankOrCount... rank_or_count) {
  return [=](const Run& run) {
    volatile std::uint64_t probe_index = 0;
    const auto cell = std::make_unique<Cell>();
    return frame::time_run(run, [&] { kernel(count, rank_or_count..., cell.get(), probe_index); });
  };
}

auto effective_frequency_run(std::uint64_t count) {
  return [=](const Run& run) {
    volatile std::uint64_t probe_index = 0;
    return frame::time_run(run, [&] { effective_frequency_worker(count, probe_index); });
  };
}

}  // namespace

int processors64_mpi_mac0(int argc, char** argv, std::uint64_t count, int max_processes) {
  Run run = frame::frame_start(&argc, &argv, layout::processors_lite, max_processes,
                               static_cast<double>(count));
  const int nproc = run.counted();
  const int iproc = run.iproc;
  // One entry per phase of the layout table, in its order: the single-thread run and the worker's.
  const std::vector<PhaseRuns> phases = {
      {nullptr, effective_frequency_run(count)},
      {streaming_run<long double, float_streaming_single>(count, nproc),
       streaming_run<long double, float_streaming_worker>(count, iproc)},
      {streaming_run<__int128, integer_streaming_single>(count, nproc),
       streaming_run<__int128, integer_streaming_worker>(count, iproc)},
      {streaming_run<bool, logic_streaming_single>(count), streaming_run<bool, logic_streaming_worker>(count)},
  };
  return frame::run_plan(run, phases);
}
