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
// clock reading; `kernel` is called with both.
template <class Cell, class Kernel>
Timing streaming_run(const Run& run, Kernel&& kernel) {
  volatile std::uint64_t probe_index = 0;
  const auto cell = std::make_unique<Cell>();
  return frame::time_run(run, [&] { kernel(cell.get(), probe_index); });
}

}  // namespace

int processors64_mpi_mac0(int argc, char** argv, std::uint64_t count, int max_processes) {
  Run run = frame::frame_start(&argc, &argv, layout::processors_lite, max_processes,
                               static_cast<double>(count));
  // The single-thread kernels take the capped count, the workers' kernels their rank.
  const int nproc = run.counted();
  const int iproc = run.iproc;
  using volatile_index = volatile std::uint64_t;
  // One entry per phase of the layout table, in its order.
  const std::vector<PhaseRuns> phases = {
      {nullptr,
       [&](const Run& r) {
         volatile_index probe_index = 0;
         return frame::time_run(r, [&] { effective_frequency_worker(count, probe_index); });
       }},
      {[&](const Run& r) {
         return streaming_run<long double>(
             r, [&](long double* cell, volatile_index& p) { float_streaming_single(count, nproc, cell, p); });
       },
       [&](const Run& r) {
         return streaming_run<long double>(
             r, [&](long double* cell, volatile_index& p) { float_streaming_worker(count, iproc, cell, p); });
       }},
      {[&](const Run& r) {
         return streaming_run<__int128>(
             r, [&](__int128* cell, volatile_index& p) { integer_streaming_single(count, nproc, cell, p); });
       },
       [&](const Run& r) {
         return streaming_run<__int128>(
             r, [&](__int128* cell, volatile_index& p) { integer_streaming_worker(count, iproc, cell, p); });
       }},
      {[&](const Run& r) {
         return streaming_run<bool>(r, [&](bool* cell, volatile_index& p) { logic_streaming_single(count, cell, p); });
       },
       [&](const Run& r) {
         return streaming_run<bool>(r, [&](bool* cell, volatile_index& p) { logic_streaming_worker(count, cell, p); });
       }},
  };
  return frame::run_plan(run, phases);
}
