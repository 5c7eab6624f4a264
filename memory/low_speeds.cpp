// The "Low speeds:" workload: write and read back one freshly obtained 16-byte block per iteration.
#include "memory/fresh_block.h"
#include "memory/kernels.h"

// Every iteration takes a new block from the free store, stores the counter into it and loads it back
// into `scratch_value`, all through volatile accesses so that neither the store nor the load can be
// dropped or merged across iterations. The block is never released: its address is dropped at the end of
// the iteration, so the free store keeps handing out fresh memory and the first touch of each new page
// falls inside the loop.
void low_speeds_single(std::uint64_t iterations, volatile __int128& scratch_value) {
  for (__int128 i = 0; i < iterations; ++i) {
    volatile __int128* block = memory::obtain_block();
    *block = i;
    scratch_value = *block;
  }
}

// A worker's run does exactly the coordinator's work.
void low_speeds_worker(std::uint64_t iterations, volatile __int128& scratch_value) {
  low_speeds_single(iterations, scratch_value);
}
