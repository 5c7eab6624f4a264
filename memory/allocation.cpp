// The "Power of Memory Allocation." workload: obtain, write and release one 16-byte block per iteration.
#include "memory/fresh_block.h"
#include "memory/kernels.h"

// Every iteration takes its block from the free store, stores the counter into it through a volatile
// access (so the store cannot be dropped as dead before the release) and gives it back with the
// single-object delete of a 16-byte object. No block outlives its iteration and none is reused.
void allocation_single(std::uint64_t iterations) {
  for (__int128 i = 0; i < iterations; ++i) {
    volatile __int128* block = memory::obtain_block();
    *block = i;
    delete block;
  }
}

// A worker's run does exactly the coordinator's work.
void allocation_worker(std::uint64_t iterations) { allocation_single(iterations); }
