/*
 * Coordinator's Integer Streaming kernel: the shared 128-bit loop with the process count as
 * divisor, a one-bit shift and ln 11.
 */
#include "processors/integer_streaming_step.h"
#include "processors/kernels.h"

void integer_streaming_single(std::uint64_t iterations, int nproc, __int128* cell,
                              volatile std::uint64_t& probe_index) {
  processors::integer_streaming_loop(iterations, processors::SingleThreadOperands{nproc}, cell, probe_index);
}
