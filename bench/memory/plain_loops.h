// Plain loops for the three memory workloads, written from the workloads' description alone and kept
// apart from the programs: the yardstick against which the paired bench measures the project's kernels.
// Each has its kernel's signature and does each step of an iteration in the order described.
#pragma once

#include <cstdint>

namespace plain_loops {

void allocation(std::uint64_t count);
void low_speeds(std::uint64_t count, volatile __int128& scratch_value);
void high_speeds(std::uint64_t count, __int128* array, volatile __int128& scratch_value);

}  // namespace plain_loops
