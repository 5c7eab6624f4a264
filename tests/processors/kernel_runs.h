// Every processor kernel behind one call shape, with the library calls each iteration must make: the
// table that the call-count and probe-index tests run through.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "processors/kernels.h"

struct CallsPerIteration {
  std::uint64_t powl;
  std::uint64_t pow;
  std::uint64_t sin;
  std::uint64_t log;
  std::uint64_t sprintf;
};

struct KernelRun {
  const char* name;
  // Runs the kernel on a fresh zeroed cell, as the caller prepares it.
  void (*run)(std::uint64_t count, volatile std::uint64_t& probe_index);
  CallsPerIteration calls;
};

template <class Cell, class Kernel>
void run_on_fresh_cell(Kernel kernel, std::uint64_t count, int operand,
                       volatile std::uint64_t& probe_index) {
  const auto cell = std::make_unique<Cell>();
  kernel(count, operand, cell.get(), probe_index);
}

inline const std::vector<KernelRun>& all_kernel_runs() {
  using P = volatile std::uint64_t&;
  static const std::vector<KernelRun> runs = {
      {"effective_frequency_worker",
       [](std::uint64_t count, P probe) { effective_frequency_worker(count, probe); },
       {0, 0, 0, 0, 4}},
      {"float_streaming_single_nproc1",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<long double>(float_streaming_single, count, 1, probe);
       },
       {1, 0, 1, 0, 0}},
      {"float_streaming_single_nproc2",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<long double>(float_streaming_single, count, 2, probe);
       },
       {1, 0, 1, 0, 0}},
      {"float_streaming_worker_1",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<long double>(float_streaming_worker, count, 1, probe);
       },
       {1, 0, 1, 1, 0}},
      {"float_streaming_worker_10",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<long double>(float_streaming_worker, count, 10, probe);
       },
       {1, 0, 1, 1, 0}},
      {"integer_streaming_single_nproc1",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<__int128>(integer_streaming_single, count, 1, probe);
       },
       {0, 1, 1, 0, 0}},
      {"integer_streaming_single_nproc2",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<__int128>(integer_streaming_single, count, 2, probe);
       },
       {0, 1, 1, 0, 0}},
      {"integer_streaming_worker_1",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<__int128>(integer_streaming_worker, count, 1, probe);
       },
       {0, 1, 1, 1, 0}},
      {"integer_streaming_worker_10",
       [](std::uint64_t count, P probe) {
         run_on_fresh_cell<__int128>(integer_streaming_worker, count, 10, probe);
       },
       {0, 1, 1, 1, 0}},
      {"logic_streaming_single",
       [](std::uint64_t count, P probe) {
         const auto cell = std::make_unique<bool>();
         logic_streaming_single(count, cell.get(), probe);
       },
       {0, 0, 0, 0, 0}},
      {"logic_streaming_worker",
       [](std::uint64_t count, P probe) {
         const auto cell = std::make_unique<bool>();
         logic_streaming_worker(count, cell.get(), probe);
       },
       {0, 0, 0, 0, 0}},
  };
  return runs;
}
