// The test builds of the two programs run the shipped plans with counts from their command line:
// PROGRAM [COUNT [CAP]]. The shipped programs themselves take no options.
#pragma once

#include <cstdint>
#include <cstdlib>

struct PlanCounts {
  std::uint64_t count;
  int cap;
};

inline PlanCounts plan_counts(int argc, char** argv, std::uint64_t default_count, int default_cap) {
  PlanCounts counts{default_count, default_cap};
  if (argc > 1) counts.count = std::strtoull(argv[1], nullptr, 10);
  if (argc > 2) counts.cap = std::atoi(argv[2]);
  return counts;
}
