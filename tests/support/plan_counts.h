// The test builds of the two programs run the shipped plans with counts from their command line:
// PROGRAM [ITERATIONS [CAP]]. The shipped programs themselves take no options.
#pragma once

#include <cstdint>
#include <cstdlib>

struct PlanCounts {
  std::uint64_t iterations;
  int cap;
};

inline PlanCounts plan_counts(int argc, char** argv, std::uint64_t default_iterations, int default_cap) {
  PlanCounts counts{default_iterations, default_cap};
  if (argc > 1) counts.iterations = std::strtoull(argv[1], nullptr, 10);
  if (argc > 2) counts.cap = std::atoi(argv[2]);
  return counts;
}
