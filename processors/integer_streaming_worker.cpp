/*
 * A worker's Integer Streaming kernel: the shared 128-bit loop, with its rank giving divisor,
 * shift and logarithm argument.
 */
#include "processors/integer_streaming_step.h"
#include "processors/kernels.h"

void integer_streaming_worker(std::uint64_t iterations, int iproc, __int128* cell,
                              volatile std::uint64_t& probe_index) {
  processors::integer_streaming_loop(iterations, processors::WorkerOperands{iproc}, cell, probe_index);
}
