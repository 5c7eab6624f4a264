// What a kernel run asks of the free store, as a phase's row in the test side's tables states it: the
// kernel's own requests in every iteration, between the two clock readings, and what the run obtains for
// the kernel before its opening reading.
#pragma once

#include <cstdint>

namespace phase_tables {

// What a run obtains for its kernel before the opening clock reading.
enum class Prepared {
  nothing,
  block,          // one block of `prepared_bytes` ("new")
  per_iteration,  // one array of `prepared_bytes` per iteration of the run ("new[]")
};

struct FreeStoreUse {
  std::uint64_t news_per_iteration;     // single blocks the kernel obtains in each iteration
  std::uint64_t deletes_per_iteration;  // single blocks the kernel releases in each iteration
  Prepared prepared;
  std::uint64_t prepared_bytes;
};

}  // namespace phase_tables
