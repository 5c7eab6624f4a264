// Tables of kernel cases: every kernel of a workload (the coordinator's and the worker's run) against
// every iteration count of the table.
#pragma once

#include "counting_free_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

template <class Kernel>
struct NamedKernel {
  const char* name;
  Kernel* run;
};

// Shows a kernel by its name in test output (rather than as the bytes of its pointer).
template <class Kernel>
void PrintTo(const NamedKernel<Kernel>& kernel, std::ostream* out) {
  *out << kernel.name;
}

template <class Kernel>
using KernelCase = std::tuple<NamedKernel<Kernel>, std::uint64_t>;

// 0, 1 and 2 iterations, and 4097, which crosses a page of blocks or elements.
inline constexpr std::uint64_t small_iterations[] = {0, 1, 2, 4097};
// The iterations memory_lite runs with (2^24: a 256 MiB array, 16 Mi blocks).
inline constexpr std::uint64_t shipped_iterations = std::uint64_t{1} << 24;

// The table of a workload whose kernels are the coordinator's first, then the worker's: every kernel at
// the small iteration counts, and the coordinator's alone at the shipped iterations. A worker's kernel only
// calls the coordinator's, so its run at the shipped iterations (seconds and hundreds of MB) would repeat the
// same work.
template <class Kernel, std::size_t n>
std::vector<KernelCase<Kernel>> kernel_cases(const NamedKernel<Kernel> (&kernels)[n]) {
  std::vector<KernelCase<Kernel>> cases;
  for (const NamedKernel<Kernel>& kernel : kernels) {
    for (const std::uint64_t iterations : small_iterations) cases.emplace_back(kernel, iterations);
  }
  cases.emplace_back(kernels[0], shipped_iterations);
  return cases;
}

// Names a case "<kernel>_<iterations>", for example "worker_4097".
struct KernelCaseName {
  template <class Kernel>
  std::string operator()(const testing::TestParamInfo<KernelCase<Kernel>>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
  }
};

// The last counter value of a run of `iterations` iterations, or 0 (where a scratch value starts) if the loop
// never ran.
inline std::uint64_t last_counter_value(std::uint64_t iterations) {
  return iterations == 0 ? 0 : iterations - 1;
}

// True if a kernel's `scratch value` holds the last counter value of a run of `iterations` iterations.
inline bool holds_last_counter_value(const volatile __int128& scratch_value, std::uint64_t iterations) {
  const __int128 value = scratch_value;
  return counting_free_store::holds_index(&value, last_counter_value(iterations));
}
