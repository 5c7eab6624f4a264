// The "High speeds:" workload: one ascending pass of 16-byte stores over the high-speed array.
#include "memory/kernels.h"

// Every iteration stores the counter into `scratch_value` and then into element i, both through
// volatile accesses: the compiler must emit each store in its own iteration and in program order, so it
// can neither turn the pass into a bulk fill nor batch elements into wider vector stores. The array is
// only written, and this pass is the first touch of each of its pages.
void high_speeds_single(std::uint64_t iterations, __int128* array, volatile __int128& scratch_value) {
  volatile __int128* elements = array;
  for (__int128 i = 0; i < iterations; ++i) {
    scratch_value = i;
    elements[i] = i;
  }
}

// A worker's run does exactly the coordinator's work.
void high_speeds_worker(std::uint64_t iterations, __int128* array, volatile __int128& scratch_value) {
  high_speeds_single(iterations, array, scratch_value);
}
