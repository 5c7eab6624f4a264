// Every processor kernel behind one call shape, with the library calls each iteration must make (from its
// phase's row in processors_phases.h): the table that the call-iterations and probe-index tests run through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "processors/kernels.h"
#include "processors_phases.h"

using processors_phases::CallsPerIteration;

struct KernelRun {
  std::string name;    // the kernel's name, with its operand where the table runs it with more than one
  std::string kernel;  // the kernel's name alone
  // Runs the kernel on a fresh zeroed cell, as the caller prepares it.
  std::function<void(std::uint64_t iterations, volatile std::uint64_t& probe_index)> run;
  CallsPerIteration calls;
};

// A Float or Integer Streaming kernel with its nproc or iproc, named "<kernel>_<operand_name>".
template <class Cell>
KernelRun streaming_run(const char* name, const char* operand_name,
                        void (*kernel)(std::uint64_t, int, Cell*, volatile std::uint64_t&), int operand,
                        CallsPerIteration calls) {
  return {std::string(name) + "_" + operand_name, name,
          [kernel, operand](std::uint64_t iterations, volatile std::uint64_t& probe_index) {
            const auto cell = std::make_unique<Cell>();
            kernel(iterations, operand, cell.get(), probe_index);
          },
          calls};
}

inline KernelRun logic_run(const char* name, void (*kernel)(std::uint64_t, bool*, volatile std::uint64_t&),
                           CallsPerIteration calls) {
  return {name, name,
          [kernel](std::uint64_t iterations, volatile std::uint64_t& probe_index) {
            const auto cell = std::make_unique<bool>();
            kernel(iterations, cell.get(), probe_index);
          },
          calls};
}

inline const std::vector<KernelRun>& all_kernel_runs() {
  // Integer Streaming's rows count its conversions in the exponent-1 runs (nproc 1, worker 1) once the
  // carried value overflows, and in worker 10, whose logarithm is infinite.
  using processors_phases::phase;
  const CallsPerIteration float_single = phase("float_streaming").single_calls;
  const CallsPerIteration float_worker = phase("float_streaming").worker_calls;
  const CallsPerIteration integer_single = phase("integer_streaming").single_calls;
  const CallsPerIteration integer_worker = phase("integer_streaming").worker_calls;
  static const std::vector<KernelRun> runs = {
      {"effective_frequency_worker", "effective_frequency_worker",
       [](std::uint64_t iterations, volatile std::uint64_t& probe_index) {
         effective_frequency_worker(iterations, probe_index);
       },
       phase("effective_frequency").worker_calls},
      streaming_run<long double>("float_streaming_single", "nproc1", float_streaming_single, 1, float_single),
      streaming_run<long double>("float_streaming_single", "nproc2", float_streaming_single, 2, float_single),
      streaming_run<long double>("float_streaming_worker", "1", float_streaming_worker, 1, float_worker),
      streaming_run<long double>("float_streaming_worker", "10", float_streaming_worker, 10, float_worker),
      streaming_run<__int128>("integer_streaming_single", "nproc1", integer_streaming_single, 1,
                              integer_single),
      streaming_run<__int128>("integer_streaming_single", "nproc2", integer_streaming_single, 2,
                              integer_single),
      streaming_run<__int128>("integer_streaming_worker", "1", integer_streaming_worker, 1, integer_worker),
      streaming_run<__int128>("integer_streaming_worker", "10", integer_streaming_worker, 10, integer_worker),
      logic_run("logic_streaming_single", logic_streaming_single, phase("logic_streaming").single_calls),
      logic_run("logic_streaming_worker", logic_streaming_worker, phase("logic_streaming").worker_calls),
  };
  return runs;
}
