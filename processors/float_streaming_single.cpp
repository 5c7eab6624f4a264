/*
 * Coordinator's Float Streaming kernel: the shared loop with the process count as divisor, a
 * one-bit shift and the constant ln 11.
 */
#include "processors/float_streaming_step.h"
#include "processors/kernels.h"

void float_streaming_single(std::uint64_t iterations, int nproc, long double* cell,
                            volatile std::uint64_t& probe_index) {
  processors::float_streaming_loop(iterations, processors::SingleThreadOperands{nproc}, cell, probe_index);
}
